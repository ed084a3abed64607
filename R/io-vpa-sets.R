# File sets: a stock's quantity files, named by slot or by an index file,
# read into one stock.

# The files a call names, by slot: named arguments, and a named vector or
# list given unnamed.
.vpaNamedFiles <- function(args) {
  labels <- names(args)
  if (is.null(labels)) labels <- character(length(args))
  out <- list()
  for (k in seq_along(args)) {
    if (nzchar(labels[k])) {
      out <- c(out, stats::setNames(list(args[[k]]), labels[k]))
    } else if ((is.character(args[[k]]) || is.list(args[[k]])) &&
               !is.null(names(args[[k]])) && all(nzchar(names(args[[k]])))) {
      out <- c(out, as.list(args[[k]]))
    } else {
      .marStop("name each file by its slot, for example catch.n = \"canum.txt\"",
               kind = "input")
    }
  }
  slots <- .quantSlots$MarStock
  labels <- names(out)
  if (anyDuplicated(labels))
    .marStop("slot \"", labels[duplicated(labels)][1L], "\" is given two ",
             "files: give each slot one", kind = "input")
  unknown <- setdiff(labels, slots)
  if (length(unknown))
    .marStop("no slot ", paste0('"', unknown, '"', collapse = ", "),
             " in class \"MarStock\": name each file by one of ",
             paste(slots, collapse = ", "), kind = "input")
  for (s in labels)
    if (!is.character(out[[s]]) || length(out[[s]]) != 1L || is.na(out[[s]]))
      .marStop("the file of slot \"", s, "\" must be one path, not ",
               .vpaShow(out[[s]]), kind = "input")
  unlist(out)
}

# The tokens an index file writes on the line of a slot without a file.
.vpaPlaceholders <- c("-", "NA")

# The files an index file names, by slot, paths relative to the index
# file's directory; and its title, when `titled`.
.vpaIndexFiles <- function(index, titled = TRUE) {
  src <- .vpaSource(index, "index file", blank = TRUE)
  # Blank lines at the end name nothing; any other would move the files
  # after it into the slots before them.
  full <- grepl("[^[:space:]]", src$text, perl = TRUE, useBytes = TRUE)
  n <- if (any(full)) max(which(full)) else 0L
  k <- 2L
  # Line 2 holds a number in most index files; the file names follow.
  if (k <= n) {
    first <- .vpaTokens(src$text[k])[[1L]][1L]
    if (!is.na(.vpaNumbers(first))) k <- k + 1L
  }
  at <- seq.int(k, length.out = max(0L, n - k + 1L))
  if (!length(at))
    .vpaStop(src, k, "expected the names of the quantity files, one per ",
             "line, found nothing")
  lines <- trimws(src$text[at])
  blank <- which(!nzchar(lines))
  if (length(blank)) {
    b <- blank[1L]
    .vpaStop(src, at[b], "a blank line, where the index names ",
             if (b <= length(.vpaIndexSlots)) .vpaIndexSlots[b] else "no slot",
             ": write \"-\" on the line of a slot without a file (the ",
             "index names ", paste(.vpaIndexSlots, collapse = ", "),
             " in this order, one a line)")
  }
  fixed <- seq_len(min(length(lines), length(.vpaIndexSlots)))
  files <- stats::setNames(lines[fixed], .vpaIndexSlots[fixed])
  lines_at <- at[fixed]
  if (length(lines) > length(.vpaIndexSlots)) {
    more <- .vpaIndexMore(src, lines[-fixed], at[-fixed])
    files <- c(files, more$files)
    lines_at <- c(lines_at, more$at)
  }
  held <- !files %in% .vpaPlaceholders
  files <- files[held]
  lines_at <- lines_at[held]
  for (j in seq_along(files))
    .vpaKeptText(src, lines_at[j], files[[j]], "the file name")
  relative <- !grepl("^(/|~|[A-Za-z]:)", files)
  files[relative] <- file.path(dirname(index), files[relative])
  for (j in seq_along(files))
    if (!file.exists(files[[j]]) || dir.exists(files[[j]]))
      .vpaStop(src, lines_at[j], "file '", files[[j]], "' does not exist")
  title <- if (titled) .vpaTitle(.vpaKeptText(src, 1L, src$text[1L], "the title"))
  list(files = files, title = title)
}

# The lines of an index file past the eighth: "slot = file" names the file
# of a slot outside the fixed order; other lines are not read, with a
# warning naming them.
.vpaIndexMore <- function(src, lines, at) {
  pattern <- "^([A-Za-z][A-Za-z.]*)[[:space:]]*=[[:space:]]*(.*)$"
  named <- grepl(pattern, lines, perl = TRUE, useBytes = TRUE)
  slots <- ifelse(named, sub(pattern, "\\1", lines, perl = TRUE, useBytes = TRUE), "")
  files <- sub(pattern, "\\2", lines, perl = TRUE, useBytes = TRUE)
  read <- named & slots %in% setdiff(.quantSlots$MarStock, .vpaIndexSlots) &
    nzchar(files)
  twice <- read & duplicated(ifelse(read, slots, NA_character_), incomparables = NA)
  if (any(twice)) {
    j <- which(twice)[1L]
    .vpaStop(src, at[j], "slot \"", slots[j], "\" is named a second time: ",
             "name each slot once")
  }
  unread <- which(!read & !lines %in% .vpaPlaceholders)
  if (length(unread))
    warning(.makeMessage(
      src$what, " '", src$file, "', line", if (length(unread) > 1L) "s", " ",
      paste(at[unread], collapse = ", "), ": ",
      paste0('"', lines[unread], '"', collapse = ", "), " not read: an index ",
      "file names ", paste(.vpaIndexSlots, collapse = ", "), " in this ",
      "order, and further files as \"slot = file\" (for example ",
      "\"harvest = f.txt\") naming a slot outside it; or give them by ",
      "slot, for example harvest = \"f.txt\""), call. = FALSE)
  list(files = stats::setNames(files[read], slots[read]), at = at[read])
}

# A quant array spread over `years`, NA where it has none.
.vpaOverYears <- function(q, years) {
  own <- dimnames(q)$year
  if (identical(own, years)) return(q)
  values <- matrix(NA_real_, dim(q)[1L], length(years))
  values[, match(own, years)] <- q@.Data
  .vpaQuant(values, dimnames(q)$age, years, q@units)
}

# The ages of the files at age, refusing files whose ages differ (naming
# them), a slot at age given one value per year while other files give
# ages, and a total given several ages. NULL when no file gives ages.
.vpaCheckAges <- function(reads, files) {
  ages <- lapply(reads, function(r) dimnames(r$quant)$age)
  describe <- function(s) {
    a <- ages[[s]]
    paste0(s, " ('", files[[s]], "') ", if (identical(a, "all"))
      "one value per year" else paste("ages", a[1L], "to", a[length(a)]))
  }
  totals <- intersect(names(reads), .totalSlots$MarStock)
  several <- totals[lengths(ages[totals]) > 1L]
  if (length(several))
    .marStop("slot ", describe(several[1L]), ": the slot holds one value per ",
             "year (a total over ages): give a file of layout 5, or give this ",
             "file as ", several[1L], ".n", kind = "input")
  at_age <- setdiff(names(reads), totals)
  given <- at_age[!vapply(ages[at_age], identical, NA, "all")]
  if (!length(given)) return(NULL)
  first <- ages[[given[1L]]]
  if (!all(vapply(ages[given], identical, NA, first)))
    .marStop("the files give different ages: ",
             paste(vapply(given, describe, ""), collapse = ", "),
             ": give files of the same first and last age", kind = "input")
  series <- setdiff(at_age, given)
  if (length(series))
    .marStop("slot ", describe(series[1L]), ": the slot is at age, and the ",
             "other files give ages ", first[1L], " to ", first[length(first)],
             ": give a file of values at age", kind = "input")
  first
}

# Refuses files whose years leave a gap that no file fills: the stock's
# years run from the first to the last, and a typo year in one header
# would give it centuries of NA. `spans` holds each file's first and last
# year, a column per file.
.vpaCheckGaps <- function(spans, files) {
  by_start <- order(spans[1L, ])
  reach <- spans[2L, by_start[1L]]
  reached_by <- by_start[1L]
  for (j in by_start[-1L]) {
    if (spans[1L, j] > reach + 1)
      .marStop("the files leave years ", .vpaNumber(reach + 1), " to ",
               .vpaNumber(spans[1L, j] - 1), " without a value: ",
               names(files)[reached_by], " ('", files[[reached_by]], "') gives ",
               "years ", .vpaNumber(spans[1L, reached_by]), " to ",
               .vpaNumber(spans[2L, reached_by]), ", ", names(files)[j], " ('",
               files[[j]], "') years ", .vpaNumber(spans[1L, j]), " to ",
               .vpaNumber(spans[2L, j]), ": correct the years in the files' ",
               "headers", kind = "input")
    if (spans[2L, j] > reach) {
      reach <- spans[2L, j]
      reached_by <- j
    }
  }
  invisible()
}

# An age given as a range bound: a whole number among the ages.
.vpaAge <- function(x, ages, what) {
  if (!is.numeric(x) || anyNA(x) || any(x != round(x)) ||
      any(!as.character(x) %in% ages))
    .marStop("'", what, "' must be ", if (length(x) == 2L || what == "fbar")
             "two ages" else "an age", " among the files' ages ", ages[1L],
             " to ", ages[length(ages)], ", not ", paste(x, collapse = " "),
             kind = "input")
  as.double(x)
}

# Refuses a plus group that is not one logical or number, before any file
# is read.
.vpaCheckPlusgroup <- function(plusgroup) {
  if (!(is.logical(plusgroup) || is.numeric(plusgroup)) || length(plusgroup) != 1L)
    .marStop("'plusgroup' must be TRUE (the last age), FALSE or an age, not ",
             .vpaShow(plusgroup), kind = "input")
}

.vpaRange <- function(ages, years, plusgroup, fbar) {
  numbers <- if (is.null(ages)) c(NA_real_, NA_real_)
             else as.double(ages[c(1L, length(ages))])
  if (isTRUE(plusgroup)) {
    pg <- numbers[2L]
  } else if (isFALSE(plusgroup) || (length(plusgroup) == 1L && is.na(plusgroup))) {
    pg <- NA_real_
  } else {
    if (is.null(ages) || length(plusgroup) != 1L)
      .marStop("'plusgroup' must be TRUE (the last age), FALSE or an age",
               kind = "input")
    pg <- .vpaAge(plusgroup, ages, "plusgroup")
  }
  if (is.null(fbar)) {
    fbar <- numbers
  } else {
    if (is.null(ages))
      .marStop("'fbar' needs files of values at age", kind = "input")
    if (length(fbar) != 2L || !is.numeric(fbar) || anyNA(fbar) || fbar[1L] > fbar[2L])
      .marStop("'fbar' must be the first and last age of mean F, for ",
               "example c(2, 4)", kind = "input")
    fbar <- .vpaAge(fbar, ages, "fbar")
  }
  c(min = numbers[1L], max = numbers[2L], plusgroup = pg,
    minyear = as.double(years[1L]), maxyear = as.double(years[length(years)]),
    fbar.min = fbar[1L], fbar.max = fbar[2L])
}

.vpaString <- function(x, what) {
  if (is.null(x)) return(character(0))
  if (!is.character(x) || length(x) > 1L || anyNA(x))
    .marStop("'", what, "' must be one string", kind = "input")
  x
}

#' Read a stock from its file set
#'
#' Reads the quantity files of a stock (see [readVPAFile()]) into a
#' "MarStock" in one call. Files are named by slot, `catch.n = "canum.txt"`,
#' or listed in an index file, or both.
#'
#' An index file is text: a title on line 1, a number on line 2 (skipped
#' when it is one), then one file name per line, paths relative to the
#' index file's directory. It names the files in a fixed order, read into
#' the slots `landings` (total landings, layout 5), `catch.n`, `catch.wt`,
#' `stock.wt`, `m`, `mat`, `harvest.spwn` and `m.spwn`. A slot without a
#' file takes the placeholder "-" (or "NA") on its line, as many sets lack
#' total landings:
#'
#' ```
#' Bay stock
#' 1
#' -
#' canum.txt
#' weca.txt
#' ...
#' ```
#'
#' A blank line among the names is refused, naming it: skipping it would
#' move every later file into the slot before it. Lines after the eighth
#' name files of slots outside the fixed order as `slot = file` (for
#' example `harvest = f.txt`, as [writeVPAStock()] writes them); other lines
#' there are not read, with a warning naming them. A file given by slot
#' takes the place of the index file's for that slot.
#'
#' Files of different years are aligned over all their years, from the
#' first to the last, with NA where a file has no value (file sets often
#' give catches to one year and the biology to the next). Years that no file
#' gives, between the years of files that do not meet, are refused naming the
#' files: they mean a typo in a header. Files of values at
#' age must give the same ages, or the call is refused naming the files. The
#' slots that hold one value per year (`catch`, `landings`, `discards`,
#' `stock`) take files of layout 5; a slot at age refuses one while other
#' files give ages. Slots without a file are NA, as [MarStock()] leaves
#' them.
#'
#' The stock's range holds the files' first and last age and year, the plus
#' group and the ages of mean F. The quant arrays' names stay the ages as
#' numbers ("10", not "10+"): the plus group is in the range only.
#'
#' @param ... the files, each a path named by its slot (`catch.n`,
#'   `catch.wt`, `stock.wt`, `m`, `mat`, `harvest.spwn`, `m.spwn`,
#'   `landings`, `landings.n`, `discards.n`, `harvest`, `stock.n`, ... : any
#'   quant slot of "MarStock"); or a named vector of paths, as
#'   [writeVPAStock()] returns.
#' @param index an index file, or NULL.
#' @param plusgroup TRUE for a plus group at the last age (the default),
#'   FALSE for none, or the age of the plus group.
#' @param fbar the first and last age of mean F; by default all ages.
#' @param name,desc the stock's name and description; by default the index
#'   file's title as its name (when one is read), else none.
#' @param units the units of the slots, named by slot, for example
#'   `c(catch.n = "1000", catch.wt = "kg")`; the format has no place for
#'   them, and slots not named have units "NA".
#' @param na.strings,negative how values are read: see [readVPAFile()].
#' @return A "MarStock".
#' @seealso [readVPAFile()], [writeVPAStock()], [readVPAIndices()].
#' @examples
#' bay <- system.file("extdata", "bay", package = "MarTide")
#' writeLines(readLines(file.path(bay, "index.txt")))
#' stk <- readVPAStock(index = file.path(bay, "index.txt"),
#'                     harvest = file.path(bay, "harvest.txt"),
#'                     stock.n = file.path(bay, "stock-n.txt"),
#'                     fbar = c(2, 4),
#'                     units = c(catch.n = "1000", stock.n = "1000",
#'                               catch.wt = "kg", stock.wt = "kg",
#'                               landings = "t", harvest = "f"))
#' stk
#' stk@range
#' round(fbar(stk)[, 1:5, drop = TRUE], 3)
#' @export
readVPAStock <- function(..., index = NULL, plusgroup = TRUE, fbar = NULL,
                         name = NULL, desc = NULL, units = NULL,
                         na.strings = "NA", negative = c("keep", "NA")) {
  opts <- .vpaOptions(na.strings, negative)
  .vpaCheckPlusgroup(plusgroup)
  files <- .vpaNamedFiles(list(...))
  if (!is.null(index)) {
    indexed <- .vpaIndexFiles(index, titled = is.null(name))
    files <- c(files, indexed$files[setdiff(names(indexed$files), names(files))])
    if (is.null(name)) name <- indexed$title
  }
  if (!length(files))
    .marStop("no files: name them by slot, for example catch.n = ",
             "\"canum.txt\", or give an index file", kind = "input")
  name <- .vpaString(name, "name")
  desc <- .vpaString(desc, "desc")
  # Slot order, so that the stock's shape does not depend on the call's.
  files <- files[intersect(.quantSlots$MarStock, names(files))]
  reads <- lapply(files, .vpaReadQuant, opts = opts)
  ages <- .vpaCheckAges(reads, files)
  # Years as numbers: as text, "995" would sort after "1005".
  spans <- vapply(reads, function(r) {
    years <- dimnames(r$quant)$year
    as.numeric(years[c(1L, length(years))])
  }, numeric(2))
  .vpaCheckGaps(spans, files)
  years <- .vpaSeq(c(min(spans[1L, ]), max(spans[2L, ])))
  quants <- lapply(reads, function(r) .vpaOverYears(r$quant, years))
  # The shape of the slots not given: a slot at age, where there is one.
  at_age <- !names(quants) %in% .totalSlots$MarStock &
    !vapply(quants, function(q) identical(dimnames(q)$age, "all"), NA)
  shape_at <- if (any(at_age)) which(at_age)[1L] else 1L
  stk <- do.call(MarStock, c(list(quants[[shape_at]]), quants,
                             list(name = name, desc = desc,
                                  range = .vpaRange(ages, years, plusgroup, fbar))))
  if (!is.null(units)) units(stk) <- units
  stk
}

# A stock's name as an index file's title, and back: a blank title names
# nothing.
.vpaTitle <- function(line) {
  title <- sub("\\s+$", "", line, perl = TRUE, useBytes = TRUE)
  if (nzchar(title)) title else character(0)
}
