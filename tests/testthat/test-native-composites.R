# The composite classes through the native harness: what native code sees
# after construction and Init, and the protection stack around Init and
# Return.

test_that("a stock's range and count members are what Init read", {
  x <- composite("MarStock", range = c(1.9, -1.9, NA, 1990, 2000, 7, 8))
  # Several units, seasons and iterations in the members: the counts stay 1.
  x@stock.n <- quant(1:24 / 2, c(2, 2, 2, 3, 1))
  for (how in c("construct", "init")) {
    res <- run_native("MarStock", x, how)
    expect_true(res$initialised, label = how)
    expect_identical(res$range, c(1L, -1L, NA, 1990L, 2000L), label = how)
    expect_identical(res$counts, c(1L, 1L, 1L, 1L), label = how)
    expect_identical(res$value@stock.n, x@stock.n, label = how)
    expect_balanced(res, paste("stock", how))
  }
})

test_that("a stock that Init never filled is empty and writes an empty stock", {
  cases <- list(empty = list(x = NULL, how = "empty"),
                "another class" = list(x = new("MarBiol"), how = "construct"))
  for (label in names(cases)) {
    res <- run_native("MarStock", cases[[label]]$x, cases[[label]]$how)
    expect_false(res$initialised, label = label)
    expect_identical(res$range, rep(NA_integer_, 5), label = label)
    expect_identical(res$counts, rep(0L, 4), label = label)
    expect_identical(res$value@range, rep(NA_real_, 5), label = label)
    expect_identical(res$value@m, new("MarQuant"), label = label)
    expect_balanced(res, label)
  }
})

test_that("Init called twice leaves exactly the second stock", {
  first <- composite("MarStock", range = c(1, 2, 3, 4, 5))
  second <- composite("MarStock", range = c(0, 9, 9, 2000, 2020),
                      catch = quant(c(0.5, 2), c(1, 2, 1, 1, 1)))
  res <- run_native("MarStock", first, "twice", second)
  expect_identical(res$range, c(0L, 9L, 9L, 2000L, 2020L))
  for (s in native_slots$MarStock)
    expect_identical(slot(res$value, s), slot(second, s), label = s)
})

test_that("a catch is initialised by Init, whatever the class it reads", {
  x <- composite("MarCatch", range = c(2.9, -1.9, 8, 1990, 2000))
  attr(x, "class") <- structure("MarStock", package = "MarTide")
  for (how in c("construct", "init")) {
    res <- run_native("MarCatch", x, how)
    expect_true(res$initialised, label = how)
    expect_identical(res$range, c(2L, -1L, 8L, 1990L, 2000L), label = how)
    expect_null(res$counts, label = how)
    expect_identical(res$value@price, x@price, label = how)
    expect_balanced(res, paste("catch", how))
  }
  empty <- run_native("MarCatch", NULL, "empty")
  expect_false(empty$initialised)
  expect_identical(empty$range, rep(NA_integer_, 5))
  expect_identical(empty$value@range, rep(NA_real_, 5))
  expect_identical(empty$value@catch.n, new("MarQuant"))
  expect_balanced(empty, "empty catch")
})

test_that("Init called twice leaves exactly the second catch", {
  first <- composite("MarCatch", range = c(1, 2, 3, 4, 5))
  second <- composite("MarCatch", range = c(0, 9, 9, 2000, 2020),
                      price = quant(c(0.5, 2), c(1, 2, 1, 1, 1)))
  res <- run_native("MarCatch", first, "twice", second)
  expect_identical(res$range, c(0L, 9L, 9L, 2000L, 2020L))
  for (s in native_slots$MarCatch)
    expect_identical(slot(res$value, s), slot(second, s), label = s)
})

test_that("a population's range and count members are what Init read", {
  x <- composite("MarBiol", range = c(2.7, 9, 9, 1990, 2000, 1, 2))
  x@n <- quant(1:24 / 2, c(2, 2, 2, 3, 1))
  res <- run_native("MarBiol", x)
  expect_true(res$initialised)
  expect_identical(res$range, c(2L, 9L, 9L, 1990L, 2000L))
  expect_identical(res$counts, c(1L, 1L, 1L, 1L))
  expect_identical(res$value@n, x@n)
  expect_balanced(res, "population")
  other <- run_native("MarBiol", composite("MarStock"))
  expect_false(other$initialised)
  expect_identical(other$counts, rep(0L, 4))
  expect_balanced(other, "population from a stock")
})
