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
  # A file gives only the first and last: the others must run between them.
  for (k in if (identical(ages, "all")) 2L else 1:2) {
    numbers <- as.numeric(dn[[k]])
    if (any(numbers != numbers[1L] + seq_along(numbers) - 1))
      .marStop(what, " has ", .quantDimWords[k], "s ", .describeNames(dn[[k]]),
               ": the file format holds consecutive ", .quantDimWords[k], "s, ",
               "first to last", kind = "names")
  }
  list(ages = ages, years = dn[[2L]])
}

.vpaSpanLine <- function(names) paste(names[1L], names[length(names)])

# Text for a line of its own: a line break inside it would start another.
.vpaOneLine <- function(x) gsub("[\r\n]+", " ", x, perl = TRUE)

# The lines of a quantity file holding q, over the years from the first to
# the last that hold a value at some age (all of them when none does):
# layout 5 for one value per year, with `ages`, the file set's first and
# last age, on line 4; else layout 1.
.vpaFileLines <- function(q, title, code, na, what, ages = "0 0") {
  at <- .vpaWritable(q, what)
  series <- identical(at$ages, "all")
  values <- matrix(q@.Data, dim(q)[1L])
  .vpaCheckNA(values, na, what)
  held <- which(colSums(!is.na(values) | is.nan(values)) > 0L)
  if (length(held)) {
    keep <- seq.int(held[1L], held[length(held)])
    values <- values[, keep, drop = FALSE]
    at$years <- at$years[keep]
  }
  c(title, paste(1L, code), .vpaSpanLine(at$years),
    if (series) ages else .vpaSpanLine(at$ages), if (series) "5" else "1",
    if (series) .vpaFormat(values, na) else .vpaLines(values, na))
}

# The file set's first and last age, as line 4 of a file of layout 5
# gives them.
.vpaSetAges <- function(object) {
  ages <- object@range[c("min", "max")]
  if (anyNA(ages) || any(ages != round(ages))) return("0 0")
  paste(.vpaNumber(ages), collapse = " ")
}

# The lines of an index file naming the files of `written` (paths named by
# slot): the eight of the fixed order, "-" for one not written, and the
# others as "slot = file". Placeholders at the end are left out when no
# line follows them.
.vpaIndexLines <- function(name, written) {
  fixed <- ifelse(.vpaIndexSlots %in% names(written),
                  basename(written[.vpaIndexSlots]), .vpaPlaceholders[1L])
  others <- setdiff(names(written), .vpaIndexSlots)
  more <- if (length(others)) paste(others, "=", basename(written[others]))
  if (!length(more)) {
    used <- which(fixed != .vpaPlaceholders[1L])
    fixed <- fixed[seq_len(if (length(used)) max(used) else 0L)]
  }
  c(.vpaOneLine(name), "1", fixed, more)
}

# Writes the lines of a file under a temporary name in its folder and
# renames it when complete: a failed write (a full disk) never leaves a
# cut file under the real name, nor replaces the file that was there.
.vpaWriteFile <- function(lines, path) {
  path <- .vpaWritablePath(path)
  bytes <- charToRaw(paste0(enc2native(lines), "\n", collapse = ""))
  temp <- tempfile(paste0(".", basename(path), "-"), tmpdir = dirname(path))
  on.exit(unlink(temp))
  written <- tryCatch({
    .vpaWriteBytes(bytes, temp)
    isTRUE(file.size(temp) == length(bytes))
  }, error = function(e) FALSE, warning = function(w) FALSE)
  if (!written || !file.rename(temp, path))
    .marStop("could not write '", path, "' (is the disk full, or the folder ",
             "read-only?): the file was left as it was", kind = "input")
  invisible(path)
}

# The path a file is written to: a symbolic link's target, so that the
# link stays and what it points to is written. A file is written to a
# temporary name and renamed over its path, which would put a plain file
# in place of a device, a pipe or a socket: those are refused.
.vpaWritablePath <- function(path) {
  if (identical(as.character(fs::file_info(path, follow = FALSE)$type), "symlink"))
    path <- normalizePath(path, mustWork = FALSE)
  type <- as.character(fs::file_info(path)$type)
  if (!is.na(type) && !type %in% c("file", "symlink"))
    .marStop("'", path, "' is a ", gsub("_", " ", type), ", not a file: ",
             "give the path of a file, which is written whole under its ",
             "name", kind = "input")
  path
}

.vpaWriteBytes <- function(bytes, path) {
  con <- file(path, "wb")
  on.exit(close(con))
  writeBin(bytes, con)
}

# Refuses an index file name that is not one bare file name (the index
# names its files relative to its own folder), or that a data file takes.
.vpaCheckIndexName <- function(index, files) {
  if (is.null(index)) return(invisible())
  if (!is.character(index) || length(index) != 1L || is.na(index) ||
      !nzchar(index) || grepl("[/\\\\]", index) || index %in% c(".", ".."))
    .marStop("'index' must be the name of a file in 'dir', without a folder ",
             "(for example \"index.txt\"), or NULL for none; not ",
             .vpaShow(index), kind = "input")
  if (index %in% files)
    .marStop("'index' is \"", index, "\", the name of the file of slot \"",
             names(files)[match(index, files)], "\": give the index file ",
             "another name", kind = "input")
}

#' Write a stock as a file set
#'
#' Writes the quant slots of a "MarStock" as quantity files (see
#' [readVPAFile()]) in directory `dir`, one file per slot named after the
#' slot (`catch.n.txt`, ...), and an index file naming every file written
#' (see [readVPAStock()]): the eight of its fixed order, "-" on the line of
#' one not written, then the others as `slot = file`. Slots at age are
#' written in layout 1, a table of years by ages; slots of one value per
#' year (age "all") in layout 5, whose line 4 gives the stock's first and
#' last age. Each slot is written over the years from the first to the last
#' that hold a value at some age (a slot that holds none, over all its
#' years): a catch file does not gain a row of NA for the biology's last
#' year. Line 2 holds 1 and the slot's position in the index file's order
#' (0 for a slot outside it).
#'
#' Every argument and every slot is checked before the first file is
#' written. Existing files of the same names are replaced; each file is
#' written under a temporary name in `dir` and renamed when complete, so
#' that a failed write (a full disk) never leaves a cut file under the real
#' name. A symbolic link is followed (its target is written, the link
#' kept); a name taken by a pipe, a device or a folder is refused before
#' any file is written. The index file's name is a bare file name in
#' `dir`, and not the name of a data file.
#'
#' Numbers are written so that they read back identical; NA as `na`. The
#' format holds one unit, season, area and iteration, and ages and years
#' that are consecutive whole numbers: a slot written with more, or with
#' other names, is refused. Units, the plus group and the ages of mean F
#' have no place in the files: give them to [readVPAStock()] when reading
#' back. Read back with the same `plusgroup`, `fbar` and `units`, from the
#' paths returned or through the index file, the files give the stock
#' again: identical values, names and range (values as doubles), and its
#' name from the index file's title.
#'
#' @param object a "MarStock".
#' @param dir the directory to write to; made if it does not exist.
#' @param slots the slots to write, at least one; by default those that
#'   hold a value, and the eight of the index file's fixed order.
#' @param index the name of the index file, a file name without a folder,
#'   or NULL for none.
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
#' writeLines(readLines(file.path(dir, "index.txt")))
#' identical(readVPAStock(index = file.path(dir, "index.txt")), stk)
#' @export
writeVPAStock <- function(object, dir, slots = NULL, index = "index.txt",
                          na = "NA") {
  object <- .checkObject(object, "MarStock", "object")
  if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir))
    .marStop("'dir' must be one path", kind = "input")
  all_slots <- .quantSlots$MarStock
  if (is.null(slots)) {
    held <- vapply(all_slots, function(s) !all(is.na(slot(object, s))), NA)
    slots <- all_slots[held | all_slots %in% .vpaIndexSlots]
  } else if (!is.character(slots) || anyNA(slots) ||
             length(setdiff(slots, all_slots))) {
    given <- if (is.character(slots)) setdiff(slots, all_slots) else list(slots)
    .marStop("'slots' names quant slots of \"MarStock\", not ",
             paste(vapply(given, .vpaShow, ""), collapse = ", "), kind = "input")
  } else if (!length(slots)) {
    .marStop("'slots' names no slot: give the slots to write, or NULL for ",
             "those that hold a value", kind = "input")
  }
  slots <- intersect(all_slots, slots)
  .vpaCheckNAToken(na)
  files <- stats::setNames(paste0(slots, ".txt"), slots)
  .vpaCheckIndexName(index, files)
  name <- if (length(object@name)) object@name else ""
  ages <- .vpaSetAges(object)
  contents <- lapply(slots, function(s) {
    code <- match(s, .vpaIndexSlots, nomatch = 0L)
    .vpaFileLines(slot(object, s), .vpaOneLine(trimws(paste(name, s))), code, na,
                  paste0("slot \"", s, "\""), ages)
  })
  # Everything is checked and every line made: now the files.
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  if (!dir.exists(dir))
    .marStop("cannot write to '", dir, "': it is not a directory, and cannot ",
             "be made one", kind = "input")
  paths <- stats::setNames(file.path(dir, files), slots)
  # A path that cannot take a file is refused before any file is written.
  for (p in c(paths, if (!is.null(index)) file.path(dir, index))) .vpaWritablePath(p)
  for (k in seq_along(slots)) .vpaWriteFile(contents[[k]], paths[[k]])
  if (!is.null(index))
    .vpaWriteFile(.vpaIndexLines(name, paths), file.path(dir, index))
  invisible(paths)
}

.vpaCheckNAToken <- function(na) {
  if (!is.character(na) || length(na) != 1L || is.na(na) || !nzchar(na) ||
      grepl("\\s", na))
    .marStop("'na' must be one token without spaces, for example \"NA\"",
             kind = "input")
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
  .vpaCheckOutFile(file)
  title <- .vpaString(title, "title")
  if (!length(title)) title <- ""
  .vpaCheckNAToken(na)
  labels <- names(indices)
  lines <- lapply(seq_along(indices), function(k) {
    x <- indices[[k]]
    # A blank name line would be skipped as blank when read.
    named <- function(n) length(n) == 1L && !is.na(n) && nzchar(trimws(n))
    # The list's names first, as plot() and as.data.frame() label fleets.
    name <- if (!is.null(labels) && named(labels[k])) labels[k]
            else if (named(x@name)) x@name
            else paste("fleet", k)
    .vpaFleetLines(x, .vpaOneLine(name), na)
  })
  .vpaWriteFile(c(.vpaOneLine(title), as.character(100L + length(indices)),
                  unlist(lines)), file)
  invisible(file)
}

# Refuses a path that a file cannot be written to: not one path, a
# directory, or in a folder that does not exist.
.vpaCheckOutFile <- function(file) {
  if (!is.character(file) || length(file) != 1L || is.na(file) || !nzchar(file))
    .marStop("'file' must be one path, not ", .vpaShow(file), kind = "input")
  if (dir.exists(file))
    .marStop("'file' is '", file, "', a directory: give the path of a file ",
             "in it", kind = "input")
  if (!dir.exists(dirname(file)))
    .marStop("'file' is '", file, "', in a folder that does not exist: make ",
             "the folder first", kind = "input")
}

# A fleet's file holds the catch and the effort, and the index is read back
# as their ratio: where the index was changed after its catch or effort
# (index(x) <- ..., effort(x) <- ...), writing the catch would give back the
# old index without a word. Such cells are refused.
.vpaCheckCatchRatio <- function(catch, index, effort, years, ages, what, slot_name) {
  ratio <- catch / rep(effort, each = nrow(catch))
  both <- !is.na(ratio) & !is.na(index)
  finite <- is.finite(ratio) & is.finite(index)
  off <- both & ifelse(finite,
                       abs(ratio - index) > 1e-9 * pmax(abs(ratio), abs(index)),
                       ratio != index)
  if (!any(off)) return(invisible())
  cell <- which(off, arr.ind = TRUE)[1L, ]
  .marStop(what, ": its index is not its ", slot_name, " divided by its ",
           "effort (age ", ages[cell[1L]], ", year ", years[cell[2L]], ": ",
           "index ", format(index[off][1L]), ", ", slot_name, " / effort ",
           format(ratio[off][1L]), ", in ", sum(off), " cell",
           if (sum(off) > 1L) "s", "); the file would give back the ",
           slot_name, " / effort. Make them agree: ", slot_name, "(x) <- ",
           "index(x) * effort(x) to write the index, or set the index from ",
           "the ", slot_name, " and the effort", kind = "input")
}

# The lines of one fleet: its header, then a row per year of the effort and
# the catch at age. The years run over those of the index and the effort
# together; the catch is the index's "catch" where it holds one, else the
# index times the effort.
.vpaFleetLines <- function(x, name, na) {
  what <- paste0("index \"", name, "\"")
  at <- .vpaWritable(x@index, what)
  if (identical(at$ages, "all"))
    .marStop(what, " has one value per year (age \"all\"): a tuning file ",
             "holds indices at age", kind = "names")
  # An index class without an effort (acoustic) counts its index as the
  # catch of one unit of effort.
  effort_q <- if (methods::.hasSlot(x, "effort")) x@effort
              else .vpaQuant(1, "all", at$years)
  effort_at <- .vpaWritable(effort_q, paste(what, "(its effort)"))
  if (!identical(effort_at$ages, "all"))
    .marStop(what, " has an effort at age: a tuning file holds one effort ",
             "a year", kind = "names")
  # The catch at age: "catch" of an index read from a file, "catch.n" of a
  # survey index.
  slot_name <- intersect(c("catch", "catch.n"), methods::slotNames(x))[1L]
  catch_q <- if (!is.na(slot_name)) methods::slot(x, slot_name)
  catch_at <- if (!is.null(catch_q))
    .vpaWritable(catch_q, paste0(what, " (its ", slot_name, ")"))
  at_age <- identical(catch_at$ages, at$ages)
  if (!is.null(catch_q) && !at_age && any(!is.na(catch_q) | is.nan(catch_q)))
    .marStop(what, " holds a ", slot_name, " ", if (identical(catch_at$ages, "all"))
             "of one value per year" else paste("of ages", .describeNames(catch_at$ages)),
             ": a tuning file holds the catch at the index's ages; set it to ",
             "NA to write the index times the effort", kind = "names")
  spans <- c(as.numeric(at$years), as.numeric(effort_at$years),
             if (at_age) as.numeric(catch_at$years))
  years <- .vpaSeq(range(spans))
  na_ <- length(at$ages)
  over <- function(q, years_of) {
    m <- matrix(NA_real_, dim(q)[1L], length(years))
    m[, match(years_of, years)] <- q@.Data
    m
  }
  index <- over(x@index, at$years)
  effort <- over(effort_q, effort_at$years)[1L, ]
  catch <- if (at_age) over(catch_q, catch_at$years)
           else matrix(NA_real_, na_, length(years))
  lost <- which(colSums(!is.na(index) | is.nan(index)) > 0L & is.na(effort))
  if (length(lost))
    .marStop(what, " holds values in year", if (length(lost) > 1L) "s", " ",
             paste(years[lost], collapse = ", "), " whose effort is NA: a ",
             "tuning file holds the catch and the effort, and the index is ",
             "read back as their ratio; give the effort (1 for a survey's ",
             "numbers)", kind = "input")
  .vpaCheckCatchRatio(catch, index, effort, years, at$ages, what, slot_name)
  missing <- is.na(catch) & !is.nan(catch)
  catch[missing] <- (index * rep(effort, each = na_))[missing]
  times <- .rangeValues(x@range, c("start", "end"), class(x)[1L])
  .vpaCheckNA(c(effort, catch, times), na, what)
  c(name, .vpaSpanLine(years), paste(1, 1, paste(.vpaFormat(times, na),
                                                 collapse = " ")),
    .vpaSpanLine(at$ages), .vpaLines(rbind(effort, catch), na))
}
