# Setting up a simulation: window() on every composite that holds years,
# its bound on the years it adds, and expandIters() of chosen slots, on
# composites and in place on working stocks.

# An index-like composite of class `class` over 3 ages and 2001 to 2004,
# every quant slot holding distinct numbers.
setup_composite <- function(class) {
  dn <- list(age = 1:3, year = 2001:2004)
  shape <- MarQuant(matrix(0, 3, 4), dimnames = dn)
  x <- do.call(class, list(shape, name = paste("a", class)))
  for (s in MarTide:::.quantSlots[[class]]) {
    q <- slot(x, s)
    slot(x, s) <- MarQuant(array(seq_along(q) + nchar(s) + 0.5, dim(q)),
                           dimnames = dimnames(q), units = "kg")
  }
  x
}

test_that("window() extends and cuts the years of catches, indices and index lists as of stocks", {
  classes <- c("MarCatch", "MarIndex", "MarIndexCom", "MarIndexSurvey",
               "MarIndexAcoustic")
  windows <- list(list(label = "extended", start = NULL, end = 2007, years = 2001:2007),
                  list(label = "cut and extended", start = 2003, end = 2005,
                       years = 2003:2005),
                  list(label = "extended at the start", start = 1999, end = NULL,
                       years = 1999:2004))
  for (class in classes) for (w in windows) {
    label <- paste(class, w$label)
    x <- setup_composite(class)
    out <- window(x, start = w$start, end = w$end)
    expect_s4_class(out, class)
    expect_true(validObject(out), label = label)
    expect_identical(unname(out@range[c("minyear", "maxyear")]),
                     as.numeric(range(w$years)), label = label)
    kept <- intersect(as.character(w$years), as.character(2001:2004))
    added <- setdiff(as.character(w$years), kept)
    for (s in MarTide:::.quantSlots[[class]]) {
      q <- slot(out, s)
      expect_identical(dimnames(q)$year, as.character(w$years), label = paste(label, s))
      expect_identical(dimnames(q)[-2], dimnames(slot(x, s))[-2], label = paste(label, s))
      expect_identical(units(q), "kg", label = paste(label, s))
      expect_identical(q[, kept], slot(x, s)[, kept], label = paste(label, s))
      if (length(added)) expect_true(all(is.na(q[, added])), label = paste(label, s))
    }
  }
  indices <- MarIndices(setup_composite("MarIndexSurvey"), setup_composite("MarIndex"))
  out <- window(indices, end = 2006)
  expect_s4_class(out, "MarIndices")
  expect_true(validObject(out))
  for (k in 1:2) {
    expect_identical(out[[k]], window(indices[[k]], end = 2006), label = paste("index", k))
    expect_identical(out[[k]]@name, indices[[k]]@name, label = paste("index", k))
  }
})

test_that("window() refuses years that are not finite whole years and spans past its bound unless asked", {
  stk <- working_fixture()
  idx <- setup_composite("MarIndexSurvey")
  refused <- list(
    list(label = "a typo year", run = function() window(stk, end = 20040),
         error = "would add 18,036 years of NA.*extend = 18036"),
    list(label = "a typo year at the start", run = function() window(idx, start = 201),
         error = "would add 1,800 years of NA"),
    list(label = "a quant array", run = function() window(stk@stock.n, end = 3005),
         error = "would add 1,001 years"),
    list(label = "an infinite end", run = function() window(stk, end = Inf),
         error = "end is one whole year, not Inf"),
    list(label = "an infinite start", run = function() window(idx, start = -Inf),
         error = "start is one whole year, not -Inf"),
    list(label = "NaN", run = function() window(stk, end = NaN),
         error = "end is one whole year, not NaN"),
    list(label = "past the native years", run = function() window(stk, end = 3e9, extend = Inf),
         error = "outside the years a quant array can hold"),
    list(label = "a year as text", run = function() window(stk, end = "2010"),
         error = "end is one whole year, not 2010"),
    list(label = "a function", run = function() window(stk, end = identity),
         error = "not an object of type \"closure\""),
    list(label = "a negative bound", run = function() window(stk, end = 2010, extend = -1),
         error = "extend is the most years"))
  for (case in refused)
    expect_error(case$run(), case$error, class = "martideInputError", label = case$label)
  asked <- list(
    list(label = "a long span asked for", x = stk, end = 20040, extend = Inf, years = 20040 - 2000),
    list(label = "exactly the bound", x = stk@stock.n, end = 3004, extend = 1000, years = 1004),
    list(label = "a cut, past any bound", x = idx, end = 2002, extend = 0, years = 2))
  for (case in asked) {
    out <- window(case$x, end = case$end, extend = case$extend)
    n <- if (is(out, "MarQuant")) out else slot(out, MarTide:::.quantSlots[[class(out)]][[1L]])
    expect_identical(dim(n)[[2L]], as.integer(case$years), label = case$label)
  }
})

test_that("expandIters() widens the slots named, with the iteration names of the others, and checks n", {
  named <- working_fixture()
  named@harvest <- MarQuant(array(1:36 / 100, c(3, 4, 1, 1, 1, 3)),
                            dimnames = c(dimnames(named@m), list(iter = c("a", "b", "c"))))
  cases <- list(
    list(label = "a stock, two slots", x = working_fixture(), n = 4L,
         slots = c("stock.n", "catch"), names = as.character(1:4)),
    list(label = "a stock whose harvest names its iterations", x = named, n = 3L,
         slots = c("stock.n", "m"), names = c("a", "b", "c")),
    list(label = "a survey's index", x = setup_composite("MarIndexSurvey"), n = 2L,
         slots = "index", names = c("1", "2")),
    list(label = "a slot named twice", x = working_fixture(), n = 2L,
         slots = c("mat", "mat"), names = c("1", "2")))
  for (case in cases) {
    out <- expandIters(case$x, case$n, slots = case$slots)
    expect_true(validObject(out), label = case$label)
    for (s in MarTide:::.quantSlots[[class(out)]]) {
      before <- slot(case$x, s)
      after <- slot(out, s)
      if (s %in% case$slots) {
        expect_identical(dimnames(after)$iter, case$names, label = paste(case$label, s))
        expect_identical(units(after), units(before), label = paste(case$label, s))
        for (i in seq_len(case$n))
          expect_identical(as.vector(after[, , , , , i]), as.vector(before),
                           label = paste(case$label, s, i))
      } else {
        expect_identical(after, before, label = paste(case$label, s))
      }
    }
  }
  stk <- working_fixture(2L)
  refused <- list(
    list(label = "an unknown slot", run = function() expandIters(stk, 2, slots = "stock.m"),
         error = "has no quant slot \"stock.m\"", class = "martideInputError"),
    list(label = "a count that does not fit", run = function() expandIters(stk, 3, slots = "stock.n"),
         error = "neither 1 nor 3", class = "martideShapeError"),
    list(label = "slots of a quant array", run = function() expandIters(stk@m, 2, slots = "m"),
         error = "widened whole", class = "martideInputError"),
    list(label = "slots not named by text", run = function() expandIters(stk, 2, slots = 1),
         error = "slots names quant slots", class = "martideInputError"),
    list(label = "n past the integers", run = function() expandIters(stk, 1e300),
         error = "n \\(1e\\+300\\) is more iterations than a quant array holds",
         class = "martideInputError"),
    list(label = "an infinite n", run = function() expandIters(stk, Inf),
         error = "one whole number of iterations, 1 or more, not Inf", class = "martideInputError"),
    list(label = "a fraction", run = function() expandIters(stk, 2.5),
         error = "not 2.5", class = "martideInputError"),
    list(label = "an object of another class", run = function() expandIters(new("MarSR"), 2),
         error = "not \"MarSR\"", class = "martideInputError"),
    list(label = "a list", run = function() expandIters(list(stk@m), 2),
         error = "not an object of type \"list\"", class = "martideInputError"))
  for (case in refused)
    expect_error(case$run(), case$error, class = case$class, label = case$label)
})

test_that("expandIters() widens a working stock's slots in place, and no later write copies them", {
  stk <- window(working_fixture(), end = 2006)
  original <- stk
  named <- working_fixture()
  named@harvest <- MarQuant(array(1:36 / 100, c(3, 4, 1, 1, 1, 3)),
                            dimnames = c(dimnames(named@m), list(iter = c("a", "b", "c"))))
  cases <- list(
    list(label = "a stock of one iteration", x = stk, n = 5L, slots = c("stock.n", "harvest"),
         names = as.character(1:5)),
    list(label = "slots beside one that names its iterations", x = named, n = 3L,
         slots = c("stock.n", "catch.n"), names = c("a", "b", "c")),
    list(label = "every slot", x = working_fixture(), n = 2L, slots = NULL,
         names = c("1", "2")))
  for (case in cases) {
    ws <- workingStock(case$x)
    expect_identical(withVisible(expandIters(ws, case$n, slots = case$slots))$visible, FALSE,
                     label = case$label)
    widened <- if (is.null(case$slots)) MarTide:::.quantSlots$MarStock else case$slots
    for (s in MarTide:::.quantSlots$MarStock) {
      years <- dimnames(slot(case$x, s))$year
      got <- readYears(ws, s, years)
      if (s %in% widened || nIter(slot(case$x, s)) == case$n) {
        expect_identical(dimnames(got)$iter, case$names, label = paste(case$label, s))
      } else {
        expect_identical(got, slot(case$x, s), label = paste(case$label, s))
      }
      if (s %in% widened && nIter(slot(case$x, s)) == 1L) {
        expect_identical(as.vector(got[, , , , , case$n]), as.vector(slot(case$x, s)),
                         label = paste(case$label, s))
        at <- working_address(ws, s)
        writeYears(ws, s, years[[1L]], rep(7, dim(got)[[1L]] * case$n))
        expect_identical(working_address(ws, s), at, label = paste(case$label, s, "in place"))
      }
    }
    out <- as(ws, "MarStock")
    expect_true(validObject(out), label = case$label)
  }
  expect_identical(stk, original)
  # A working survey index, as an observation model keeps it.
  survey <- setup_composite("MarIndexSurvey")
  wi <- workingStock(survey)
  expandIters(wi, 3L, slots = "index")
  at <- working_address(wi, "index")
  writeYears(wi, "index", 2002, rep(5, 9))
  expect_identical(working_address(wi, "index"), at)
  out <- as(wi, "MarIndexSurvey")
  expect_true(validObject(out))
  expect_identical(dimnames(out@index)$iter, c("1", "2", "3"))
  expect_identical(as.vector(out@index[, "2001", , , , 3]), as.vector(survey@index[, "2001"]))
  expect_identical(as.vector(out@index[, "2002"]), rep(5, 9))
  expect_identical(out@catch.n, survey@catch.n)
  ws <- workingStock(working_fixture(2L))
  expect_error(expandIters(ws, 3, slots = "m"), "holds 2 iterations: widen its slots to 2, not 3",
               class = "martideShapeError")
  expect_error(expandIters(ws, 2, slots = "mass"), "working stock has no quant slot \"mass\"",
               class = "martideInputError")
  releaseStock(ws)
  expect_error(expandIters(ws, 2), "released", class = "martideInputError")
})

test_that("fbarAges<- names the ages as given when they are not whole", {
  stk <- working_fixture()
  cases <- list(list(label = "nearly whole", value = c(2.0000000001, 3), shown = "2.0000000001, 3"),
                list(label = "infinite", value = c(1, Inf), shown = "1, Inf"),
                list(label = "a half", value = c(NA, 2.5), shown = "NA, 2.5"))
  for (case in cases) {
    x <- stk
    expect_error(fbarAges(x) <- case$value, paste0("whole ages \\(or NA\\), not ", case$shown),
                 class = "martideInputError", label = case$label)
    expect_identical(x, stk, label = case$label)
  }
})

test_that("workingStock(check = FALSE) skips only the check of the whole object", {
  stk <- working_fixture(2L)
  same <- workingStock(stk, check = FALSE)
  checked <- workingStock(stk)
  for (s in c("stock.n", "m", "harvest"))
    expect_identical(readYears(same, s, 2001:2004), readYears(checked, s, 2001:2004), label = s)
  # A stock whose slots disagree: refused by the check; without it, the
  # reads and writes still refuse what does not fit the slot they touch.
  broken <- stk
  slot(broken, "m", check = FALSE) <- window(stk@m, end = 2003)
  expect_error(workingStock(broken), "year", class = "martideInputError")
  ws <- workingStock(broken, check = FALSE)
  expect_error(readYears(ws, "m", 2004), "outside the years of \"m\"", class = "martideShapeError")
  expect_error(writeYears(ws, "m", 2004, 0.3), "outside the years of \"m\"",
               class = "martideShapeError")
})
