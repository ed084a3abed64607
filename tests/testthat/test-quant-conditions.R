# The package's errors are conditions of class "martideError", with a
# subclass by kind, that a caller can catch apart from other errors.

test_that("errors of quant arrays are caught by their class through tryCatch()", {
  y <- two_by_two("kg")
  caught <- function(expr) {
    tryCatch(expr,
             martideUnitsError = function(e) "units",
             martideNamesError = function(e) "names",
             martideShapeError = function(e) "shape",
             martideInputError = function(e) "input",
             martideError = function(e) "other",
             error = function(e) "not the package's")
  }
  cases <- list(
    list(label = "unlike units", call = quote(y + MarQuant(matrix(1:4, 2), units = "1000",
                                                           dimnames = dimnames(y))),
         kind = "units"),
    list(label = "other year names",
         call = quote(y * MarQuant(matrix(1:4, 2), dimnames = list(age = 1:2, year = 2002:2003))),
         kind = "names"),
    list(label = "other shapes", call = quote(y * y[1, ]), kind = "shape"),
    list(label = "a complex operand", call = quote(y * 1i), kind = "input"),
    list(label = "an absent year", call = quote(y[, "2041"]), kind = "names"),
    list(label = "a mistyped year in a frame",
         call = quote(MarQuant(years_frame(c(2001, 200301)))), kind = "input"),
    list(label = "an unknown dimension in sumOver()", call = quote(sumOver(y, "ages")),
         kind = "input"),
    list(label = "a bad dimnames argument", call = quote(MarQuant(1:3, dimnames = 1)),
         kind = "input"),
    list(label = "base R's own error passes as it is", call = quote(log(-1, base = "a")),
         kind = "not the package's"))
  for (case in cases)
    expect_identical(caught(eval(case$call)), case$kind, label = case$label)
  err <- tryCatch(y + MarQuant(matrix(1:4, 2), units = "1000", dimnames = dimnames(y)),
                  martideError = identity)
  expect_identical(class(err), c("martideUnitsError", "martideError", "error", "condition"))
  expect_null(conditionCall(err))
})

test_that("errors of composites, wrappers and restoreMeta() are caught by their class", {
  y <- two_by_two("kg")
  stk <- MarStock(y)
  many <- MarQuant(array(1:12, c(2, 2, 1, 1, 1, 3)),
                   dimnames = list(age = 1:2, year = 2001:2002))
  one <- MarQuant(array(1:8, c(2, 2, 1, 1, 1, 2)),
                  dimnames = list(age = 1:2, year = 2001:2002))
  stk3 <- MarStock(catch.n = many)
  cases <- list(
    list(label = "units of a stock not named by slot",
         call = quote(units(stk) <- "kg"), class = "martideNamesError"),
    list(label = "units of a slot the class lacks",
         call = quote(units(stk) <- c(nope = "kg")), class = "martideNamesError"),
    list(label = "a setter's value of another iteration count",
         call = quote(stock.n(stk3) <- one), class = "martideShapeError"),
    list(label = "a setter's value of another shape",
         call = quote(stock.n(stk) <- 1:3), class = "martideShapeError"),
    list(label = "a wrapper given something else",
         call = quote(TestMarQuant("a")), class = "martideInputError"),
    list(label = "restoreMeta() of other classes",
         call = quote(restoreMeta(y, stk)), class = "martideInputError"),
    list(label = "an SSB of a slot that holds only NA",
         call = quote(ssb(MarStock(stock.n = y, stock.wt = y, mat = y))),
         class = "MarTideUnsetSlot"))
  for (case in cases) {
    err <- tryCatch(eval(case$call), error = identity)
    expect_true(inherits(err, case$class), label = case$label)
    expect_true(inherits(err, "martideError"), label = case$label)
  }
})
