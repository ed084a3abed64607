# Tuning files: the indices of abundance of several fleets in one file.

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

