# Writing stocks and indices as the text file set, so that they read back
# identical.


# Numbers as the shortest text that reads back identical: 15 significant
# digits where they suffice, 17 where they do not.
.vpaFormat <- function(x, na) {
  x <- as.double(x)
  text <- as.character(x)
  redo <- which(is.finite(x) & as.numeric(text) != x)
  text[redo] <- sprintf("%.17g", x[redo])
  text[is.na(x) & !is.nan(x)] <- na
  text
}

# Refuses an `na` token that is a number some value written also is: the
# file could not tell the two apart, and reading it back with that token
# among na.strings would make the value NA.
.vpaCheckNA <- function(values, na, what) {
  number <- suppressWarnings(as.numeric(na))
  if (is.na(number) && !is.nan(number)) return(invisible())
  clash <- if (is.nan(number)) any(is.nan(values))
           else any(values == number, na.rm = TRUE)
  if (clash)
    .marStop("'na' is \"", na, "\", and ", what, " holds the value ", na,
             ": the file could not tell them apart; write NA as a token that ",
             "is not a number, for example \"NA\"", kind = "input")
}

# Rows of numbers, one per column of the matrix m (ages by years).
.vpaLines <- function(m, na) {
  text <- matrix(.vpaFormat(m, na), nrow(m))
  if (nrow(text) == 1L) return(text[1L, ])
  do.call(paste, c(lapply(seq_len(nrow(text)), function(r) text[r, ]),
                   list(sep = " ")))
}

# The ages and years of q as the format writes them, or an error saying why
# q cannot be written.
.vpaWritable <- function(q, what) {
  d <- dim(q)
  extents <- c(d[3:5], if (length(d) == 6L) d[6L] else 1L)
  if (any(extents > 1L)) {
    k <- which(extents > 1L)[1L]
    .marStop(what, " has ", extents[k], " ", .quantDimWords[k + 2L], "s: the ",
             "file format holds one ", .quantDimWords[k + 2L], "; write one ",
             if (k == 4L) "with iter(x, i)" else "at a time", kind = "shape")
  }
  dn <- dimnames(q)
  ages <- dn[[1L]]
  if (!identical(ages, "all") && !.plainWholeNumbers(ages))
    .marStop(what, " has ages ", .describeNames(ages), ": the file format ",
             "holds ages that are whole numbers, or one value per year (age ",
             "\"all\")", kind = "names")
  if (!.plainWholeNumbers(dn[[2L]]))
    .marStop(what, " has years ", .describeNames(dn[[2L]]), ": the file ",
             "format holds years that are whole numbers", kind = "names")
  list(ages = ages, years = dn[[2L]])
}

.vpaSpanLine <- function(names) paste(names[1L], names[length(names)])

# Text for a line of its own: a line break inside it would start another.
.vpaOneLine <- function(x) gsub("[\r\n]+", " ", x, perl = TRUE)

# The lines of a quantity file holding q: layout 5 for one value per year,
# else layout 1.
.vpaFileLines <- function(q, title, code, na, what) {
  at <- .vpaWritable(q, what)
  series <- identical(at$ages, "all")
  values <- matrix(q@.Data, dim(q)[1L])
  .vpaCheckNA(values, na, what)
  c(title, paste(1L, code), .vpaSpanLine(at$years),
    if (series) "0 0" else .vpaSpanLine(at$ages), if (series) "5" else "1",
    if (series) .vpaFormat(values, na) else .vpaLines(values, na))
}

#' Write a stock as a file set
#'
#' Writes the quant slots of a "MarStock" as quantity files (see
#' [readVPAFile()]) in directory `dir`, one file per slot named after the
#' slot (`catch.n.txt`, ...), and an index file naming the eight files of
#' its fixed order (see [readVPAStock()]). Slots at age are written in
#' layout 1, a table of years by ages; slots of one value per year (age
#' "all") in layout 5. Line 2 holds 1 and the slot's position in the index
#' file's order (0 for a slot outside it). Existing files of the same names
#' are replaced.
#'
#' Numbers are written so that they read back identical; NA as `na`. The
#' format holds one unit, season, area and iteration, and ages and years
#' that are whole numbers: a slot written with more, or with other names,
#' is refused. Units, the plus group and the ages of mean F have no place
#' in the files: give them to [readVPAStock()] when reading back. Read back
#' with the same `plusgroup`, `fbar` and `units`, the files give the stock
#' again: identical values, names and range (values as doubles), and its
#' name from the index file's title.
#'
#' @param object a "MarStock".
#' @param dir the directory to write to; made if it does not exist.
#' @param slots the slots to write; by default those that hold a value,
#'   and the eight of the index file.
#' @param index the name of the index file, or NULL for none.
#' @param na the text written for NA: one token, refused when it is a
#'   number that a value written is too (the file could not tell them apart).
#' @return The paths written, named by slot, invisibly: `readVPAStock(paths)`
#'   reads them back.
#' @seealso [readVPAStock()], [writeVPAIndices()].
#' @examples
#' bay <- system.file("extdata", "bay", package = "MarTide")
#' stk <- readVPAStock(index = file.path(bay, "index.txt"))
#' dir <- file.path(tempdir(), "bay-copy")
#' paths <- writeVPAStock(stk, dir)
#' basename(paths)
#' identical(readVPAStock(paths, name = stk@name), stk)
#' identical(readVPAStock(index = file.path(dir, "index.txt")), stk)
#' @export
writeVPAStock <- function(object, dir, slots = NULL, index = "index.txt",
                          na = "NA") {
  object <- .checkObject(object, "MarStock", "object")
  if (!is.character(dir) || length(dir) != 1L || is.na(dir))
    .marStop("'dir' must be one path", kind = "input")
  all_slots <- .quantSlots$MarStock
  if (is.null(slots)) {
    held <- vapply(all_slots, function(s) !all(is.na(slot(object, s))), NA)
    slots <- all_slots[held | all_slots %in% .vpaIndexSlots]
  } else if (!is.character(slots) || anyNA(slots) ||
             length(unknown <- setdiff(slots, all_slots))) {
    .marStop("'slots' names quant slots of \"MarStock\", not ",
             paste(.vpaShow(setdiff(slots, all_slots)), collapse = ", "),
             kind = "input")
  }
  slots <- intersect(all_slots, slots)
  if (!is.character(na) || length(na) != 1L || is.na(na) || grepl("\\s", na))
    .marStop("'na' must be one token without spaces, for example \"NA\"",
             kind = "input")
  name <- if (length(object@name)) object@name else ""
  contents <- lapply(slots, function(s) {
    code <- match(s, .vpaIndexSlots, nomatch = 0L)
    .vpaFileLines(slot(object, s), .vpaOneLine(trimws(paste(name, s))), code, na,
                  paste0("slot \"", s, "\""))
  })
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  if (!dir.exists(dir))
    .marStop("cannot write to '", dir, "': it is not a directory, and cannot ",
             "be made one", kind = "input")
  paths <- stats::setNames(file.path(dir, paste0(slots, ".txt")), slots)
  for (k in seq_along(slots)) writeLines(contents[[k]], paths[[k]])
  if (!is.null(index)) {
    listed <- intersect(.vpaIndexSlots, slots)
    # The index names its files in order: it stops before a gap.
    listed <- .vpaIndexSlots[seq_len(sum(cumprod(.vpaIndexSlots %in% listed)))]
    if (length(listed))
      writeLines(c(.vpaOneLine(name), "1", basename(paths[listed])),
                 file.path(dir, index))
  }
  invisible(paths)
}

#' @rdname readVPAIndices
#' @param indices a "MarIndices", or a list of index objects.
#' @param title the file's title, line 1.
#' @param na the text written for NA: one token, refused when it is a
#'   number that a value written is too (the file could not tell them apart).
#' @export
writeVPAIndices <- function(indices, file, title = "indices", na = "NA") {
  if (is.list(indices) && !is(indices, "MarIndices"))
    indices <- MarIndices(indices)
  indices <- .checkObject(indices, "MarIndices", "indices")
  if (!length(indices))
    .marStop("'indices' holds no index: a tuning file needs one at least",
             kind = "input")
  title <- .vpaString(title, "title")
  if (!length(title)) title <- ""
  if (!is.character(na) || length(na) != 1L || is.na(na) || grepl("\\s", na))
    .marStop("'na' must be one token without spaces, for example \"NA\"",
             kind = "input")
  labels <- names(indices)
  lines <- lapply(seq_along(indices), function(k) {
    x <- indices[[k]]
    # A blank name line would be skipped as blank when read.
    named <- function(n) length(n) == 1L && !is.na(n) && nzchar(trimws(n))
    name <- if (named(x@name)) x@name
            else if (!is.null(labels) && named(labels[k])) labels[k]
            else paste("fleet", k)
    name <- .vpaOneLine(name)
    what <- paste0("index \"", name, "\"")
    at <- .vpaWritable(x@index, what)
    if (identical(at$ages, "all"))
      .marStop(what, " has one value per year (age \"all\"): a tuning file ",
               "holds indices at age", kind = "names")
    .vpaWritable(x@effort, paste(what, "(its effort)"))
    effort <- as.vector(x@effort@.Data)[match(at$years, dimnames(x@effort)$year)]
    times <- .rangeValues(x@range, c("start", "end"), class(x)[1L])
    .vpaCheckNA(c(effort, x@index@.Data, times), na, what)
    c(name, .vpaSpanLine(at$years), paste(1, 1, paste(.vpaFormat(times, na),
                                                      collapse = " ")),
      .vpaSpanLine(at$ages),
      .vpaLines(rbind(effort, matrix(x@index@.Data, dim(x@index)[1L])), na))
  })
  writeLines(c(.vpaOneLine(title), as.character(100L + length(indices)),
               unlist(lines)), file)
  invisible(file)
}
