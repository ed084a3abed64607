test_that("survive() gives n exp(-m) under the names of n", {
  n <- MarTide::MarQuant(matrix(c(100, 60, 30), 3, 2), units = "1000",
                         dimnames = list(age = 1:3, year = 2021:2022))
  m <- MarTide::MarQuant(matrix(0.2, 3, 2), dimnames = dimnames(n))
  out <- survive(n, m)
  expect_equal(as.vector(out@.Data), rep(c(100, 60, 30) * exp(-0.2), 2))
  expect_identical(dimnames(out), dimnames(n))
  expect_identical(attr(out, "units"), "1000")
})

test_that("a function of the package's own called mean() lives beside MarTide's views", {
  expect_identical(MarTideCpp11Example:::meanValue(c(1, 2, 6)), 3)
})

test_that("R errors, callbacks and C++ exceptions keep their message and class", {
  x <- MarTide::MarQuant(matrix(1, 1, 1))
  e <- tryCatch(MarTideCpp11Example:::callBack(function() stop(structure(
    class = c("ownError", "error", "condition"),
    list(message = "own message", call = NULL))), "cpp11", 10L), error = identity)
  expect_s3_class(e, "ownError")
  expect_identical(conditionMessage(e), "own message")
  expect_error(MarTideCpp11Example:::throwOwn("om_step: inputs do not match n"),
               "^om_step: inputs do not match n$")
  expect_error(MarTideCpp11Example:::failHolding(x, 10L), "no.such.slot")
})
