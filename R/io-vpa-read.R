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
# even when blank), each with its number in the file for messages; with
# `blank = TRUE` the blank lines are kept.
.vpaSource <- function(file, what = "file", blank = FALSE) {
  if (!is.character(file) || length(file) != 1L || is.na(file) || !nzchar(file))
    .marStop("the ", what, " must be one path, not ", .vpaShow(file),
             kind = "input")
  if (!file.exists(file))
    .marStop(what, " '", file, "' does not exist", kind = "input")
  if (dir.exists(file))
    .marStop(what, " '", file, "' is a directory, not a file", kind = "input")
  # A file is read by its size: a pipe would wait for a writer, a device
  # read as empty.
  type <- as.character(fs::file_info(file, follow = TRUE)$type)
  if (!identical(type, "file"))
    .marStop(what, " '", file, "' is a ", gsub("_", " ", type), ", not a ",
             "file: save its text to a file and read that", kind = "input")
  text <- .vpaReadLines(file, what)
  keep <- if (blank) rep.int(TRUE, length(text))
          else grepl("[^[:space:]]", text, perl = TRUE, useBytes = TRUE)
  if (length(keep)) keep[1L] <- TRUE
  list(file = file, what = what, text = text[keep], line = which(keep),
       last = length(text))
}

# The lines of a file as bytes, split at line ends of any platform. A NUL
# byte would end a line early in readLines() (which only warns), so a file
# holding one is refused; many of them mean text of two bytes a character.
.vpaReadLines <- function(file, what) {
  bytes <- readBin(file, "raw", file.size(file))
  utf16 <- function() .marStop(what, " '", file, "' is UTF-16 text: save it ",
                               "as UTF-8 (or ASCII) text", kind = "input")
  if (length(bytes) >= 2L && bytes[1L] >= as.raw(0xfe) && bytes[2L] >= as.raw(0xfe) &&
      bytes[1L] != bytes[2L])
    utf16()
  if (length(bytes) >= 3L && bytes[1L] == as.raw(0xef) && bytes[2L] == as.raw(0xbb) &&
      bytes[3L] == as.raw(0xbf))
    bytes <- bytes[-(1:3)]
  nul <- function(e = NULL) {
    at <- which(bytes == as.raw(0L))
    if (!length(at)) stop(e)
    if (3L * length(at) >= length(bytes)) utf16()
    line <- sum(bytes[seq_len(at[1L] - 1L)] == as.raw(10L)) + 1L
    .marStop(what, " '", file, "', line ", line, ": holds a NUL byte, which ",
             "is not text: the file is damaged or not a text file",
             kind = "input")
  }
  # rawToChar() refuses a NUL byte inside the text and drops those at its
  # end: only then are the bytes searched.
  if (length(bytes) && bytes[length(bytes)] == as.raw(0L)) nul()
  text <- tryCatch(rawToChar(bytes), error = nul)
  if (grepl("\r", text, fixed = TRUE, useBytes = TRUE))
    text <- gsub("\r\n?", "\n", text, perl = TRUE, useBytes = TRUE)
  strsplit(text, "\n", fixed = TRUE, useBytes = TRUE)[[1L]]
}

# Text that a reader keeps (a name, a file name) must be valid in the
# session's encoding; trailing text and notes are never translated.
.vpaKeptText <- function(src, k, x, what) {
  if (isTRUE(l10n_info()[["UTF-8"]]) && !all(validUTF8(x)))
    .vpaStop(src, k, what, " ", .vpaShow(x), " holds bytes that are not ",
             "UTF-8, the session's encoding: save the file as UTF-8 text ",
             "(from Latin-1, for example, with iconv -f latin1 -t utf-8)")
  x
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
  # Both choices, in either order: the caller's default, its first.
  if (is.character(negative) && length(negative) == 2L &&
      setequal(negative, c("keep", "NA")))
    negative <- negative[1L]
  if (!is.character(na.strings) || anyNA(na.strings))
    .marStop("'na.strings' must be strings, for example c(\"NA\", \"-\")",
             kind = "input")
  if (!is.character(negative) || length(negative) != 1L ||
      !negative %in% c("keep", "NA"))
    .marStop("'negative' must be \"keep\" (negative values read as given) ",
             "or \"NA\" (read as NA)", kind = "input")
  list(na = unique(c("NA", na.strings)), negative = negative)
}

# Tokens as numbers, NA where they are not. Text in another encoding is
# not a number, and as.numeric() would stop at its bytes.
.vpaNumbers <- function(tokens) {
  if (all(validUTF8(tokens))) return(suppressWarnings(as.numeric(tokens)))
  out <- rep.int(NA_real_, length(tokens))
  plain <- !grepl("[^\\x01-\\x7f]", tokens, perl = TRUE, useBytes = TRUE)
  out[plain] <- suppressWarnings(as.numeric(tokens[plain]))
  out
}

# Numbers from tokens; `fail(p, token)` raises the error for token p when
# it is not a number.
.vpaParse <- function(tokens, opts, fail) {
  values <- .vpaNumbers(tokens)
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
    values <- .vpaNumbers(tokens)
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
  if (any(counts != ncol)) {
    .vpaCheckRowEnds(src, from, counts, tokens, ncol, describe, opts)
    tokens <- tokens[sequence(counts) <= ncol]
  }
  .vpaParse(tokens, opts, function(p, token) {
    r <- (p - 1L) %/% ncol + 1L
    .vpaStop(src, from + r - 1L, "expected a number (",
             describe(r, (p - 1L) %% ncol + 1L), "), found ", .vpaShow(token))
  })
}

# Whether tokens are values: numbers, or tokens read as NA.
.vpaIsValue <- function(tokens, opts) {
  values <- .vpaNumbers(tokens)
  !is.na(values) | is.nan(values) | tokens %in% opts$na
}

# Refuses rows holding more values than the header gives them: text may
# follow a row's values, but a further number means that the header's ages
# and the row disagree.
.vpaCheckRowEnds <- function(src, from, counts, tokens, ncol, describe, opts) {
  long <- which(counts > ncol)
  if (!length(long)) return(invisible())
  after <- cumsum(counts)[long] - counts[long] + ncol + 1L
  extra <- long[.vpaIsValue(tokens[after], opts)]
  if (!length(extra)) return(invisible())
  r <- extra[1L]
  .vpaStop(src, from + r - 1L, "expected ", .vpaNumber(ncol), " value",
           if (ncol > 1L) "s", " (", describe(r), "), found more: ",
           .vpaShow(tokens[after[match(r, long)]]), " follows them; correct ",
           "the header or the row (text after the values, such as \"! ",
           "note\", is allowed)")
}

# Refuses numbers after the last row that the header gives: they would be
# dropped unread. Lines of text there are notes, and are left alone.
.vpaCheckEnd <- function(src, from, rows, what, opts) {
  if (from > length(src$text)) return(invisible())
  first <- vapply(.vpaTokens(src$text[from:length(src$text)]), `[`, "", 1L)
  extra <- which(.vpaIsValue(first, opts))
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
  code <- .vpaHeader(src, 2L, 2L, "the file-set number and the quantity's code (two whole numbers)")[2L]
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
       layout = layout, code = code)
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
#' number and the quantity's code (its place in an index file's order, 1
#' landings to 8 the fraction of M before spawning; many files write "1 2"
#' whatever they hold, so `readVPAStock()` checks the codes only where the
#' files of that order it reads carry one each, and refuses a file in the
#' slot of another's code); line 3 the first and last year; line 4
#' the first and last age; line 5 the layout code:
#' * 1: a table, one row per year holding one value per age;
#' * 2: one row of values by age, the same for every year;
#' * 3: one value, the same for every age and year;
#' * 5: one value per year, one per row, for a quantity without ages (such
#'   as total landings): its quant array has one age, "all", and line 4 is
#'   read but not used.
#'
#' The values follow. Blank lines are skipped. A row may carry text after
#' the values it must hold, such as "! 1998", which is ignored with whatever
#' follows it; a further value right after them (a number, or a token read
#' as NA) is refused, since it means that the header's ages and the row
#' disagree. Lines of text after the last row are notes and are ignored
#' too, but a further row of numbers is refused for the same reason.
#'
#' A file that does not match its header is refused with an error (of class
#' "martideInputError") naming the file, the line and what was expected:
#' a missing or malformed header line, a first year or age after the last,
#' an unknown layout code, too few rows, too few or too many values in a
#' row, or a value that is not a number. Ages and years are whole numbers
#' from -2147483647 to 2147483647. The rows are counted before the header's
#' ages and years are taken, so a typo span (years 1 to 1e9) is refused at
#' once; in layouts 2 and 3, whose one row stands for every year (and, in
#' layout 3, every age), a span of more than 1000 years or ages is refused
#' as one.
#'
#' @section Text:
#' Files are read as bytes: lines may end as on any platform, and notes and
#' the text after a row's values may be in any encoding (older files are
#' often Latin-1). Text that is kept (an index file's title and file names,
#' a tuning file's fleet names) must be valid in the session's encoding, or
#' it is refused naming its line. A file holding a NUL byte is refused
#' naming the line, and a UTF-16 file as UTF-16: save such files as UTF-8.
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

