# Tuning files: the indices of abundance of several fleets in one file.

# One fleet of a tuning file from line position k: the index, the line
# position after it and what the next fleet needs to know of it. `before`
# is that of the fleet before, or NULL.
.vpaFleet <- function(src, k, opts, before = NULL) {
  .vpaCheckFleetStart(src, k, before, opts)
  name <- sub("\\s+$", "", src$text[k], perl = TRUE, useBytes = TRUE)
  name <- .vpaKeptText(src, k, name, "the fleet name")
  fleet <- paste0("fleet \"", name, "\"")
  year_span <- .vpaSpan(src, k + 1L, paste("year of", fleet))
  # Alpha and beta are fractions: a negative one is refused, not read as NA.
  times <- .vpaHeader(src, k + 2L, 4L, paste0(
    "four numbers for ", fleet, ", the last two the fractions of the year ",
    "when the survey starts and ends (alpha and beta)"), whole = FALSE,
    opts = list(na = opts$na, negative = "keep"))[3:4]
  if (any(!is.na(times) & (times < 0 | times > 1)))
    .vpaStop(src, k + 2L, "expected alpha and beta of ", fleet, ", fractions ",
             "of the year between 0 and 1, found ", paste(times, collapse = " "))
  if (!anyNA(times) && times[1L] > times[2L])
    .vpaStop(src, k + 2L, "alpha ", times[1L], " is after beta ", times[2L],
             " for ", fleet, ": alpha is the fraction of the year when the ",
             "survey starts, beta when it ends")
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
  effort <- values[1L, ]
  catch <- values[-1L, , drop = FALSE]
  range <- c(min = as.double(ages[1L]), max = as.double(ages[na]),
             plusgroup = NA_real_, minyear = as.double(years[1L]),
             maxyear = as.double(years[ny]), start = times[1L], end = times[2L])
  list(index = .vpaIndex(name, catch, effort, ages, years, range),
       next_line = k + 4L + ny,
       fleet = list(name = name, values = na + 1L, first = .vpaNth(year_span, 1),
                    last = .vpaNth(year_span, ny)))
}

# A fleet's index: the catch at age as read, the effort, and the index
# as their ratio. Built slot by slot on a blank index: the shapes are
# right by construction, and the constructor's checks take most of the
# time of reading a file of many fleets.
.vpaIndex <- function(name, catch, effort, ages, years, range) {
  dn <- list(age = ages, year = years, unit = "unique", season = "all",
             area = "unique")
  d <- c(length(ages), length(years), 1L, 1L, 1L)
  quant <- function(values, d, dn) .quantResult(asS4(array(values, d, dn)), "NA")
  blank <- quant(NA_real_, d, dn)
  x <- methods::new("MarIndex")
  slots <- list(index = quant(catch / rep(effort, each = d[1L]), d, dn),
                catch = quant(catch, d, dn),
                effort = quant(effort, c(1L, d[-1L]), c(list(age = "all"), dn[-1L])),
                index.var = blank, catch.wt = blank, sel.pattern = blank,
                index.q = blank, name = name, range = range)
  for (s in names(slots)) methods::slot(x, s, check = FALSE) <- slots[[s]]
  x
}

# Refuses a fleet's name line that is a row of the fleet before: one row
# more than its years, which would be read as the next fleet's name.
.vpaCheckFleetStart <- function(src, k, before, opts) {
  if (is.null(before)) return(invisible())
  tokens <- .vpaTokens(src$text[k])[[1L]]
  if (length(tokens) >= before$values && all(.vpaIsValue(tokens, opts)))
    .vpaStop(src, k, "expected the name of the fleet after fleet \"",
             before$name, "\", found a row of ", .vpaNumber(before$values),
             " values or more: fleet \"", before$name, "\" gives years ",
             before$first, " to ", before$last, ", and this row is one more; ",
             "correct its years or remove the row")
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
#' year: the effort, then the catch at each age. Blank lines are skipped;
#' rows may carry trailing text. Faults are refused as in [readVPAFile()],
#' naming the file, the line and what was expected; so are alpha and beta
#' outside 0 to 1, alpha after beta, and a row more than a fleet's years
#' (which would be read as the next fleet's name).
#'
#' Values and NA are read as [readVPAFile()] reads them, but negative
#' values are not: tuning files write -1 for a missing value, so by default
#' (`negative = "NA"`) every negative catch or effort is read as NA, while
#' quantity files keep theirs. `negative = "keep"` reads them as given.
#'
#' Each index keeps its fleet's years and ages: its "catch" holds the catch
#' at age as read (at age here, where an index built in R holds one value
#' per year), its "effort" the effort (one age, "all"), and its "index" the
#' catch divided by the effort of its year (NA where either is NA). Its
#' range holds the first and last age and year, no plus group (NA: the file
#' states none), and alpha and beta as "start" and "end". Its name is the
#' name line without trailing spaces, and the list is named by the fleets'
#' names, in the file's order. The other slots are NA. The format has no
#' place for units: the quant arrays' units are "NA".
#'
#' `writeVPAIndices()` writes each index (one unit, season, area and
#' iteration, ages that are whole numbers) over the years of its "index"
#' and "effort" together, NA where one has none: the effort, then the
#' catch at age, which is the index's "catch" (a survey index's "catch.n")
#' where it holds a value, else the index times the effort. An index class
#' without an effort (an acoustic index) is written with effort 1.
#' "start" and "end" are written as alpha and beta, and line 2 as 100 plus
#' the number of indices. Each index is written under its name in the
#' list, as `plot()` and `as.data.frame()` label it, else its own name, or
#' "fleet k". Refused, since the file could not hold
#' them: index values in a year whose effort is NA (give the effort, 1 for
#' a survey's numbers), and a "catch" of one value per year that holds
#' values. Numbers are written so that they read back identical, NA as
#' `na`. Reading back what was written gives the same values, names and
#' ranges (an index read back as catch / effort is the same number where
#' the effort is 1 or the catch was read from a file); the class of each
#' index comes back as "MarIndex", and units and plus groups are not kept.
#' The file is written under a temporary name in its folder and renamed
#' when complete, so that a failed write leaves no cut file.
#'
#' @param file the tuning file's path.
#' @param na.strings tokens read as NA beside "NA": see [readVPAFile()].
#' @param negative `"NA"` (the default) to read negative values as NA, as
#'   tuning files mark missing values, or `"keep"` to read them as given.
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
readVPAIndices <- function(file, na.strings = "NA", negative = c("NA", "keep")) {
  opts <- .vpaOptions(na.strings, negative)
  src <- .vpaSource(file, "tuning file")
  .vpaHeader(src, 2L, 1L, "a number (often 100 plus the number of fleets)",
             whole = FALSE)
  fleets <- list()
  k <- 3L
  if (k > length(src$text))
    .vpaStop(src, k, "expected the name of the first fleet, found nothing")
  before <- NULL
  while (k <= length(src$text)) {
    fleet <- .vpaFleet(src, k, opts, before)
    fleets[[length(fleets) + 1L]] <- fleet$index
    k <- fleet$next_line
    before <- fleet$fleet
  }
  names(fleets) <- vapply(fleets, function(f) f@name, "")
  # Every element is an index by construction.
  indices <- methods::new("MarIndices")
  indices@.Data <- unname(fleets)
  names(indices) <- names(fleets)
  indices
}

