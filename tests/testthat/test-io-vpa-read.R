# Quantity files read one at a time.

test_that("quantity files of each layout read into quant arrays of their ages and years", {
  years <- c("2001", "2002")
  ages <- c("1", "2", "3")
  cases <- list(
    list(label = "layout 1, a table of years by ages",
         lines = quantity_lines(c("1 2 3", "4 5 6")),
         expected = ages_by_years(1:6, ages, years)),
    list(label = "layout 1 with extra spaces, tabs, blank lines and trailing text",
         lines = quantity_lines(c("  1   2\t3  ! first", "", "4 5 6 ! 7 2002", "   ")),
         expected = ages_by_years(1:6, ages, years)),
    list(label = "trailing text and notes in Latin-1",
         lines = c("caf\xe9", quantity_lines(c("1 2 3 ! a\xf1o", "4 5 6 \xe9t\xe9"))[-1],
                   "r\xe9sum\xe9: made up", "\xe9t\xe9 2002"),
         expected = ages_by_years(1:6, ages, years)),
    list(label = "lines ending in carriage returns and line feeds",
         lines = paste0(quantity_lines(c("1 2 3", "4 5 6")), "\r"),
         expected = ages_by_years(1:6, ages, years)),
    list(label = "layout 2, one row for every year",
         lines = quantity_lines("0.1 0.5 1", layout = 2),
         expected = ages_by_years(rep(c(0.1, 0.5, 1), 2), ages, years)),
    list(label = "layout 3, one value for every age and year",
         lines = quantity_lines("0.2", layout = 3),
         expected = ages_by_years(rep(0.2, 6), ages, years)),
    list(label = "layout 5, one value per year, without ages",
         lines = quantity_lines(c("120.5", "98"), ages = c(0, 0), layout = 5),
         expected = ages_by_years(c(120.5, 98), "all", years)),
    list(label = "a file of one year and one age",
         lines = quantity_lines("7", years = c(1990, 1990), ages = c(4, 4)),
         expected = ages_by_years(7, "4", "1990")),
    list(label = "ages from zero, notes after the rows",
         lines = c(quantity_lines(c("1 2", "3 4"), ages = c(0, 1)), "source: made up"),
         expected = ages_by_years(1:4, c("0", "1"), years)),
    list(label = "NA, NaN, infinite and negative values, as given",
         lines = quantity_lines(c("NA -1 Inf", "NaN 1e3 -0.5")),
         expected = ages_by_years(c(NA, -1, Inf, NaN, 1000, -0.5), ages, years)))
  for (case in cases)
    expect_identical(readVPAFile(text_file(case$lines)), case$expected,
                     label = case$label)
  expect_identical(units(readVPAFile(text_file(cases[[1]]$lines), units = "kg")),
                   "kg")
})

test_that("tokens and negative values become NA only where the arguments say so", {
  path <- quantity_file(c("-1 2 -", "4 -99 0"))
  ages <- c("1", "2", "3")
  years <- c("2001", "2002")
  cases <- list(
    list(label = "dashes as NA, negatives kept", na.strings = "-", negative = "keep",
         expected = c(-1, 2, NA, 4, -99, 0)),
    list(label = "dashes and -99 as NA", na.strings = c("-", "-99"), negative = "keep",
         expected = c(-1, 2, NA, 4, NA, 0)),
    list(label = "negatives as NA, zeros kept", na.strings = "-", negative = "NA",
         expected = c(NA, 2, NA, 4, NA, 0)))
  for (case in cases)
    expect_identical(readVPAFile(path, na.strings = case$na.strings,
                                 negative = case$negative),
                     ages_by_years(case$expected, ages, years), label = case$label)
  expect_error(readVPAFile(path), "line 6: expected a number \\(age 3 of year 2001\\), found \"-\"")
  expect_error(readVPAFile(path, negative = "zero"), "'negative' must be \"keep\"")
})

test_that("quantity files that do not match their header are refused, naming the file, the line and what was expected", {
  cases <- list(
    list(label = "an empty file", lines = character(0),
         message = "line 2 \\(the end of the file\\): expected the file-set number and the quantity's code \\(two whole numbers\\), found nothing"),
    list(label = "one number on line 2", lines = c("t", "1", "2001 2002", "1 3", "1"),
         message = "line 2: expected the file-set number and the quantity's code \\(two whole numbers\\), found \"1\""),
    list(label = "one year on line 3", lines = c("t", "1 2", "2001", "1 3", "1"),
         message = "line 3: expected the first and last year \\(two whole numbers\\), found \"2001\""),
    list(label = "years that are not whole numbers", lines = quantity_lines("1", years = c(2001.5, 2002)),
         message = "line 3: expected the first and last year"),
    list(label = "the first year after the last", lines = quantity_lines("1 2 3", years = c(2003, 2001)),
         message = "line 3: the first year 2003 is after the last, 2001"),
    list(label = "an age that is text", lines = quantity_lines("1 2 3", ages = c("one", 3)),
         message = "line 4: expected the first and last age \\(two whole numbers\\), found \"one 3\""),
    list(label = "an unknown layout", lines = quantity_lines("1 2 3", layout = 4),
         message = "line 5: expected the layout code 1 \\(a table of years by ages\\), 2 \\(one row for every year\\), 3 \\(one value for every age and year\\) or 5 \\(one value per year\\), found 4"),
    list(label = "too few rows", lines = quantity_lines("1 2 3", years = c(2001, 2003)),
         message = "line 7 \\(the end of the file\\): expected ages 1 to 3 of year 2002, found nothing: the header gives 3 rows"),
    list(label = "too few values in a row", lines = quantity_lines(c("1 2 3", "4 5")),
         message = "line 7: expected 3 values \\(ages 1 to 3 of year 2002\\), found 2"),
    list(label = "too few rows counted without blank lines", lines = c(quantity_lines(c("1 2 3", "")), ""),
         message = "line 9 \\(the end of the file\\): expected ages 1 to 3 of year 2002"),
    list(label = "a value that is not a number", lines = quantity_lines(c("1 2 3", "4 x5 6")),
         message = "line 7: expected a number \\(age 2 of year 2002\\), found \"x5\""),
    list(label = "a value that is Latin-1 text", lines = quantity_lines(c("1 2 3", "4 \xe95 6")),
         message = "line 7: expected a number \\(age 2 of year 2002\\), found \"\\\\xe95\""),
    list(label = "a year that is Latin-1 text", lines = quantity_lines("1 2 3", years = c("2001", "\xe9")),
         message = "line 3: expected the first and last year \\(two whole numbers\\)"),
    list(label = "no value for layout 3", lines = quantity_lines(character(0), layout = 3),
         message = "line 6 \\(the end of the file\\): expected one value for every age and year, found nothing"),
    list(label = "a series row that is text", lines = quantity_lines(c("12", "n/a"), layout = 5),
         message = "line 7: expected a number \\(the value of year 2002\\), found \"n/a\""),
    list(label = "a row with a number past its last age", lines = quantity_lines(c("1 2 3", "4 5 6 7 ! note")),
         message = "line 7: expected 3 values \\(ages 1 to 3 of year 2002\\), found more: \"7\" follows them"),
    list(label = "a row with NA past its last age", lines = quantity_lines(c("1 2 3 NA", "4 5 6")),
         message = "line 6: expected 3 values \\(ages 1 to 3 of year 2001\\), found more: \"NA\" follows them"),
    list(label = "a series row of two numbers", lines = quantity_lines(c("12", "13 14"), layout = 5),
         message = "line 7: expected 1 value \\(the value of year 2002\\), found more: \"14\""),
    list(label = "a row of numbers past the last year", lines = quantity_lines(c("1 2 3", "4 5 6", "7 8 9")),
         message = "line 8: expected the end of the values after 2 rows \\(layout 1 of years 2001 to 2002\\), found another row of numbers"),
    list(label = "a row of NA past the last year", lines = quantity_lines(c("1 2 3", "4 5 6", "NA NA NA")),
         message = "line 8: expected the end of the values after 2 rows"),
    list(label = "a second row for layout 2", lines = quantity_lines(c("1 2 3", "4 5 6"), layout = 2),
         message = "line 7: expected the end of the values after 1 row"),
    # Headers that would ask for gigabytes before a row is read.
    list(label = "a year span far beyond the rows", lines = quantity_lines("1 2 3", years = c(1, 1e9)),
         message = "line 7 \\(the end of the file\\): expected ages 1 to 3 of year 2, found nothing: the header gives 1000000000 rows"),
    list(label = "an age span far beyond the values", lines = quantity_lines("1 2 3", years = c(2001, 2001), ages = c(1, 1e9)),
         message = "line 6: expected 1000000000 values \\(ages 1 to 1000000000 of year 2001\\), found 3"),
    list(label = "a series span far beyond the rows", lines = quantity_lines("1", years = c(1, 1e9), layout = 5),
         message = "line 7 \\(the end of the file\\): expected the value of year 2, found nothing"),
    list(label = "a year span of layout 3 beyond any stock", lines = quantity_lines("0.2", years = c(1, 1e9), layout = 3),
         message = "line 3: the header gives 1000000000 years, 1 to 1000000000: a file of layout 3 holds one value for at most 1000 years and ages each"),
    list(label = "an age span of layout 3 beyond any stock", lines = quantity_lines("0.2", ages = c(0, 1e8), layout = 3),
         message = "line 4: the header gives 100000001 ages, 0 to 100000000: a file of layout 3"),
    list(label = "a year span of layout 2 beyond any stock", lines = quantity_lines("1 2 3", years = c(1, 1e9), layout = 2),
         message = "line 3: the header gives 1000000000 years, 1 to 1000000000: a file of layout 2"),
    list(label = "years beyond whole numbers of 32 bits", lines = quantity_lines(c("1 2 3", "4 5 6"), years = c(3e9, 3e9 + 1)),
         message = "line 3: expected the first and last year \\(two whole numbers from -2147483647 to 2147483647\\), found \"3e\\+09 3000000001\""))
  for (case in cases) {
    path <- text_file(case$lines)
    err <- expect_error(readVPAFile(path), class = "martideInputError", label = case$label)
    expect_match(conditionMessage(err), paste0("^file '", path, "', "), fixed = FALSE,
                 label = case$label)
    expect_match(conditionMessage(err), case$message, label = case$label)
  }
  bytes <- list(
    list(label = "a NUL byte inside a number",
         bytes = c(charToRaw(paste0(paste(quantity_lines("1 2 3"), collapse = "\n"), "\n4 5 3")),
                   as.raw(0), charToRaw("5\n")),
         message = "', line 7: holds a NUL byte"),
    list(label = "NUL bytes at the end, as a damaged file has them",
         bytes = c(charToRaw(paste0(paste(quantity_lines(c("1 2 3", "4 5 6")), collapse = "\n"), "\n")),
                   as.raw(rep(0, 4))),
         message = "', line 8: holds a NUL byte"),
    list(label = "UTF-16 with a byte-order mark",
         bytes = c(as.raw(c(0xff, 0xfe)), iconv(paste(quantity_lines(c("1 2 3", "4 5 6")), collapse = "\n"),
                                                 "UTF-8", "UTF-16LE", toRaw = TRUE)[[1]]),
         message = "' is UTF-16 text: save it as UTF-8"),
    list(label = "UTF-16 without one",
         bytes = iconv(paste(quantity_lines(c("1 2 3", "4 5 6")), collapse = "\n"),
                       "UTF-8", "UTF-16BE", toRaw = TRUE)[[1]],
         message = "' is UTF-16 text"))
  for (case in bytes) {
    path <- bytes_file(case$bytes)
    expect_error(readVPAFile(path), paste0("^file '", path, case$message),
                 class = "martideInputError", label = case$label)
  }
  expect_error(readVPAFile(file.path(tempdir(), "no-such-file.txt")),
               "file '.*no-such-file.txt' does not exist", class = "martideInputError")
  expect_error(readVPAFile(tempdir()), "file '.*' is a directory, not a file",
               class = "martideInputError")
  # A pipe would wait for a writer (forever), a device read as empty.
  pipe <- tempfile("vpa-pipe-")
  expect_identical(system2("mkfifo", pipe), 0L)
  for (case in list(c(path = pipe, kind = "FIFO"), c(path = "/dev/null", kind = "character device")))
    expect_error(readVPAFile(case[["path"]]),
                 paste0("file '", case[["path"]], "' is a ", case[["kind"]], ", not a file"),
                 class = "martideInputError", label = case[["kind"]])
})
