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
    list(label = "unlike units", call = quote(y + MarQuant(matrix(1:4, 2), units = "t",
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
  err <- tryCatch(y + MarQuant(matrix(1:4, 2), units = "t", dimnames = dimnames(y)),
                  martideError = identity)
  expect_identical(class(err), c("martideUnitsError", "martideError", "error", "condition"))
  expect_null(conditionCall(err))
})
