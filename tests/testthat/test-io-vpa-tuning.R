# Tuning files read into indices.

test_that("tuning files read into one index per fleet: catch and effort as read, the index their ratio", {
  first <- matrix(c(1, 10, 20, 1, 11, 21, 1, 12, 22), 3)
  second <- matrix(c(250, 5, 6, 0, 260, -1, 8, 9), 4)
  lines <- c("Two surveys", "102",
             fleet_lines("Spring survey   ", c(2001, 2003), c(1, 2), 0.2, 0.3, first),
             "",
             fleet_lines("Autumn trawl", c(2005, 2006), c(0, 2), 0.75, 0.9, second))
  path <- text_file(lines)
  indices <- readVPAIndices(path)
  # Built by the constructors, as a user would build them.
  fleet <- function(name, catch, effort, ages, years, range) {
    catch <- ages_by_years(catch, ages, years)
    effort <- ages_by_years(effort, "all", years)
    index <- MarQuant(catch / rep(as.vector(effort), each = length(ages)))
    MarIndex(catch, index = index, catch = catch, effort = effort, name = name,
             range = range)
  }
  expected <- MarIndices(list(
    "Spring survey" = fleet("Spring survey", c(10, 20, 11, 21, 12, 22), c(1, 1, 1),
                            c("1", "2"), c("2001", "2002", "2003"),
                            c(min = 1, max = 2, plusgroup = NA, minyear = 2001,
                              maxyear = 2003, start = 0.2, end = 0.3)),
    "Autumn trawl" = fleet("Autumn trawl", c(5, 6, 0, NA, 8, 9), c(250, 260),
                           c("0", "1", "2"), c("2005", "2006"),
                           c(min = 0, max = 2, plusgroup = NA, minyear = 2005,
                             maxyear = 2006, start = 0.75, end = 0.9))))
  expect_identical(indices, expected)
  expect_true(validObject(indices[[2]]))
  expect_identical(as.vector(indices[[2]]@index),
                   c(5 / 250, 6 / 250, 0, NA, 8 / 260, 9 / 260))
  expect_true(all(is.na(indices[[2]]@index.var)))
  # -1 marks a missing value in tuning files; kept when asked.
  kept <- readVPAIndices(path, negative = "keep")[[2]]
  expect_identical(as.vector(kept@catch), c(5, 6, 0, -1, 8, 9))
  expect_identical(as.vector(kept@index)[4], -1 / 260)
  # Negative effort is missing too, and so is the index of its year.
  neg <- readVPAIndices(text_file(c("t", "101", fleet_lines("F", c(2001, 2002), c(1, 1), 0, 1,
                                                            matrix(c(-1, 4, 2, 6), 2)))))[[1]]
  expect_identical(as.vector(neg@effort), c(NA, 2))
  expect_identical(as.vector(neg@index), c(NA, 3))
  expect_identical(as.vector(neg@catch), c(4, 6))
  # A name in UTF-8 is kept as it is written.
  named <- readVPAIndices(text_file(c("t", "101", fleet_lines("B\u00e4y survey", c(2001, 2001), c(1, 1)))))
  expect_identical(names(named), "B\u00e4y survey")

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
    list(label = "alpha after beta", lines = c("t", "101", ok[1:2], "1 1 0.75 0.5", ok[4:6]),
         message = "line 5: alpha 0.75 is after beta 0.5 for fleet \"Survey\""),
    list(label = "a negative alpha", lines = c("t", "101", ok[1:2], "1 1 -1 0.5", ok[4:6]),
         message = "line 5: expected alpha and beta of fleet \"Survey\", fractions of the year between 0 and 1, found -1 0.5"),
    list(label = "a row with a number past its last age", lines = c("t", "101", ok[1:5], "1 2 3 4"),
         message = "line 8: expected 3 values \\(the effort and ages 1 to 2 of year 2002, fleet \"Survey\"\\), found more: \"4\" follows them"),
    list(label = "a row more than the fleet's years",
         lines = c("t", "102", ok, "1 2 3", fleet_lines("Next", c(2001, 2001), c(1, 1))),
         message = "line 9: expected the name of the fleet after fleet \"Survey\", found a row of 3 values or more: fleet \"Survey\" gives years 2001 to 2002, and this row is one more"),
    list(label = "a row more than the last fleet's years", lines = c("t", "101", ok, "1 2 3"),
         message = "line 9: expected the name of the fleet after fleet \"Survey\", found a row of 3 values"),
    list(label = "a fleet name in Latin-1", lines = c("t", "101", "Fl\xe9et", ok[-1]),
         message = "line 3: the fleet name \"Fl\\\\xe9et\" holds bytes that are not UTF-8"),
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
