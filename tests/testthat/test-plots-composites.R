test_that("a list of indices is drawn as a panel per fleet, its ages as lines over the years of all fleets", {
  ix <- mixed_indices()
  d <- drawn(plot(ix))
  # Three panels and the legend of ages.
  expect_equal(d$count("C_plot_new"), 4L)
  expect_equal(d$titles, c("Q1", "Q4", "acoustic"))
  # Every line runs over the years 2001-2006 and ages 1-4 and "all" are
  # the series of every panel: a fleet's absent ages and years are NA.
  expect_length(d$lines, 3L * 5L)
  q1_age1 <- d$lines[[1L]]
  expect_equal(q1_age1, c(1, 4, 7, 10, NA, NA))
  q4_age4 <- d$lines[[5L + 4L]]
  expect_equal(q4_age4, c(NA, NA, 103, 106, 109, 112))
  acoustic_all <- d$lines[[15L]]
  expect_equal(acoustic_all, c(NA, 1001:1004, NA))
})

test_that("an index is drawn as a panel for each age, titled with its name", {
  idx <- survey_fixture(1:3, 2001:2004, name = "spring survey")
  d <- drawn(plot(idx))
  expect_equal(d$titles, paste("age", 1:3))
  expect_equal(d$lines, list(c(1, 4, 7, 10), c(2, 5, 8, 11), c(3, 6, 9, 12)))
  expect_true("spring survey" %in% d$notes)
})

test_that("a stock-recruitment fit is drawn as recruits against SSB with its fit, and residuals by year", {
  years <- list(age = "all", year = 2001:2004)
  ssb <- MarQuant(matrix(c(300, 100, 400, 200), 1), dimnames = years, units = "t")
  fit <- MarSR(ssb = ssb, rec = MarQuant(matrix(c(9, 4, 13, 6), 1), dimnames = years),
               rechat = MarQuant(ssb * 0.03),
               residuals = MarQuant(matrix(c(0, 0.3, 0.1, -0.2), 1), dimnames = years))
  d <- drawn(plot(fit))
  expect_equal(d$points[[1L]]$x, c(300, 100, 400, 200))
  expect_equal(d$points[[1L]]$y, c(9, 4, 13, 6))
  # The fitted line runs through the SSB in order.
  expect_equal(d$lines[[1L]], c(3, 6, 9, 12))
  expect_equal(d$points[[2L]]$y, c(0, 0.3, 0.1, -0.2))
  expect_equal(d$refs[[1L]]$h, 0)
})

test_that("a catch and a fleet are drawn as their totals, summed from numbers and weights where unset", {
  n <- MarQuant(matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003))
  wt <- MarQuant(n * 0 + 2)
  caught <- MarCatch(n, catch.n = n, catch.wt = wt, landings.n = n, landings.wt = wt,
                     landings = MarQuant(matrix(c(5, 6, 7), 1),
                                         dimnames = list(age = "all", year = 2001:2003)),
                     name = "trawl")
  d <- drawn(plot(caught))
  expect_equal(d$titles, c("Catch", "Landings", "Discards"))
  expect_equal(d$lines[[1L]], c(6, 14, 22))
  expect_equal(d$lines[[2L]], c(5, 6, 7))
  expect_true(all(is.na(d$lines[[3L]])))
  effort <- MarQuant(matrix(c(10, 20, 30), 1), dimnames = list(age = "all", year = 2001:2003))
  fleet <- MarFleet(effort, effort = effort, catches = list(trawl = caught))
  d <- drawn(plot(fleet, h = list(effort = 15)))
  expect_equal(d$titles, c("Effort", "Catch: trawl"))
  expect_equal(d$lines, list(c(10, 20, 30), c(6, 14, 22)))
  expect_equal(d$refs[[1L]]$h, 15)
})

test_that("plots of indices refuse lists they cannot label and arguments they do not take", {
  same <- MarIndices(survey_fixture(1:2, 2001:2002, name = "a"),
                     survey_fixture(1:2, 2001:2002, name = "a"))
  cases <- list(
    list(label = "two indices of one name", code = quote(plot(same)),
         class = "martideNamesError", pattern = '"a" names more than one'),
    list(label = "an empty list", code = quote(plot(MarIndices())),
         class = "martideInputError", pattern = "empty"),
    list(label = "a y", code = quote(plot(same[[1L]], 1)),
         class = "martideInputError", pattern = "takes no 'y'"),
    list(label = "a reference line of no panel",
         code = quote(plot(mixed_indices(), h = list(Q9 = 1))),
         class = "martideNamesError", pattern = "names no panel"))
  for (case in cases) {
    err <- tryCatch(drawn(eval(case$code)), error = identity)
    expect_s3_class(err, case$class)
    expect_match(conditionMessage(err), case$pattern, label = case$label)
  }
})
