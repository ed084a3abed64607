# The text file set in which assessment working groups keep a stock's
# inputs: one quantity per file, an index file naming a stock's files, and
# a tuning file of indices. The files are small and a stock has many, so
# they are read whole with readLines() and split here: the time goes into
# the calls, not into the numbers, and a parse error can name its line.

# The slots that an index file names, in its fixed order.
.vpaIndexSlots <- c("landings", "catch.n", "catch.wt", "stock.wt", "m", "mat",
                    "harvest.spwn", "m.spwn")

.vpaLayouts <- c(1L, 2L, 3L, 5L)

# ---------------------------------------------------------------------------
# Lines and tokens

# The lines of a file without the blank ones (the title, line 1, is kept
# even when blank), each with its number in the file for messages.
.vpaSource <- function(file, what = "file") {
  if (!is.character(file) || length(file) != 1L || is.na(file) || !nzchar(file))
    .marStop("the ", what, " must be one path, not ", .vpaShow(file),
             kind = "input")
  if (!file.exists(file))
    .marStop(what, " '", file, "' does not exist", kind = "input")
  if (dir.exists(file))
    .marStop(what, " '", file, "' is a directory, not a file", kind = "input")
  text <- readLines(file, warn = FALSE)
  keep <- grepl("[^[:space:]]", text, perl = TRUE, useBytes = TRUE)
  if (length(keep)) keep[1L] <- TRUE
  list(file = file, what = what, text = text[keep], line = which(keep),
       last = length(text))
}

# A count or a whole number as written, not as 1e+05.
.vpaNumber <- function(x) sprintf("%.0f", x)

.vpaShow <- function(x) {
  if (is.character(x) && length(x) == 1L) encodeString(x, quote = '"')
  else paste0("an object of class \"", class(x)[1L], "\" and length ",
              length(x))
}

# Raises a parse error at line position k of `src`; past the last line,
# at the line where the file would have to go on.
.vpaStop <- function(src, k, ...) {
  n <- length(src$line)
  where <- if (k <= n) paste("line", src$line[k])
           else paste0("line ", src$last + k - n, " (the end of the file)")
  .marStop(src$what, " '", src$file, "', ", where, ": ", ..., kind = "input")
}

# The whitespace-separated tokens of each line. Bytes, not characters:
# trailing text may be in any encoding, and a string invalid in the
# session's would not be split at all.
.vpaTokens <- function(text) {
  strsplit(sub("^\\s+", "", text, perl = TRUE, useBytes = TRUE), "\\s+",
           perl = TRUE, useBytes = TRUE)
}

# The tokens of many lines at once, and how many each line holds: split at
# single spaces, which is several times faster than at a pattern, with the
# empty tokens between runs of spaces dropped.
.vpaRowTokens <- function(text) {
  if (any(grepl("\t", text, fixed = TRUE, useBytes = TRUE)))
    text <- gsub("\t", " ", text, fixed = TRUE, useBytes = TRUE)
  split <- strsplit(text, " ", fixed = TRUE, useBytes = TRUE)
  tokens <- unlist(split, use.names = FALSE)
  full <- nzchar(tokens)
  if (all(full)) return(list(tokens = tokens, counts = lengths(split)))
  row <- rep.int(seq_along(split), lengths(split))[full]
  list(tokens = tokens[full], counts = tabulate(row, nbins = length(split)))
}

# How the values of a file are read: the tokens that are NA beside "NA",
# and whether negative values are kept or read as NA.
.vpaOptions <- function(na.strings, negative) {
  if (identical(negative, c("keep", "NA"))) negative <- "keep"
  if (!is.character(na.strings) || anyNA(na.strings))
    .marStop("'na.strings' must be strings, for example c(\"NA\", \"-\")",
             kind = "input")
  if (!is.character(negative) || length(negative) != 1L ||
      !negative %in% c("keep", "NA"))
    .marStop("'negative' must be \"keep\" (negative values read as given) ",
             "or \"NA\" (read as NA)", kind = "input")
  list(na = unique(c("NA", na.strings)), negative = negative)
}

# Numbers from tokens; `fail(p, token)` raises the error for token p when
# it is not a number.
.vpaParse <- function(tokens, opts, fail) {
  values <- suppressWarnings(as.numeric(tokens))
  # Only the tokens that are not numbers need a look.
  missing <- which(is.na(values) & !is.nan(values))
  bad <- missing[!tokens[missing] %in% opts$na]
  if (length(bad)) fail(bad[1L], tokens[bad[1L]])
  if (length(opts$na) > 1L) values[tokens %in% opts$na] <- NA_real_
  if (opts$negative == "NA") values[which(values < 0)] <- NA_real_
  values
}

# The first n numbers of header line k, whole numbers unless `whole` is
# FALSE; `what` names them for the message.
.vpaHeader <- function(src, k, n, what, whole = TRUE, opts = NULL) {
  expected <- function() paste0("expected ", what)
  if (k > length(src$text)) .vpaStop(src, k, expected(), ", found nothing")
  tokens <- .vpaTokens(src$text[k])[[1L]]
  fail <- function(...) .vpaStop(src, k, expected(), ", found ",
                                 .vpaShow(src$text[k]))
  if (length(tokens) < n) fail()
  tokens <- tokens[seq_len(n)]
  if (whole) {
    values <- suppressWarnings(as.numeric(tokens))
    if (anyNA(values) || any(!is.finite(values) | values != round(values)))
      fail()
    return(values)
  }
  .vpaParse(tokens, if (is.null(opts)) .vpaOptions("NA", "keep") else opts, fail)
}

# A first and last whole number on header line k, the first not after the
# last. Ages and years are whole numbers of 32 bits, as the native library
# reads them.
.vpaSpan <- function(src, k, what) {
  span <- .vpaHeader(src, k, 2L, paste0("the first and last ", what,
                                         " (two whole numbers)"))
  if (any(abs(span) > .Machine$integer.max))
    .vpaStop(src, k, "expected the first and last ", what, " (two whole ",
             "numbers from -2147483647 to 2147483647), found ",
             .vpaShow(src$text[k]))
  if (span[1L] > span[2L])
    .vpaStop(src, k, "the first ", what, " ", span[1L], " is after the last, ",
             span[2L])
  span
}

# The values of `nrow` rows of `ncol` numbers each, from line position
# `from`, row by row. Tokens past the first `ncol` of a row are trailing
# text. `describe(r, c)` says what row r (column c, when given) holds.
.vpaRows <- function(src, from, nrow, ncol, describe, opts) {
  present <- max(0L, min(nrow, length(src$text) - from + 1L))
  if (present < nrow)
    .vpaStop(src, from + present, "expected ", describe(present + 1L),
             ", found nothing: the header gives ", .vpaNumber(nrow), " row",
             if (nrow > 1L) "s")
  split <- .vpaRowTokens(src$text[from + seq_len(nrow) - 1L])
  counts <- split$counts
  short <- which(counts < ncol)
  if (length(short)) {
    r <- short[1L]
    .vpaStop(src, from + r - 1L, "expected ", .vpaNumber(ncol), " value",
             if (ncol > 1L) "s", " (", describe(r), "), found ", counts[r])
  }
  tokens <- split$tokens
  if (any(counts != ncol)) tokens <- tokens[sequence(counts) <= ncol]
  .vpaParse(tokens, opts, function(p, token) {
    r <- (p - 1L) %/% ncol + 1L
    .vpaStop(src, from + r - 1L, "expected a number (",
             describe(r, (p - 1L) %% ncol + 1L), "), found ", .vpaShow(token))
  })
}

# Refuses numbers after the last row that the header gives: they would be
# dropped unread. Lines of text there are notes, and are left alone.
.vpaCheckEnd <- function(src, from, rows, what, opts) {
  if (from > length(src$text)) return(invisible())
  first <- vapply(.vpaTokens(src$text[from:length(src$text)]), `[`, "", 1L)
  extra <- which(!is.na(suppressWarnings(as.numeric(first))) |
                   first %in% opts$na)
  if (length(extra))
    .vpaStop(src, from + extra[1L] - 1L, "expected the end of the values ",
             "after ", .vpaNumber(rows), " row", if (rows > 1L) "s", " (", what,
             "), found another row of numbers: correct the header or remove ",
             "the row")
}

# ---------------------------------------------------------------------------
# Quantity files

.vpaSeq <- function(span) .plainNames(seq.int(span[1L], span[2L]))

# The k-th name of a span, without building the others: a header may give a
# span far longer than its file, which is refused once the rows are counted.
.vpaNth <- function(span, k) .vpaNumber(span[1L] + k - 1)

.vpaCount <- function(span) span[2L] - span[1L] + 1

# Layouts 2 and 3 repeat their values over the header's spans, which no row
# count bounds: a span past any stock's is a typo in the header. The bound
# keeps a file of layout 3 to a million values.
.vpaMaxRepeat <- 1000

.vpaCheckRepeat <- function(src, k, span, what, layout) {
  if (.vpaCount(span) > .vpaMaxRepeat)
    .vpaStop(src, k, "the header gives ", .vpaNumber(.vpaCount(span)),
             " ", what, "s, ", .vpaNth(span, 1), " to ", .vpaNth(span, .vpaCount(span)),
             ": a file of layout ", layout, " holds one value for at most ",
             .vpaMaxRepeat, " years and ages each: correct the header")
}

.vpaQuant <- function(values, ages, years, units = "NA") {
  dn <- list(age = ages, year = years, unit = "unique", season = "all",
             area = "unique")
  .asQuant(array(values, c(length(ages), length(years), 1L, 1L, 1L), dn),
           units)
}

# A quantity file as a quant array, with its title and layout.
.vpaReadQuant <- function(file, opts, what = "file") {
  src <- .vpaSource(file, what)
  .vpaHeader(src, 2L, 2L, "the file-set number and the quantity's code (two whole numbers)")
  year_span <- .vpaSpan(src, 3L, "year")
  layout <- .vpaHeader(src, 5L, 1L, "the layout code 1, 2, 3 or 5")
  if (!layout %in% .vpaLayouts)
    .vpaStop(src, 5L, "expected the layout code 1 (a table of years by ages), ",
             "2 (one row for every year), 3 (one value for every age and ",
             "year) or 5 (one value per year), found ", layout)
  age_span <- if (layout != 5L) .vpaSpan(src, 4L, "age")
  # The names are built once the rows are read: until then the spans are
  # only the header's word.
  na <- if (layout == 5L) 1 else .vpaCount(age_span)
  ny <- .vpaCount(year_span)
  year <- function(r) .vpaNth(year_span, r)
  agesOf <- function(c) if (missing(c)) paste("ages", .vpaNth(age_span, 1), "to",
                                              .vpaNth(age_span, na))
                        else paste("age", .vpaNth(age_span, c))
  if (layout %in% 2:3) .vpaCheckRepeat(src, 3L, year_span, "year", layout)
  if (layout == 3L) .vpaCheckRepeat(src, 4L, age_span, "age", layout)
  switch(as.character(layout),
    "1" = {
      rows <- ny
      describe <- function(r, c) paste(agesOf(c), "of year", year(r))
      values <- .vpaRows(src, 6L, ny, na, describe, opts)
    },
    "2" = {
      rows <- 1L
      describe <- function(r, c) paste0(agesOf(c), ", for every year")
      values <- rep(.vpaRows(src, 6L, 1L, na, describe, opts), ny)
    },
    "3" = {
      rows <- 1L
      describe <- function(r, c) "one value for every age and year"
      values <- rep(.vpaRows(src, 6L, 1L, 1L, describe, opts), na * ny)
    },
    "5" = {
      rows <- ny
      describe <- function(r, c) paste("the value of year", year(r))
      values <- .vpaRows(src, 6L, ny, 1L, describe, opts)
    })
  .vpaCheckEnd(src, 6L + rows, rows, paste("layout", layout, "of years",
                                           year(1), "to", year(ny)), opts)
  ages <- if (layout == 5L) "all" else .vpaSeq(age_span)
  list(quant = .vpaQuant(values, ages, .vpaSeq(year_span)), title = src$text[1L],
       layout = layout)
}

#' Read and write the assessment text file set
#'
#' Working groups keep a stock's inputs as a set of text files, one
#' quantity per file (catch numbers, weights, natural mortality, maturity,
#' ...), with an index file naming them and a tuning file holding the
#' indices of abundance. `readVPAFile()` reads one quantity file into a
#' "MarQuant"; [readVPAStock()] reads a file set into a "MarStock" and
#' [readVPAIndices()] a tuning file into a "MarIndices"; [writeVPAStock()]
#' and [writeVPAIndices()] write them.
#'
#' @section Quantity files:
#' A quantity file is whitespace-separated text. Line 1 is a title (not
#' kept in the quant array); line 2 holds two whole numbers, a file-set
#' number and the quantity's code (read and otherwise ignored: many files
#' write "1 2" whatever they hold); line 3 the first and last year; line 4
#' the first and last age; line 5 the layout code:
#' * 1: a table, one row per year holding one value per age;
#' * 2: one row of values by age, the same for every year;
#' * 3: one value, the same for every age and year;
#' * 5: one value per year, one per row, for a quantity without ages (such
#'   as total landings): its quant array has one age, "all", and line 4 is
#'   read but not used.
#'
#' The values follow. Blank lines are skipped. A row may carry trailing text
#' or further tokens after the values it must hold; they are ignored. Lines
#' of text after the last row are notes and are ignored too, but a further
#' row of numbers is refused, since it means that the header and the rows
#' disagree.
#'
#' A file that does not match its header is refused with an error (of class
#' "martideInputError") naming the file, the line and what was expected:
#' a missing or malformed header line, a first year or age after the last,
#' an unknown layout code, too few rows, too few values in a row, or a value
#' that is not a number. Ages and years are whole numbers from -2147483647
#' to 2147483647. The rows are counted before the header's ages and years
#' are taken, so a typo span (years 1 to 1e9) is refused at once; in layouts
#' 2 and 3, whose one row stands for every year (and, in layout 3, every
#' age), a span of more than 1000 years or ages is refused as one.
#'
#' @section Values:
#' Values are read as doubles. The token "NA", and any token in
#' `na.strings`, is read as NA; "NaN" is read as NaN, and "Inf" and "-Inf"
#' as infinite values. Negative values are read as given (some files write
#' -1 for a missing value): with `negative = "NA"` every negative value is
#' read as NA instead.
#'
#' @section Units:
#' The format has no place for units: a quant array read from a file has
#' the units given by `units` ("NA", unknown, by default), and the writers
#' leave the units out of the files.
#'
#' @param file the path of a quantity file.
#' @param units the units of the values, one string.
#' @param na.strings tokens read as NA beside "NA", for example `"-"`.
#' @param negative `"keep"` to read negative values as given, `"NA"` to
#'   read them as NA.
#' @return A "MarQuant" with the file's ages (or one age, "all", for layout
#'   5) and years, one unit, season, area and iteration.
#' @seealso [readVPAStock()], [readVPAIndices()], [writeVPAStock()].
#' @examples
#' bay <- system.file("extdata", "bay", package = "MarTide")
#' writeLines(readLines(file.path(bay, "maturity.txt")))
#' mat <- readVPAFile(file.path(bay, "maturity.txt"))
#' mat[, 1:3]
#' landings <- readVPAFile(file.path(bay, "landings.txt"), units = "t")
#' dimnames(landings)$age
#' # A row with too few values is refused, naming its line:
#' bad <- tempfile()
#' writeLines(c("title", "1 2", "2001 2002", "1 3", "1", "1 2 3", "4 5"), bad)
#' try(readVPAFile(bad))
#' @export
readVPAFile <- function(file, units = "NA", na.strings = "NA",
                        negative = c("keep", "NA")) {
  opts <- .vpaOptions(na.strings, negative)
  q <- .vpaReadQuant(file, opts)$quant
  units(q) <- units
  q
}

# ---------------------------------------------------------------------------
# Stocks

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

# The files an index file names, by slot, paths relative to the index
# file's directory; and its title.
.vpaIndexFiles <- function(index) {
  src <- .vpaSource(index, "index file")
  k <- 2L
  # Line 2 holds a number in most index files; the file names follow.
  if (k <= length(src$text)) {
    first <- .vpaTokens(src$text[k])[[1L]][1L]
    if (!is.na(suppressWarnings(as.numeric(first)))) k <- k + 1L
  }
  at <- seq.int(k, length.out = max(0L, length(src$text) - k + 1L))
  files <- sub("\\s+$", "", src$text[at], perl = TRUE, useBytes = TRUE)
  if (!length(files))
    .vpaStop(src, k, "expected the names of the quantity files, one per ",
             "line, found nothing")
  if (length(files) > length(.vpaIndexSlots)) {
    extra <- seq.int(length(.vpaIndexSlots) + 1L, length(files))
    warning(.makeMessage(
      "index file '", index, "', line", if (length(extra) > 1L) "s", " ",
      paste(src$line[at[extra]], collapse = ", "), ": ",
      paste0('"', files[extra], '"', collapse = ", "), " not read: an index ",
      "file names ", paste(.vpaIndexSlots, collapse = ", "), " in this ",
      "order, and no more; give further files by slot, for example ",
      "harvest = \"f.txt\""), call. = FALSE)
    files <- files[-extra]
    at <- at[-extra]
  }
  relative <- !grepl("^(/|~|[A-Za-z]:)", files)
  files[relative] <- file.path(dirname(index), files[relative])
  for (k in seq_along(files))
    if (!file.exists(files[k]) || dir.exists(files[k]))
      .vpaStop(src, at[k], "file '", files[k], "' does not exist")
  list(files = stats::setNames(files, .vpaIndexSlots[seq_along(files)]),
       title = .vpaTitle(src$text[1L]))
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
#' `stock.wt`, `m`, `mat`, `harvest.spwn` and `m.spwn`. Lines after the
#' eighth name files whose quantity the order does not fix: they are not
#' read, with a warning naming them; give such files by slot. A file given
#' by slot takes the place of the index file's for that slot.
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
  files <- .vpaNamedFiles(list(...))
  if (!is.null(index)) {
    indexed <- .vpaIndexFiles(index)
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
  spans <- vapply(reads, function(r) as.numeric(range(dimnames(r$quant)$year)),
                  numeric(2))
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

# ---------------------------------------------------------------------------
# Tuning files

# One fleet of a tuning file from line position k: the index and the
# line position after it.
.vpaFleet <- function(src, k, opts) {
  name <- sub("\\s+$", "", src$text[k], perl = TRUE, useBytes = TRUE)
  fleet <- paste0("fleet \"", name, "\"")
  year_span <- .vpaSpan(src, k + 1L, paste("year of", fleet))
  times <- .vpaHeader(src, k + 2L, 4L, paste0(
    "four numbers for ", fleet, ", the last two the fractions of the year ",
    "when the survey starts and ends (alpha and beta)"), whole = FALSE,
    opts = opts)[3:4]
  if (any(!is.na(times) & (times < 0 | times > 1)))
    .vpaStop(src, k + 2L, "expected alpha and beta of ", fleet, ", fractions ",
             "of the year between 0 and 1, found ", paste(times, collapse = " "))
  age_span <- .vpaSpan(src, k + 3L, paste("age of", fleet))
  na <- .vpaCount(age_span)
  ny <- .vpaCount(year_span)
  # The names are built once the rows are read, as for quantity files.
  describe <- function(r, c) {
    what <- if (missing(c)) paste("the effort and ages", .vpaNth(age_span, 1),
                                  "to", .vpaNth(age_span, na))
            else if (c == 1L) "the effort" else paste("age", .vpaNth(age_span, c - 1L))
    paste0(what, " of year ", .vpaNth(year_span, r), ", ", fleet)
  }
  values <- matrix(.vpaRows(src, k + 4L, ny, na + 1L, describe, opts), na + 1L)
  ages <- .vpaSeq(age_span)
  years <- .vpaSeq(year_span)
  index <- .vpaQuant(values[-1L, , drop = FALSE], ages, years)
  effort <- .vpaQuant(values[1L, ], "all", years)
  range <- c(min = as.double(ages[1L]), max = as.double(ages[na]),
             plusgroup = NA_real_, minyear = as.double(years[1L]),
             maxyear = as.double(years[ny]), start = times[1L], end = times[2L])
  list(index = MarIndex(index, index = index, effort = effort, name = name,
                        range = range),
       next_line = k + 4L + ny)
}

#' Read and write indices as a tuning file
#'
#' `readVPAIndices()` reads a tuning file into a "MarIndices", one
#' "MarIndex" per fleet; `writeVPAIndices()` writes a "MarIndices" as one.
#'
#' A tuning file is whitespace-separated text: a title on line 1; a number
#' on line 2 (often 100 plus the number of fleets, but not always: it is
#' read and otherwise ignored, and fleets are read to the end of the file);
#' then for each fleet a name line, the first and last year, four numbers
#' of which the last two (alpha and beta) are the fractions of the year
#' when the survey starts and ends, the first and last age, and one row per
#' year: the effort, then the index at each age. Blank lines are skipped;
#' rows may carry trailing text. Faults are refused as in [readVPAFile()],
#' naming the file, the line and what was expected; so are alpha and beta
#' outside 0 to 1. Values, NA and negative values are read as
#' [readVPAFile()] reads them.
#'
#' Each index keeps its fleet's years and ages: its "index" holds the
#' values at age, its "effort" the effort (one age, "all"), its range the
#' first and last age and year, no plus group (NA: the file states none),
#' and alpha and beta as "start" and "end". Its name is the name line
#' without trailing spaces, and the list is named by the fleets' names, in
#' the file's order. The other slots are NA. The format has no place for
#' units: the quant arrays' units are "NA".
#'
#' `writeVPAIndices()` writes each index's "index" (one unit, season, area
#' and iteration, ages that are whole numbers) over its years, the effort of
#' those years, "start" and "end" as alpha and beta, and line 2 as 100 plus
#' the number of indices. An index without a name is written under its
#' name in the list, or "fleet k". Numbers are written so that they read
#' back identical, NA as `na`. Reading back what was written gives the
#' same values, names and ranges; the class of each index comes back as
#' "MarIndex", and units and plus groups are not kept.
#'
#' @param file the tuning file's path.
#' @param na.strings,negative how values are read: see [readVPAFile()].
#' @return `readVPAIndices()`: a "MarIndices". `writeVPAIndices()`: `file`,
#'   invisibly.
#' @seealso [readVPAStock()], [writeVPAStock()].
#' @examples
#' bay <- system.file("extdata", "bay", package = "MarTide")
#' surveys <- readVPAIndices(file.path(bay, "tuning.txt"))
#' names(surveys)
#' surveys[[1]]@range
#' index(surveys[[2]])[, 1:3]
#' out <- tempfile(fileext = ".txt")
#' writeVPAIndices(surveys, out, title = "Bay surveys")
#' identical(readVPAIndices(out), surveys)
#' @export
readVPAIndices <- function(file, na.strings = "NA", negative = c("keep", "NA")) {
  opts <- .vpaOptions(na.strings, negative)
  src <- .vpaSource(file, "tuning file")
  .vpaHeader(src, 2L, 1L, "a number (often 100 plus the number of fleets)",
             whole = FALSE)
  fleets <- list()
  k <- 3L
  if (k > length(src$text))
    .vpaStop(src, k, "expected the name of the first fleet, found nothing")
  while (k <= length(src$text)) {
    fleet <- .vpaFleet(src, k, opts)
    fleets[[length(fleets) + 1L]] <- fleet$index
    k <- fleet$next_line
  }
  names(fleets) <- vapply(fleets, function(f) f@name, "")
  MarIndices(fleets)
}

# ---------------------------------------------------------------------------
# Writing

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

# A stock's name as an index file's title, and back: a blank title names
# nothing.
.vpaTitle <- function(line) {
  title <- sub("\\s+$", "", line, perl = TRUE, useBytes = TRUE)
  if (nzchar(title)) title else character(0)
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
