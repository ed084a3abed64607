# File sets: quantity files named by slot or by an index file, read into
# one stock.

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

test_that("file sets read over years of any number of digits", {
  # Years of different widths sort wrongly as text ("995" after "1005").
  spans <- list(c(1, 10), c(90, 110), c(995, 1005), c(-3, 3))
  for (span in spans) {
    mid <- floor(mean(span))
    paths <- file_set(list(
      catch.n = list(table_rows(matrix(seq_len(3 * (mid - span[1] + 1)), 3)), years = c(span[1], mid)),
      stock.wt = list("0.2 0.4 0.6", years = c(mid, span[2]), layout = 2)))
    label <- paste("years", span[1], "to", span[2])
    stk <- readVPAStock(paths)
    years <- as.character(seq(span[1], span[2]))
    expect_identical(dimnames(stk@catch.n)$year, years, label = label)
    expect_identical(unname(stk@range[c("minyear", "maxyear")]), as.double(span), label = label)
    expect_identical(as.vector(stk@catch.n[, as.character(span[1])]), c(1, 2, 3), label = label)
    expect_true(all(is.na(stk@catch.n[, as.character(span[2])])), label = label)
    expect_identical(as.vector(stk@stock.wt[, as.character(span[2])]), c(0.2, 0.4, 0.6),
                     label = label)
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
    list(label = "files whose years leave a gap of one year",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]],
                                   landings = text_file(quantity_lines(c("10", "11"), years = c(2004, 2005), layout = 5)))),
         message = "the files leave years 2003 to 2003 without a value"),
    list(label = "a plus group that is a function",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], plusgroup = identity)),
         message = "'plusgroup' must be TRUE \\(the last age\\), FALSE or an age, not an object of class \"function\""),
    list(label = "a plus group of two ages",
         call = quote(readVPAStock(catch.n = paths[["catch.n"]], plusgroup = c(2, 3))),
         message = "'plusgroup' must be TRUE"),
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
  no_landings <- readVPAStock(catch.n = paths[["canum"]],
                              catch.wt = paths[["weca"]], stock.wt = paths[["west"]],
                              m = paths[["natmor"]], mat = paths[["matprop"]],
                              harvest.spwn = paths[["fprop"]], m.spwn = paths[["mprop"]],
                              name = "Demo stock")
  no_weights <- expected
  no_weights@catch.wt[] <- NA
  with_harvest <- expected
  with_harvest@harvest <- readVPAFile(paths[["fishing"]])
  cases <- list(
    list(label = "with a number on line 2", lines = c("Demo stock  ", "1", listed),
         expected = expected),
    list(label = "without the number", lines = c("Demo stock", listed), expected = expected),
    list(label = "with trailing spaces and blank lines at the end",
         lines = c("Demo stock", "1", paste0(listed, "  "), "", "  "), expected = expected),
    list(label = "with line ends of carriage returns",
         lines = paste0(c("Demo stock", "1", listed), "\r"), expected = expected),
    list(label = "with absolute paths", lines = c("Demo stock", "1", file.path(dir, listed)),
         expected = expected),
    list(label = "with a placeholder for landings", lines = c("Demo stock", "1", "-", listed[-1]),
         expected = no_landings),
    list(label = "with NA for landings", lines = c("Demo stock", "1", " NA ", listed[-1]),
         expected = no_landings),
    list(label = "with a placeholder between files",
         lines = c("Demo stock", "1", listed[1:2], "-", listed[4:8]), expected = no_weights),
    list(label = "with a slot outside the order named after the eighth",
         lines = c("Demo stock", "1", listed, "harvest = fishing.dat"), expected = with_harvest))
  for (case in cases) {
    writeLines(case$lines, index)
    expect_identical(readVPAStock(index = index), case$expected, label = case$label)
  }
  writeLines(c("Demo stock", "1", listed), index)
  # A file named by slot takes the index file's place; the name too.
  both <- readVPAStock(index = index, harvest = paths[["fishing"]],
                       m = paths[["fishing"]], name = "other")
  expect_identical(both@name, "other")
  expect_true(all(both@harvest == 0.3))
  expect_true(all(both@m == 0.3))
  expect_identical(both@catch.n, expected@catch.n)
  # Other files past the eighth are not read, and the warning names them.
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
  # A Latin-1 title is refused only where it would become the name.
  writeLines(c("Stock \xe9", "1", listed), index)
  expect_identical(readVPAStock(index = index, name = "Demo stock"), expected)

  faults <- list(
    list(label = "a file it names is missing", lines = c("t", "1", "landings.dat", "gone.dat"),
         message = "index file '.*index.txt', line 4: file '.*gone.dat' does not exist"),
    list(label = "no file names", lines = c("t", "1"),
         message = "index file '.*index.txt', line 3 \\(the end of the file\\): expected the names of the quantity files"),
    list(label = "a blank line for a slot without a file", lines = c("t", "1", "", listed[-1]),
         message = "index file '.*index.txt', line 3: a blank line, where the index names landings: write \"-\""),
    list(label = "a blank line between files", lines = c("t", "1", listed[1:3], "", listed[4:8]),
         message = "line 6: a blank line, where the index names stock.wt"),
    list(label = "a file name in Latin-1", lines = c("t", "1", "landings.dat", "can\xfam.dat"),
         message = "line 4: the file name \"can\\\\xfam.dat\" holds bytes that are not UTF-8"),
    list(label = "a title in Latin-1", lines = c("Stock \xe9", "1", listed),
         message = "line 1: the title \"Stock \\\\xe9\" holds bytes that are not UTF-8"),
    list(label = "a slot named twice past the eighth",
         lines = c("t", "1", listed, "harvest = fishing.dat", "harvest = canum.dat"),
         message = "line 12: slot \"harvest\" is named a second time"))
  for (case in faults) {
    writeLines(case$lines, index)
    expect_error(readVPAStock(index = index), case$message, class = "martideInputError",
                 label = case$label)
  }
})
