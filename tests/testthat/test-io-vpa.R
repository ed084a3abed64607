# The assessment text files: quantity files, file sets, index files and
# tuning files, read and written.

test_that("quantity files of each layout read into quant arrays of their ages and years", {
  years <- c("2001", "2002")
  ages <- c("1", "2", "3")
  cases <- list(
    list(label = "layout 1, a table of years by ages",
         lines = quantity_lines(c("1 2 3", "4 5 6")),
         expected = ages_by_years(1:6, ages, years)),
    list(label = "layout 1 with extra spaces, tabs, blank lines and trailing text",
         lines = quantity_lines(c("  1   2\t3  ! first", "", "4 5 6 7 2002", "   ")),
         expected = ages_by_years(1:6, ages, years)),
    list(label = "trailing text in another encoding",
         lines = quantity_lines(c("1 2 3 ! a\xf1o", "4 5 6 \xe9t\xe9")),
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
  path <- quantity_file(c("-1 2 -", "4 -99 6"))
  ages <- c("1", "2", "3")
  years <- c("2001", "2002")
  cases <- list(
    list(label = "dashes as NA, negatives kept", na.strings = "-", negative = "keep",
         expected = c(-1, 2, NA, 4, -99, 6)),
    list(label = "dashes and -99 as NA", na.strings = c("-", "-99"), negative = "keep",
         expected = c(-1, 2, NA, 4, NA, 6)),
    list(label = "negatives as NA", na.strings = "-", negative = "NA",
         expected = c(NA, 2, NA, 4, NA, 6)))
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
    list(label = "no value for layout 3", lines = quantity_lines(character(0), layout = 3),
         message = "line 6 \\(the end of the file\\): expected one value for every age and year, found nothing"),
    list(label = "a series row that is text", lines = quantity_lines(c("12", "n/a"), layout = 5),
         message = "line 7: expected a number \\(the value of year 2002\\), found \"n/a\""),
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
  expect_error(readVPAFile(file.path(tempdir(), "no-such-file.txt")),
               "file '.*no-such-file.txt' does not exist", class = "martideInputError")
  expect_error(readVPAFile(tempdir()), "file '.*' is a directory, not a file",
               class = "martideInputError")
})

test_that("a file set reads into a stock in one call, aligned over the union of its years", {
  paths <- file_set(list(
    catch.n = list(table_rows(matrix(1:6, 3)), years = c(2001, 2002)),
    catch.wt = list(table_rows(matrix(0.1 * 1:6, 3)), years = c(2001, 2002)),
    stock.wt = list("0.2 0.4 0.6", years = c(2001, 2003), layout = 2),
    m = list("0.2", years = c(2000, 2003), layout = 3),
    landings = list(c("10", "12"), years = c(2001, 2002), ages = c(0, 0), layout = 5)))
  stk <- readVPAStock(catch.n = paths[["catch.n"]], catch.wt = paths[["catch.wt"]],
                      stock.wt = paths[["stock.wt"]], m = paths[["m"]],
                      landings = paths[["landings"]], name = "cod",
                      units = c(catch.n = "1000", landings = "t"))
  years <- as.character(2000:2003)
  expect_identical(stk@catch.n, ages_by_years(c(NA, NA, NA, 1:6, NA, NA, NA),
                                              c("1", "2", "3"), years, "1000"))
  expect_identical(stk@stock.wt@.Data[, , 1, 1, 1],
                   matrix(c(NA, NA, NA, rep(c(0.2, 0.4, 0.6), 3)), 3,
                          dimnames = list(age = c("1", "2", "3"), year = years)))
  expect_identical(as.vector(stk@landings), c(NA, 10, 12, NA))
  expect_identical(units(stk@landings), "t")
  expect_true(all(stk@m == 0.2))
  expect_true(all(is.na(stk@stock.n)))
  expect_identical(dim(stk@catch), c(1L, 4L, 1L, 1L, 1L))
  expect_identical(stk@name, "cod")
  expect_identical(stk@range, c(min = 1, max = 3, plusgroup = 3, minyear = 2000,
                                maxyear = 2003, fbar.min = 1, fbar.max = 3))
  # The same files as one named vector, in another order, give the same stock.
  expect_identical(readVPAStock(rev(paths), name = "cod",
                                units = c(catch.n = "1000", landings = "t")), stk)

  cases <- list(
    list(label = "no plus group", args = list(plusgroup = FALSE), plusgroup = NA_real_, fbar = c(1, 3)),
    list(label = "a plus group at age 2", args = list(plusgroup = 2), plusgroup = 2, fbar = c(1, 3)),
    list(label = "mean F over ages 2 to 3", args = list(fbar = c(2, 3)), plusgroup = 3, fbar = c(2, 3)))
  for (case in cases) {
    range <- do.call(readVPAStock, c(list(paths), case$args))@range
    expect_identical(unname(range[c("plusgroup", "fbar.min", "fbar.max")]),
                     c(case$plusgroup, case$fbar), label = case$label)
  }
})

test_that("file sets whose files do not go together are refused, naming the files", {
  paths <- file_set(list(
    catch.n = list(table_rows(matrix(1:6, 3))),
    m = list("0.2", ages = c(0, 3), layout = 3),
    landings = list(c("10", "12"), layout = 5),
    at_age_landings = list(table_rows(matrix(1:6, 3)))))
  cases <- list(
    list(label = "files of different ages",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], m = paths[["m"]])),
         message = "the files give different ages: catch.n \\('.*catch.n.dat'\\) ages 1 to 3, m \\('.*m.dat'\\) ages 0 to 3"),
    list(label = "a total at age",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], landings = paths[["at_age_landings"]])),
         message = "slot landings \\('.*at_age_landings.dat'\\) ages 1 to 3: the slot holds one value per year .* give this file as landings.n"),
    list(label = "one value per year for a slot at age",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], mat = paths[["landings"]])),
         message = "slot mat \\('.*landings.dat'\\) one value per year: the slot is at age, and the other files give ages 1 to 3"),
    list(label = "an unknown slot",
         call = quote(readVPAStock(canum = paths[["catch.n"]])),
         message = "no slot \"canum\" in class \"MarStock\": name each file by one of catch, catch.n"),
    list(label = "an unnamed file",
         call = quote(readVPAStock(paths[["catch.n"]][[1]])),
         message = "name each file by its slot"),
    list(label = "a slot given twice",
         call = quote(readVPAStock(m = paths[["m"]], c(m = paths[["m"]]))),
         message = "slot \"m\" is given two files"),
    list(label = "two paths for a slot",
         call = quote(readVPAStock(m = unname(paths))),
         message = "the file of slot \"m\" must be one path"),
    list(label = "no files", call = quote(readVPAStock()), message = "no files"),
    list(label = "a file that is not there",
         call = quote(readVPAStock(m = file.path(tempdir(), "absent.dat"))),
         message = "file '.*absent.dat' does not exist"),
    list(label = "mean F outside the ages",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], fbar = c(2, 5))),
         message = "'fbar' must be two ages among the files' ages 1 to 3, not 2 5"),
    list(label = "mean F backwards",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], fbar = c(3, 2))),
         message = "'fbar' must be the first and last age of mean F"),
    list(label = "a plus group outside the ages",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], plusgroup = 7)),
         message = "'plusgroup' must be an age among the files' ages 1 to 3, not 7"),
    list(label = "mean F outside the ages, numbers of two widths",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], fbar = c(2, 10))),
         message = "'fbar' must be two ages among the files' ages 1 to 3, not 2 10$"),
    list(label = "files whose years leave a gap (a typo year)",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]],
                                   landings = text_file(quantity_lines("10", years = c(3001, 3001), layout = 5)))),
         message = "the files leave years 2003 to 3000 without a value: catch.n \\('.*catch.n.dat'\\) gives years 2001 to 2002, landings \\('.*file.txt'\\) years 3001 to 3001: correct the years in the files' headers"),
    list(label = "a parse error inside the set",
         call = quote(readVPAStock(catch.n = text_file(quantity_lines("1 2 3")))),
         message = "file '.*', line 7 \\(the end of the file\\): expected ages 1 to 3 of year 2002"))
  for (case in cases)
    expect_error(eval(case$call), case$message, class = "martideInputError",
                 label = case$label)
})

test_that("an index file names the files of a stock in its fixed order", {
  dir <- tempfile("vpa-index-")
  paths <- file_set(list(
    landings = list(c("10", "12"), layout = 5),
    canum = list(table_rows(matrix(1:6, 3))),
    weca = list(table_rows(matrix(0.1 * 1:6, 3))),
    west = list("0.2 0.3 0.4", layout = 2),
    natmor = list("0.2", layout = 3),
    matprop = list("0 0.5 1", layout = 2),
    fprop = list("0.1", layout = 3),
    mprop = list("0.25", layout = 3),
    fishing = list(table_rows(matrix(0.3, 3, 2)))), dir = dir)
  listed <- c("landings.dat", "canum.dat", "weca.dat", "west.dat", "natmor.dat",
              "matprop.dat", "fprop.dat", "mprop.dat")
  expected <- readVPAStock(landings = paths[["landings"]], catch.n = paths[["canum"]],
                           catch.wt = paths[["weca"]], stock.wt = paths[["west"]],
                           m = paths[["natmor"]], mat = paths[["matprop"]],
                           harvest.spwn = paths[["fprop"]], m.spwn = paths[["mprop"]],
                           name = "Demo stock")
  index <- file.path(dir, "index.txt")
  cases <- list(
    list(label = "with a number on line 2", lines = c("Demo stock  ", "1", listed)),
    list(label = "without the number", lines = c("Demo stock", listed)),
    list(label = "with blank lines and trailing spaces",
         lines = c("Demo stock", "1", "", paste0(listed, "  "))),
    list(label = "with absolute paths", lines = c("Demo stock", "1", file.path(dir, listed))))
  for (case in cases) {
    writeLines(case$lines, index)
    expect_identical(readVPAStock(index = index), expected, label = case$label)
  }
  writeLines(c("Demo stock", "1", listed), index)
  # A file named by slot takes the index file's place; the name too.
  both <- readVPAStock(index = index, harvest = paths[["fishing"]],
                       m = paths[["natmor"]], name = "other")
  expect_identical(both@name, "other")
  expect_true(all(both@harvest == 0.3))
  expect_identical(both@catch.n, expected@catch.n)
  # Files past the eighth are not read, and the warning names them.
  writeLines(c("Demo stock", "1", listed, "fishing.dat", "survey.dat"), index)
  expect_warning(extra <- readVPAStock(index = index),
                 "lines 11, 12: \"fishing.dat\", \"survey.dat\" not read: an index file names landings, catch.n")
  expect_identical(extra, expected)
  # An index file of fewer files fills the first slots of the order.
  writeLines(c("", "1", listed[1:2]), index)
  short <- readVPAStock(index = index)
  expect_identical(short@name, character(0))
  expect_identical(short@catch.n, expected@catch.n)
  expect_true(all(is.na(short@catch.wt)))

  faults <- list(
    list(label = "a file it names is missing", lines = c("t", "1", "landings.dat", "gone.dat"),
         message = "index file '.*index.txt', line 4: file '.*gone.dat' does not exist"),
    list(label = "no file names", lines = c("t", "1"),
         message = "index file '.*index.txt', line 3 \\(the end of the file\\): expected the names of the quantity files"))
  for (case in faults) {
    writeLines(case$lines, index)
    expect_error(readVPAStock(index = index), case$message, class = "martideInputError",
                 label = case$label)
  }
})

test_that("tuning files read into one index per fleet, each with its own years, ages, alpha and beta", {
  first <- matrix(c(1, 10, 20, 1, 11, 21, 1, 12, 22), 3)
  second <- matrix(c(250, 5, 6, 7, 260, NA, 8, 9), 4)
  lines <- c("Two surveys", "102",
             fleet_lines("Spring survey   ", c(2001, 2003), c(1, 2), 0.2, 0.3, first),
             "",
             fleet_lines("Autumn trawl", c(2005, 2006), c(0, 2), 0.75, 0.9, second))
  indices <- readVPAIndices(text_file(lines))
  expect_s4_class(indices, "MarIndices")
  expect_identical(names(indices), c("Spring survey", "Autumn trawl"))
  expected <- list(
    list(name = "Spring survey", index = ages_by_years(c(10, 20, 11, 21, 12, 22), c("1", "2"), c("2001", "2002", "2003")),
         effort = ages_by_years(c(1, 1, 1), "all", c("2001", "2002", "2003")),
         range = c(min = 1, max = 2, plusgroup = NA, minyear = 2001, maxyear = 2003, start = 0.2, end = 0.3)),
    list(name = "Autumn trawl", index = ages_by_years(c(5, 6, 7, NA, 8, 9), c("0", "1", "2"), c("2005", "2006")),
         effort = ages_by_years(c(250, 260), "all", c("2005", "2006")),
         range = c(min = 0, max = 2, plusgroup = NA, minyear = 2005, maxyear = 2006, start = 0.75, end = 0.9)))
  for (k in seq_along(expected)) {
    x <- indices[[k]]
    e <- expected[[k]]
    expect_s4_class(x, "MarIndex")
    expect_identical(x@name, e$name)
    expect_identical(x@index, e$index, label = paste(e$name, "index"))
    expect_identical(x@effort, e$effort, label = paste(e$name, "effort"))
    expect_identical(x@range, e$range, label = paste(e$name, "range"))
    expect_true(all(is.na(x@index.var)))
  }

  # Line 2 holds many things in files in circulation; fleets are read to
  # the end of the file whatever it says.
  one <- fleet_lines("Only fleet", c(2001, 2001), c(1, 1), 0, 1, matrix(c(1, 5), 2))
  cases <- list(
    list(label = "100 plus a wrong count", second = "105"),
    list(label = "a count without the 100", second = "1"),
    list(label = "a number with trailing text", second = "101   fleets follow"),
    list(label = "a number that is not whole", second = "100.0"))
  for (case in cases) {
    got <- readVPAIndices(text_file(c("t", case$second, one)))
    expect_identical(names(got), "Only fleet", label = case$label)
    expect_identical(as.vector(got[[1]]@index), 5, label = case$label)
  }
})

test_that("tuning files that do not match their fleet headers are refused, naming the line", {
  ok <- fleet_lines("Survey", c(2001, 2002), c(1, 2), 0.5, 0.6)
  cases <- list(
    list(label = "a second line of text", lines = c("t", "fleets", ok),
         message = "line 2: expected a number \\(often 100 plus the number of fleets\\), found \"fleets\""),
    list(label = "no fleet", lines = c("t", "101"),
         message = "line 3 \\(the end of the file\\): expected the name of the first fleet"),
    list(label = "a fleet cut short", lines = c("t", "101", ok[1:5]),
         message = "line 8 \\(the end of the file\\): expected the effort and ages 1 to 2 of year 2002, fleet \"Survey\", found nothing"),
    list(label = "a row without its last age", lines = c("t", "101", ok[1:5], "1 2"),
         message = "line 8: expected 3 values \\(the effort and ages 1 to 2 of year 2002, fleet \"Survey\"\\), found 2"),
    list(label = "an effort that is text", lines = c("t", "101", ok[1:5], "x 2 3"),
         message = "line 8: expected a number \\(the effort of year 2002, fleet \"Survey\"\\), found \"x\""),
    list(label = "three numbers for alpha and beta", lines = c("t", "101", ok[1:2], "1 1 0.5", ok[4:6]),
         message = "line 5: expected four numbers for fleet \"Survey\", the last two the fractions of the year when the survey starts and ends \\(alpha and beta\\), found \"1 1 0.5\""),
    list(label = "alpha and beta beyond the year", lines = c("t", "101", ok[1:2], "1 1 0 12", ok[4:6]),
         message = "line 5: expected alpha and beta of fleet \"Survey\", fractions of the year between 0 and 1, found 0 12"),
    list(label = "a fleet whose years run far beyond its rows",
         lines = c("t", "101", ok[1], "1 1e9", ok[3:6]),
         message = "line 9 \\(the end of the file\\): expected the effort and ages 1 to 2 of year 3, fleet \"Survey\", found nothing: the header gives 1000000000 rows"),
    list(label = "a fleet whose ages run far beyond its values",
         lines = c("t", "101", ok[1:3], "1 1e9", ok[5:6]),
         message = "line 7: expected 1000000001 values \\(the effort and ages 1 to 1000000000 of year 2001, fleet \"Survey\"\\), found 3"),
    list(label = "a second fleet misaligned by a missing row",
         lines = c("t", "102", ok[1:5], fleet_lines("Next", c(2001, 2001), c(1, 1))),
         message = "line 8: expected 3 values \\(the effort and ages 1 to 2 of year 2002, fleet \"Survey\"\\), found 1"))
  for (case in cases) {
    path <- text_file(case$lines)
    err <- expect_error(readVPAIndices(path), class = "martideInputError", label = case$label)
    expect_match(conditionMessage(err), paste0("^tuning file '", path, "', "), label = case$label)
    expect_match(conditionMessage(err), case$message, label = case$label)
  }
})

test_that("a stock written as a file set reads back identical", {
  stk <- io_stock()
  dir <- tempfile("vpa-write-")
  paths <- writeVPAStock(stk, dir)
  written <- c("catch.n", "landings", "stock.n", "stock.wt", "m", "mat",
               "harvest", "harvest.spwn", "m.spwn", "catch.wt")
  expect_setequal(names(paths), written)
  expect_true(all(file.exists(paths)))
  back <- readVPAStock(paths, fbar = c(1, 2), units = units(stk), name = stk@name)
  expect_identical(back, stk)
  # Through the index file: its eight slots, the name from its title.
  indexed <- readVPAStock(index = file.path(dir, "index.txt"), fbar = c(1, 2))
  expect_identical(indexed@name, "test stock")
  for (s in c("landings", "catch.n", "stock.wt", "m", "mat", "harvest.spwn", "m.spwn"))
    expect_identical(slot(indexed, s)@.Data, slot(stk, s)@.Data, label = s)
  expect_true(all(is.na(indexed@harvest)))
  # A total is written in layout 5, a slot at age in layout 1, NA as asked.
  expect_identical(readLines(paths[["landings"]]),
                   c("test stock landings", "1 1", "2001 2004", "0 0", "5", "12.5",
                     "NA", "-1", "0.14285714285714285"))
  expect_identical(readLines(paths[["catch.n"]])[1:5],
                   c("test stock catch.n", "1 2", "2001 2004", "0 3", "1"))
  expect_length(readLines(paths[["catch.n"]]), 5 + 4)
  expect_identical(readVPAFile(paths[["harvest"]])@.Data, stk@harvest@.Data)
  # The na token is read back with na.strings.
  other <- writeVPAStock(stk, tempfile("vpa-na-"), slots = c("landings", "catch.n"),
                         na = "-99", index = NULL)
  expect_identical(names(other), c("catch.n", "landings"))
  expect_identical(as.vector(readVPAFile(other[["landings"]], na.strings = "-99")),
                   as.vector(stk@landings))

  # The shipped file set survives the same round trip.
  bay <- system.file("extdata", "bay", package = "MarTide")
  shipped <- readVPAStock(index = file.path(bay, "index.txt"),
                          harvest = file.path(bay, "harvest.txt"),
                          stock.n = file.path(bay, "stock-n.txt"), fbar = c(2, 4))
  copy <- writeVPAStock(shipped, tempfile("vpa-bay-"))
  expect_identical(readVPAStock(copy, fbar = c(2, 4), name = shipped@name), shipped)
})

test_that("writeVPAStock() refuses what the file format cannot hold", {
  stk <- io_stock()
  three <- stk
  stock.n(three) <- MarQuant(array(1, c(4, 4, 1, 1, 1, 3)),
                             dimnames = dimnames(stk@stock.n)[1:5])
  sexes <- stk
  m(sexes) <- MarQuant(array(0.2, c(4, 4, 2)), dimnames = c(dimnames(stk@m)[1:2],
                                                           list(unit = c("F", "M"))))
  plus <- stk
  dimnames(plus@mat)$age <- c("0", "1", "2", "3+")
  cases <- list(
    list(label = "iterations", x = three, class = "martideShapeError",
         message = "slot \"stock.n\" has 3 iterations: the file format holds one iteration; write one with iter\\(x, i\\)"),
    list(label = "units", x = sexes, class = "martideShapeError",
         message = "slot \"m\" has 2 units: the file format holds one unit"),
    list(label = "an age that is a label", x = plus, class = "martideNamesError",
         message = "slot \"mat\" has ages .*: the file format holds ages that are whole numbers"),
    list(label = "not a stock", x = stk@m, class = "error",
         message = "'object' must be a \"MarStock\" object"))
  for (case in cases)
    expect_error(writeVPAStock(case$x, tempfile("vpa-bad-")), case$message,
                 class = case$class, label = case$label)
  expect_error(writeVPAStock(stk, tempfile(), slots = "canum"), "'slots' names quant slots")
  expect_error(writeVPAStock(stk, tempfile(), na = "not a number"), "'na' must be one token")
  # NA written as a number that a value is too could not be read back apart.
  expect_error(writeVPAStock(stk, tempfile(), na = "-1"),
               "'na' is \"-1\", and slot \"landings\" holds the value -1: the file could not tell them apart",
               class = "martideInputError")
  expect_error(writeVPAStock(stk, text_file("a file")),
               "cannot write to '.*file.txt': it is not a directory",
               class = "martideInputError")
})

test_that("indices written as a tuning file read back identical", {
  lines <- c("Two surveys", "102",
             fleet_lines("Spring survey", c(2001, 2003), c(1, 2), 0.2, 0.3,
                         matrix(c(1, 1 / 3, 20, 1, NA, -2, 1.5, pi, 1e-12), 3)),
             fleet_lines("Autumn trawl", c(2005, 2006), c(0, 2), 0.75, 0.9,
                         matrix(c(250, 5, 6, 7, 260, NaN, 8, 9), 4)))
  indices <- readVPAIndices(text_file(lines))
  path <- tempfile(fileext = ".txt")
  expect_identical(writeVPAIndices(indices, path, title = "Two surveys"), path)
  expect_identical(readVPAIndices(path), indices)
  expect_identical(readLines(path)[1:6],
                   c("Two surveys", "102", "Spring survey", "2001 2003", "1 1 0.2 0.3", "1 2"))
  # Indices built in R: the class comes back "MarIndex"; a missing name is
  # the list's, or the fleet's position.
  shape <- ages_by_years(matrix(1:6, 2), c("1", "2"), c("2010", "2011", "2012"))
  built <- list(MarIndexSurvey(shape, index = shape, name = character(0)),
                MarIndex(shape, index = shape * 2, effort = MarQuant(c(3, 4, 5), dimnames = list(year = 2010:2012))))
  built[[2]]@range[c("start", "end")] <- c(0.5, 0.5)
  writeVPAIndices(built, path)
  back <- readVPAIndices(path)
  expect_identical(names(back), c("fleet 1", "fleet 2"))
  expect_identical(back[[1]]@index, shape)
  expect_identical(back[[2]]@index, shape * 2)
  expect_identical(as.vector(back[[2]]@effort), c(3, 4, 5))
  expect_identical(unname(back[[2]]@range[c("start", "end")]), c(0.5, 0.5))
  expect_true(all(is.na(back[[1]]@range[c("start", "end")])))
  writeVPAIndices(MarIndices(spring = built[[1]]), path)
  expect_identical(names(readVPAIndices(path)), "spring")

  cases <- list(
    list(label = "an index of one value per year",
         x = list(MarIndex(MarQuant(1:3, dimnames = list(year = 2001:2003)), name = "biomass")),
         message = "index \"biomass\" has one value per year \\(age \"all\"\\): a tuning file holds indices at age"),
    list(label = "iterations",
         x = list(MarIndex(index = MarQuant(array(1, c(2, 3, 1, 1, 1, 2))), name = "sim")),
         message = "index \"sim\" has 2 iterations"),
    list(label = "no index", x = MarIndices(), message = "holds no index"),
    list(label = "not indices", x = list(shape), message = "every element is an index object"),
    list(label = "NA written as a number that a value is", x = indices, na = "-2",
         message = "'na' is \"-2\", and index \"Spring survey\" holds the value -2"),
    list(label = "NA written as NaN beside a NaN", x = indices, na = "NaN",
         message = "'na' is \"NaN\", and index \"Autumn trawl\" holds the value NaN"))
  for (case in cases)
    expect_error(writeVPAIndices(case$x, tempfile(), na = if (is.null(case$na)) "NA" else case$na),
                 case$message, label = case$label)
})
