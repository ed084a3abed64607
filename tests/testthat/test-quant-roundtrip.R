# TestMarQuant reads a quant array, doubles every age of its first year
# (unit, season, area and iteration 1) and writes a new "MarQuant".

# What the round trip should give for x: its values as doubles with that one
# slice doubled, and the dimension names the library writes.
doubled_first_year <- function(x, dimnames) {
  a <- x@.Data
  storage.mode(a) <- "double"
  if (length(dim(a)) == 6) a[, 1, 1, 1, 1, 1] <- 2 * a[, 1, 1, 1, 1, 1]
  else a[, 1, 1, 1, 1] <- 2 * a[, 1, 1, 1, 1]
  dimnames(a) <- dimnames
  a
}

round_trip_cases <- list(
  list(label = "ages 1-3, years 2000-2001",
       x = quant(1:6, c(3, 2, 1, 1, 1), ages = 1:3, years = 2000:2001),
       dimnames = list(age = c("1", "2", "3"), year = c("2000", "2001"),
                       unit = "unique", season = "all", area = "unique")),
  list(label = "zero-based ages",
       x = quant(seq(0.5, 5, by = 0.5), c(5, 2, 1, 1, 1), ages = 0:4),
       dimnames = list(age = as.character(0:4), year = c("1", "2"),
                       unit = "unique", season = "all", area = "unique")),
  list(label = "negative first age",
       x = quant(1:3, c(3, 1, 1, 1, 1), ages = -1:1, years = 1990),
       dimnames = list(age = c("-1", "0", "1"), year = "1990",
                       unit = "unique", season = "all", area = "unique")),
  list(label = "a single age named 'all' comes back as age 1",
       x = quant(c(4, 5), c(1, 2, 1, 1, 1), ages = "all", years = 2010:2011),
       dimnames = list(age = "1", year = c("2010", "2011"),
                       unit = "unique", season = "all", area = "unique")),
  list(label = "two units, four seasons, one area",
       x = quant(1:48, c(3, 2, 2, 4, 1), years = 2000:2001),
       dimnames = list(age = c("1", "2", "3"), year = c("2000", "2001"),
                       unit = c("1", "2"), season = c("1", "2", "3", "4"),
                       area = "unique")),
  list(label = "only the first year name counts, past the R classes' check",
       x = unchecked_names(quant(1:6, c(2, 3, 1, 1, 1)), 2, c(2000, 2005, 2010)),
       dimnames = list(age = c("1", "2"), year = c("2000", "2001", "2002"),
                       unit = "unique", season = "all", area = "unique")),
  list(label = "integer values with NA",
       x = quant(c(1L, NA, 3L, 4L), c(2, 2, 1, 1, 1), years = 2000:2001),
       dimnames = list(age = c("1", "2"), year = c("2000", "2001"),
                       unit = "unique", season = "all", area = "unique")),
  list(label = "NaN and infinities",
       x = quant(c(NaN, Inf, -Inf, 0), c(2, 2, 1, 1, 1)),
       dimnames = list(age = c("1", "2"), year = c("1", "2"),
                       unit = "unique", season = "all", area = "unique")),
  list(label = "three iterations keep all three",
       x = quant(1:12, c(2, 2, 1, 1, 1, 3), years = 2000:2001),
       dimnames = list(age = c("1", "2"), year = c("2000", "2001"),
                       unit = "unique", season = "all", area = "unique",
                       iter = c("1", "2", "3")))
)

test_that("quant arrays keep their ages, years and values through a round trip", {
  for (dll in test_dlls()) {
    for (case in round_trip_cases) {
      label <- paste(dll, case$label, sep = ": ")
      out <- entry(dll, "TestMarQuant", case$x)
      expect_s4_class(out, "MarQuant")
      expect_identical(out@.Data, doubled_first_year(case$x, case$dimnames),
                       label = label)
      expect_true(validObject(out), label = label)
    }
  }
})

test_that("a round trip leaves its argument unchanged", {
  x <- quant(1:6, c(3, 2, 1, 1, 1), years = 2000:2001)
  copy <- unserialize(serialize(x, NULL))
  for (dll in test_dlls()) entry(dll, "TestMarQuant", x)
  expect_identical(x, copy)
})

test_that("the element order follows R's array order across every dimension", {
  # Distinct values in every cell of a six-dimensional array.
  x <- quant(seq_len(2 * 3 * 2 * 2 * 2 * 2) + 0.25, c(2, 3, 2, 2, 2, 2))
  for (dll in test_dlls()) {
    out <- entry(dll, "TestMarQuant", x)
    expect_identical(out@.Data[, -1, , , , ], x@.Data[, -1, , , , ], label = dll)
    expect_identical(out@.Data[, 1, , , , -1], x@.Data[, 1, , , , -1], label = dll)
    expect_identical(out@.Data[, 1, 1, 1, 1, 1], 2 * x@.Data[, 1, 1, 1, 1, 1],
                     label = dll)
  }
})

test_that("quant arrays read the same with or without the S4 shortcut", {
  # An S3-classed array takes R's own data-part route; the S4 object is read
  # directly. Both must give the same object.
  cases <- list(quant(c(1:5, NA), c(3, 2, 1, 1, 1), years = 1999:2000),
                quant(1:12 / 3, c(2, 1, 1, 2, 1, 3), ages = 0:1))
  for (dll in test_dlls()) {
    for (x in cases) {
      s3 <- structure(unclass(x@.Data), class = "MarQuant")
      expect_false(isS4(s3))
      expect_identical(entry(dll, "TestMarQuant", s3),
                       entry(dll, "TestMarQuant", x), label = dll)
    }
  }
})

test_that("a round trip of something that is not a quant array gives the class prototype", {
  prototype <- new("MarQuant")
  not_quant <- list(
    "R's NULL" = NULL,
    "a plain array" = array(1, c(1, 1, 1, 1, 1)),
    "a stock" = new("MarStock"),
    "a four-dimensional quant array" =
      structure(array(1, c(1, 1, 1, 1)), class = "MarQuant"),
    "a zero extent" = structure(array(1, c(1, 0, 1, 1, 1)), class = "MarQuant"))
  for (dll in test_dlls()) {
    for (label in names(not_quant)) {
      expect_identical(entry(dll, "TestMarQuant", not_quant[[label]]), prototype,
                       label = paste(dll, label, sep = ": "))
    }
  }
})

test_that("round trips leave R's protection stack as they found it", {
  # Character and list data take the coercion path.
  inputs <- list(round_trip_cases[[1]]$x, round_trip_cases[[9]]$x, NULL,
                 new("MarStock"),
                 structure(array(c("1", "2.5"), c(2, 1, 1, 1, 1)), class = "MarQuant"),
                 structure(list(1, 2L), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant"))
  for (dll in test_dlls()) {
    for (x in inputs) {
      res <- entry_depth(dll, "TestMarQuant", x)
      expect_s4_class(res$value, "MarQuant")
      expect_equal(res$after, res$before, label = dll)
    }
  }
})

test_that("R's own error from the middle of a read reaches the caller unchanged", {
  bad <- structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant")
  reference <- tryCatch(as.double(list("a", 1:3)), error = conditionMessage)
  good <- quant(1:2, c(2, 1, 1, 1, 1))
  for (dll in test_dlls()) {
    expect_error(entry(dll, "TestMarQuant", bad), reference, fixed = TRUE)
    # The failed call left nothing behind: the next one works.
    expect_identical(entry(dll, "TestMarQuant", good)@.Data[, 1, 1, 1, 1],
                     c(`1` = 2, `2` = 4))
  }
})

test_that("TestMarQuant in R refuses arguments that are not quant arrays", {
  expect_error(TestMarQuant(array(1, c(1, 1, 1, 1, 1))), "must be a \"MarQuant\"")
  expect_error(TestMarQuant(new("MarStock")), "not \"MarStock\"")
  expect_error(TestMarQuant(structure(1, class = "MarQuant")), "not an S4 object")
  # The wrapper gives the native result under the argument's own names.
  x <- quant(1:2, c(2, 1, 1, 1, 1))
  native <- .Call("TestMarQuant", x, PACKAGE = "MarTide")
  expect_identical(TestMarQuant(x)@.Data, array(native@.Data, dim(x), dimnames(x)))
})
