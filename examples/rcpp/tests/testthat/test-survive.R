test_that("survive() gives n exp(-m) under the names of n", {
  n <- MarTide::MarQuant(matrix(c(100, 60, 30), 3, 2), units = "1000",
                         dimnames = list(age = 1:3, year = 2021:2022))
  m <- MarTide::MarQuant(matrix(0.2, 3, 2), dimnames = dimnames(n))
  out <- survive(n, m)
  expect_equal(as.vector(out@.Data), rep(c(100, 60, 30) * exp(-0.2), 2))
  expect_identical(dimnames(out), dimnames(n))
  expect_identical(attr(out, "units"), "1000")
})

test_that("Rcpp's mean() is the one that code with MarTide's views calls", {
  expect_identical(MarTideRcppExample:::meanValue(c(1, 2, 6)), 3)
})

test_that("R errors, callbacks and C++ exceptions keep their message and class", {
  x <- MarTide::MarQuant(matrix(1, 1, 1))
  e <- tryCatch(MarTideRcppExample:::callBack(function() stop(structure(
    class = c("ownError", "error", "condition"),
    list(message = "own message", call = NULL))), "rcpp", 10L), error = identity)
  expect_s3_class(e, "ownError")
  expect_identical(conditionMessage(e), "own message")
  expect_error(MarTideRcppExample:::throwOwn("om_step: inputs do not match n"),
               "^om_step: inputs do not match n$")
  expect_error(MarTideRcppExample:::failHolding(x, 10L), "no.such.slot")
})
