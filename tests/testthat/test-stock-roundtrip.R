# TestMarStock reads a stock, doubles the first year of "m" and writes a new
# "MarStock": every quant slot as read, "range" as its first five numbers.

stock_range <- c(min = 0, max = 3, plusgroup = 3, minyear = 1991,
                 maxyear = 1994, fbar.min = 1, fbar.max = 2)

test_that("a stock keeps every quant slot through a round trip, with m's first year doubled", {
  x <- composite("MarStock", range = stock_range)
  for (dll in test_dlls()) {
    out <- entry(dll, "TestMarStock", x)
    expect_s4_class(out, "MarStock")
    for (s in native_slots$MarStock) {
      label <- paste(dll, s)
      if (s == "m") {
        expect_identical(out@m@.Data, first_year_doubled(x@m), label = label)
      } else {
        expect_identical(slot(out, s), slot(x, s), label = label)
      }
    }
    expect_identical(out@range, c(0, 3, 3, 1991, 1994), label = dll)
    expect_identical(out@name, new("MarStock")@name, label = dll)
  }
})

test_that("m's doubling covers every age of its own first year and nothing else", {
  # Ages from 5 and years from 2010, three iterations: only iteration 1 of
  # the first year changes.
  m <- quant(seq_len(4 * 3 * 3) / 8, c(4, 3, 1, 1, 1, 3), ages = 5:8,
             years = 2010:2012)
  x <- composite("MarStock", range = stock_range, m = m)
  for (dll in test_dlls()) {
    out <- entry(dll, "TestMarStock", x)@m@.Data
    expect_identical(out[, "2010", 1, 1, 1, 1], 2 * m@.Data[, "2010", 1, 1, 1, 1],
                     label = dll)
    expect_identical(out[, , , , , 2:3], m@.Data[, , , , , 2:3], label = dll)
    expect_identical(out[, 2:3, , , , ], m@.Data[, 2:3, , , , ], label = dll)
  }
})

test_that("a stock whose m holds no array is written back without doubling", {
  x <- with_slot(composite("MarStock", range = stock_range), "m", 1:3)
  for (dll in test_dlls()) {
    out <- entry(dll, "TestMarStock", x)
    expect_identical(out@m, new("MarQuant"), label = dll)
    expect_identical(out@stock.n, x@stock.n, label = dll)
  }
})

test_that("a round trip leaves the stock it read unchanged", {
  x <- composite("MarStock", range = stock_range)
  copy <- unserialize(serialize(x, NULL))
  for (dll in test_dlls()) entry(dll, "TestMarStock", x)
  expect_identical(x, copy)
})

test_that("a stock built by MarStock() comes back as it went in", {
  shape <- MarQuant(array(seq_len(5 * 6 * 2) / 3, c(5, 6, 1, 1, 1, 2)),
                    dimnames = list(age = 0:4, year = 2001:2006))
  x <- MarStock(shape, stock.n = shape, m = shape)
  for (dll in test_dlls()) {
    out <- entry(dll, "TestMarStock", x)
    for (s in setdiff(native_slots$MarStock, "m"))
      expect_identical(slot(out, s), slot(x, s), label = paste(dll, s))
    expect_identical(out@m@.Data, first_year_doubled(x@m), label = dll)
    expect_identical(out@range, unname(x@range[1:5]), label = dll)
  }
})

test_that("TestMarStock() refuses what is not a stock, and the entry point gives an empty stock", {
  empty_stock <- function(out) {
    for (s in native_slots$MarStock)
      expect_identical(slot(out, s), new("MarQuant"), label = s)
    expect_identical(out@range, rep(NA_real_, 5))
  }
  not_stock <- list("a population" = new("MarBiol"), "R's NULL" = NULL,
                    "a list" = list(range = 1:5))
  for (label in names(not_stock)) {
    expect_error(TestMarStock(not_stock[[label]]), "must be a \"MarStock\"",
                 label = label)
    for (dll in test_dlls()) empty_stock(entry(dll, "TestMarStock", not_stock[[label]]))
  }
  # The class attribute alone passes the library's class test; its slots
  # are then missing.
  s3 <- structure(list(), class = "MarStock")
  expect_error(TestMarStock(s3), "not an S4 object")
  expect_error(entry("MarTide", "TestMarStock", s3),
               missing_slot_message(s3, "range"), fixed = TRUE)
  expect_identical(TestMarStock(composite("MarStock", range = stock_range)),
                   entry("MarTide", "TestMarStock",
                         composite("MarStock", range = stock_range)))
})

test_that("a stock missing a slot halfway ends the call with R's own error", {
  x <- composite("MarStock", range = stock_range)
  for (s in c("range", "catch", "stock", "m.spwn")) {
    broken <- without_slot(x, s)
    for (dll in test_dlls())
      expect_error(entry(dll, "TestMarStock", broken),
                   missing_slot_message(broken, s), fixed = TRUE,
                   label = paste(dll, s))
  }
})

test_that("round trips of stocks leave R's protection stack as they found it", {
  cases <- list(good = composite("MarStock", range = stock_range),
                other = new("MarBiol"))
  for (dll in test_dlls()) {
    for (label in names(cases)) {
      res <- entry_depth(dll, "TestMarStock", cases[[label]])
      expect_s4_class(res$value, "MarStock")
      expect_identical(res$after, res$before, label = paste(dll, label))
    }
  }
})
