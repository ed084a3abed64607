# Tuning files read into indices.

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
