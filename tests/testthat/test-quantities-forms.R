# The call forms of the quantities (with and without years and iterations,
# on stocks and on working stocks) against the arithmetic of whole arrays,
# and what they refuse.

quantity_fixtures <- list(
  list(label = "one iteration", x = distinct_stock()),
  list(label = "iterations in numbers and harvest, one in the biology",
       x = distinct_stock(iters = 3L)),
  list(label = "every slot with its iterations",
       x = distinct_stock(iters = 2L, wide = c("stock.n", "stock.wt", "mat", "harvest",
                                               "m", "harvest.spwn", "m.spwn", "catch"))),
  list(label = "numbers of one iteration, harvest of several",
       x = distinct_stock(iters = 2L, wide = "harvest")),
  list(label = "two units and three seasons", x = distinct_stock(cells = c(2, 3, 1), iters = 2L)),
  list(label = "two areas and two seasons", x = distinct_stock(cells = c(1, 2, 2))),
  list(label = "weights and maturity that start an age before the numbers",
       x = distinct_stock(ages = list(stock.wt = 0:3, mat = 0:4, harvest = 1:4))),
  list(label = "no mortality before spawning",
       x = distinct_stock(iters = 2L, fractions = c(0, 0))),
  # Summed in double, 1e16 + 1 is 1e16 again and the year's total 0.
  list(label = "a sum that needs long double",
       x = local({
         s <- distinct_stock()
         s@stock.n[] <- c(1e16, 1, -1e16)
         s@stock.wt[] <- 1
         s@harvest[] <- c(1e16, 1, -1e16)
         s@range[c("fbar.min", "fbar.max")] <- c(1, 3)
         s
       })),
  list(label = "NA in the numbers and an integer weight",
       x = local({
         s <- distinct_stock(iters = 2L)
         s@stock.n[2, "2002", , , , 1] <- NA
         s@stock.wt <- cell_quant(1:9, units = "kg")
         s
       })))

quantity_forms <- list(
  list(label = "all years", years = NULL, iters = NULL),
  list(label = "every year named", years = 2001:2003, iters = NULL),
  list(label = "one year", years = 2002, iters = NULL),
  list(label = "years as names", years = c("2002", "2003"), iters = NULL),
  list(label = "an iteration", years = NULL, iters = 2L),
  list(label = "a year of two iterations", years = 2003, iters = c(1L, 2L)))

test_that("every call form of ssb, tsb, fbar, recruitment and catch is the arithmetic of whole arrays", {
  for (fixture in quantity_fixtures) for (what in c("ssb", "tsb", "fbar", "recruitment", "catch")) {
    stk <- fixture$x
    whole <- arithmetic_quantity(stk, what)
    for (form in quantity_forms) {
      label <- paste(fixture$label, what, form$label, sep = ": ")
      several <- length(dim(whole)) == 6L
      if (!several && !is.null(form$iters) && max(form$iters) > 1L) next
      iters <- if (!is.null(form$iters) && several) dimnames(whole)$iter[form$iters]
      expected <- select_cells(whole, form$years, iters)
      f <- get(what)
      expect_identical(f(stk, years = form$years, iters = form$iters), expected,
                       label = paste(label, "of a stock"))
      expect_identical(f(workingStock(stk), years = form$years, iters = form$iters),
                       expected, label = paste(label, "of a working stock"))
    }
  }
})

test_that("a population's ssb, tsb and recruitment come from the same sums in every call form", {
  stk <- distinct_stock(iters = 2L, ages = list(mat = 0:3))
  biol <- MarBiol(stk@stock.n, n = stk@stock.n, wt = stk@stock.wt, fec = stk@mat,
                  m = stk@m, spwn = stk@m.spwn)
  # The same population as a stock without fishing before spawning.
  as_stock <- stk
  as_stock@harvest.spwn[] <- 0
  for (what in c("ssb", "tsb", "recruitment")) for (form in quantity_forms) {
    f <- get(what)
    expected <- f(as_stock, years = form$years, iters = form$iters)
    expect_identical(f(biol, years = form$years, iters = form$iters), expected,
                     label = paste(what, form$label))
    expect_identical(f(workingStock(biol), years = form$years, iters = form$iters),
                     expected, label = paste(what, form$label, "of a working population"))
  }
})

test_that("ssb computes without harvest or natural mortality none of which comes before spawning", {
  stk <- distinct_stock(iters = 2L, fractions = c(0, 0))
  expected <- ssb(stk)
  unset <- stk
  unset@harvest[] <- NA
  unset@m[] <- NA
  cases <- list(
    list(label = "whole years", run = function(x) ssb(x)),
    list(label = "one year", run = function(x) ssb(x, years = 2002)),
    list(label = "a working stock", run = function(x) ssb(workingStock(x), iters = 2)))
  for (case in cases) {
    expect_identical(case$run(unset), case$run(stk), label = case$label)
  }
  # With some of it before spawning, the unset harvest is still refused.
  unset@harvest.spwn[] <- 0.5
  expect_error(ssb(unset, years = 2002), "slot \"harvest\" holds only NA",
               class = "MarTideUnsetSlot")
})

test_that("the quantities refuse slots paired by position whose names differ, and years that are not years", {
  # Iterations (or units) in another order in one slot: position by
  # position, a would meet b.
  dn <- list(age = 1:2, year = 2001:2002, unit = "unique", season = "all", area = "unique")
  q <- function(v, iters) MarQuant(array(v, c(2, 2, 1, 1, 1, 2)), dimnames = c(dn, list(iter = iters)))
  crossed <- MarStock(q(0, c("a", "b")), stock.n = q(rep(c(1, 100), each = 4), c("a", "b")),
                      stock.wt = q(rep(c(1, 2), each = 4), c("b", "a")))
  by_sex <- distinct_stock(cells = c(2, 1, 1))
  swapped <- by_sex@stock.wt
  dimnames(swapped)$unit <- c("u2", "u1")
  by_sex@stock.wt <- swapped
  plusgroup <- distinct_stock()
  # Age "3+" is not age "3" of the numbers, though the library reads both as 3.
  plus <- plusgroup@stock.wt
  dimnames(plus)$age <- c("1", "2", "3+")
  slots <- lapply(stats::setNames(nm = MarTide:::.quantSlots$MarStock),
                  function(s) slot(plusgroup, s))
  slots$stock.wt <- plus
  plusgroup <- unchecked_object("MarStock", c(slots, list(range = plusgroup@range)))
  stk <- distinct_stock()
  ws <- workingStock(stk)
  cases <- list(
    list(label = "iterations in another order, one year", run = function() tsb(crossed, years = 2001),
         error = "iterations of \"stock.wt\" \\(b, a\\) are not those of \"stock.n\" \\(a, b\\)",
         class = "martideNamesError"),
    list(label = "iterations in another order, a working stock", run = function() tsb(workingStock(crossed)),
         error = "iterations of \"stock.wt\"", class = "martideNamesError"),
    list(label = "units in another order", run = function() tsb(by_sex, years = 2002),
         error = "unit names of \"stock.wt\" \\(u2, u1\\) are not those of \"stock.n\"",
         class = "martideNamesError"),
    list(label = "a plus group named otherwise", run = function() tsb(plusgroup),
         error = "ages of \"stock.wt\" \\(1, 2, 3\\+\\) do not hold those of \"stock.n\"",
         class = "martideNamesError"),
    list(label = "a year that is not a whole number", run = function() ssb(stk, years = 2002 + 1e-12),
         error = "2002.000000000000[0-9]* is not a whole number", class = "martideInputError"),
    list(label = "a year with a fraction, fbar of a working stock", run = function() fbar(ws, years = 2002.5),
         error = "^fbar\\(\\): .*2002.5 is not a whole number", class = "martideInputError"),
    list(label = "a year as a factor", run = function() fbar(ws, years = factor(2002)),
         error = "^fbar\\(\\): years are given as numbers or names, without NA: not a \"factor\"",
         class = "martideInputError"),
    list(label = "a year name with a blank", run = function() ssb(stk, years = " 2002"),
         error = "^ssb\\(\\): year \" 2002\" names no year of \"stock.n\" .*give \"2002\"",
         class = "martideNamesError"),
    list(label = "a year the stock lacks", run = function() recruitment(stk, years = 2010),
         error = "year 2010 lies outside the years of \"stock.n\" \\(2001-2003\\): extend the stock with window\\(\\), or ask",
         class = "martideShapeError"),
    list(label = "an iteration a stock of one lacks", run = function() catch(stk, iters = 0),
         error = "^catch\\(\\): iteration 0 lies outside the iterations of \"catch\", which holds one",
         class = "martideShapeError"),
    list(label = "iterations given a function", run = function() tsb(stk, iters = identity),
         error = "^tsb\\(\\): iterations are given as positions or names", class = "martideInputError"),
    list(label = "years given a function", run = function() recruitment(ws, years = identity),
         error = "not values of type \"closure\"", class = "martideInputError"))
  for (case in cases) {
    err <- expect_error(case$run(), case$error, class = case$class, label = case$label)
    expect_false(grepl("working stock|readYears", conditionMessage(err)) &&
                   !grepl("working stock", case$label), label = case$label)
  }
})

test_that("the native sums refuse what they cannot read and balance R's protection stack", {
  stk <- distinct_stock(iters = 2L)
  roles <- c("stock.n", "stock.wt", "mat", "harvest", "harvest.spwn", "m", "m.spwn")
  short <- unchecked_object("MarStock", list(stock.n = stk@stock.n, stock.wt = stk@stock.wt[1:2, ],
                                             mat = stk@mat, harvest = stk@harvest,
                                             harvest.spwn = stk@harvest.spwn, m = stk@m,
                                             m.spwn = stk@m.spwn))
  for (dll in test_dlls()) {
    refused <- list(
      list(label = "weights of fewer ages than the numbers", entry = "stockYearSums",
           args = list(short, roles, 2002L, NULL), error = "does not hold the ages"),
      list(label = "an iteration past the last", entry = "stockYearSums",
           args = list(stk, roles, 2002L, 3L), error = "iteration position is out of range"),
      list(label = "ages past the last", entry = "quantYearAges",
           args = list(stk, "harvest", list(c(2L, 4L), 1L, NULL), TRUE), error = "age position is out of range"),
      list(label = "a year past the last", entry = "quantYearAges",
           args = list(stk, "stock.n", list(c(1L, 1L), 4L, NULL), FALSE), error = "year position is out of range"),
      list(label = "a quant array for a stock", entry = "quantYearAges",
           args = list(stk@m, "m", list(c(1L, 1L), 1L, NULL), FALSE), error = "taken of a stock"))
    for (case in refused) {
      expect_error(do.call(entry, c(list(dll, case$entry), case$args)), case$error,
                   label = paste(dll, case$label))
    }
    calls <- list(
      list(label = "sums", entry = "stockYearSums", args = list(stk, roles, 2001:2003, NULL)),
      list(label = "means of a working stock", entry = "quantYearAges",
           args = list(workingStock(stk), "harvest", list(c(2L, 3L), 1:2, 2L), TRUE)),
      list(label = "ages taken", entry = "quantYearAges",
           args = list(stk, "stock.n", list(c(1L, 1L), 3L, NULL), FALSE)))
    for (case in calls) {
      res <- do.call(entry_depth, c(list(dll, case$entry), case$args))
      expect_identical(res$after, res$before, label = paste(dll, case$label))
    }
  }
})

test_that("the quantities of a working stock leave its arrays unshared", {
  stk <- distinct_stock(iters = 2L)
  ws <- workingStock(stk)
  writeYears(ws, "stock.n", 2001, readYears(ws, "stock.n", 2001))
  writeYears(ws, "harvest", 2001, readYears(ws, "harvest", 2001))
  before <- c(working_address(ws, "stock.n"), working_address(ws, "harvest"))
  for (f in list(ssb, tsb, fbar, recruitment)) f(ws, years = 2002)
  for (f in list(ssb, tsb, fbar, recruitment)) f(ws)
  writeYears(ws, "stock.n", 2002, readYears(ws, "stock.n", 2001))
  writeYears(ws, "harvest", 2002, readYears(ws, "harvest", 2001))
  expect_identical(c(working_address(ws, "stock.n"), working_address(ws, "harvest")), before)
  # The catch is the working stock's own array, shared: a write after it
  # copies, and what was read stays as it was.
  held <- catch(ws)
  writeYears(ws, "catch", 2002, readYears(ws, "catch", 2001))
  expect_identical(held, stk@catch)
  expect_identical(as.vector(catch(ws, years = 2002)), as.vector(catch(ws, years = 2001)))
})

test_that("every generic of the package refuses an object it has no method for, naming its class", {
  ns <- asNamespace("MarTide")
  generics <- Filter(function(g) identical(methods::getGeneric(g, where = ns)@package, "MarTide"),
                     methods::getGenerics(where = ns))
  expect_true(all(c("ssb", "tsb", "fbar", "recruitment", "catch", "stock.n<-", "catches") %in% generics))
  given <- list(list(label = "NULL", x = NULL, shown = "an object of type \"NULL\""),
                list(label = "a function", x = identity, shown = "an object of type \"closure\""),
                list(label = "a number", x = 42, shown = "an object of type \"double\""),
                list(label = "a quant array", x = MarQuant(1), shown = "an object of class \"MarQuant\""))
  for (g in generics) for (case in given) {
    f <- get(g, envir = ns)
    run <- if (endsWith(g, "<-")) function() f(case$x, value = 1) else function() f(case$x)
    has_method <- !is.null(methods::selectMethod(g, class(case$x)[1L], optional = TRUE)) &&
      !identical(methods::selectMethod(g, class(case$x)[1L], optional = TRUE)@defined[[1L]], "ANY")
    if (has_method) next
    expect_error(run(), paste0("there is no method for ", case$shown), fixed = TRUE,
                 class = "martideInputError", label = paste(g, case$label))
  }
  expect_error(ssb(), "^ssb\\(\\): no object was given; ssb\\(\\) takes \"MarBiol\"",
               class = "martideInputError")
  x <- 42
  expect_error(stock.n(x) <- 1, "^stock.n\\(object\\) <- value: there is no method for",
               class = "martideInputError")
})
