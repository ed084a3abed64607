# Subsetting and assignment: one iteration is a dimension of one, a single
# index gives plain values whatever drop says, and a quant array value is
# placed by name.

# Ages 1-3, years 2001-2004, units F and M, in kg.
sexed <- function(values = seq_len(24), ages = 1:3, years = 2001:2004, units = "kg",
                  sexes = c("F", "M")) {
  MarQuant(array(values, c(length(ages), length(years), length(sexes))), units = units,
           dimnames = list(age = ages, year = years, unit = sexes))
}

test_that("a five-dimensional array takes a sixth index that selects its iteration", {
  n <- sexed()
  cases <- list(
    list(label = "n[, 1, 1, 1, 1, 1]", out = n[, 1, 1, 1, 1, 1], like = n[, 1, 1, 1, 1]),
    list(label = "n[, , , , , 1]", out = n[, , , , , 1], like = n),
    list(label = "n[2, 3, \"M\", 1, 1, \"1\"]", out = n[2, 3, "M", 1, 1, "1"],
         like = n[2, 3, "M", 1, 1]),
    list(label = "n[, , , , , TRUE]", out = n[, , , , , TRUE], like = n))
  for (case in cases) expect_identical(case$out, case$like, label = case$label)
  expect_identical(n[, 2, 2, 1, 1, 1, drop = TRUE], n@.Data[, 2, 2, 1, 1])
  # Assignment takes the sixth index too.
  m <- n
  m[, 1, 1, 1, 1, 1] <- 0
  expected <- n@.Data
  expected[, 1, 1, 1, 1] <- 0
  expect_identical(m@.Data, expected)
  for (bad in list(2, "2", c(1, 1), 0, -1))
    expect_error(n[, 1, 1, 1, 1, bad], "has one iteration; the sixth index must select it",
                 label = deparse(bad))
  expect_error(n[1, 1, 1, 1, 1, 1, 1], "at most six indices .*, not 7")
})

test_that("a single index selects elements, with drop given or not", {
  n <- sexed()
  a <- n@.Data
  cases <- list(
    list(label = "n[n > 20, drop = TRUE]", out = n[n > 20, drop = TRUE], expected = a[a > 20]),
    list(label = "n[n > 20, drop = FALSE]", out = n[n > 20, drop = FALSE], expected = a[a > 20]),
    list(label = "n[1:3, drop = TRUE]", out = n[1:3, drop = TRUE], expected = a[1:3]),
    list(label = "n[1:3, drop = FALSE]", out = n[1:3, drop = FALSE], expected = a[1:3]),
    list(label = "n[c(24, 1)]", out = n[c(24, 1)], expected = c(24L, 1L)))
  for (case in cases) {
    expect_false(isS4(case$out), label = case$label)
    expect_identical(case$out, case$expected, label = case$label)
  }
})

test_that("subsetting refuses selections without an entry, or with NA", {
  n <- sexed()
  cases <- list(
    list(label = "no age", call = quote(n[0, ]), message = "the selection has no age"),
    list(label = "no year", call = quote(n[, integer(0)]), message = "the selection has no year"),
    list(label = "no unit", call = quote(n[, , FALSE]), message = "the selection has no unit"))
  # An NA index selects an entry without a name, in every form of the call.
  no_na <- "an index holds NA, which selects no entry"
  for (call in list(quote(n[c(2, NA), ]), quote(n[NA, ]), quote(n[, NA]),
                    quote(n[, c("2001", NA)]), quote(n[, , NA]), quote(n[1, 1, 1, NA]),
                    quote(n[c(2, NA), , drop = TRUE]), quote(n[c(2, NA), , , , , 1]),
                    quote(n[1, 1, 1, 1, 1, NA])))
    cases[[length(cases) + 1L]] <- list(label = deparse(call), call = call,
                                         message = no_na)
  for (case in cases)
    expect_error(eval(case$call), case$message, label = case$label)
  # Runs in order pass, and so does the last age removed.
  expect_identical(dimnames(n[-3, ])$age, c("1", "2"))
  expect_identical(dimnames(n[, c("2002", "2003")])$year, c("2002", "2003"))
})

test_that("a quant array value is placed by name, or refused", {
  x <- sexed()
  cases <- list(
    list(label = "a year copied to another", assign = function(x) { x[, "2004"] <- x[, "2003"]; x },
         expected = function(a) { a[, 4, , , ] <- a[, 3, , , ]; a }),
    list(label = "ages moved on by a year",
         assign = function(x) { x[-1, "2002"] <- x[-3, "2001"] * 2; x },
         expected = function(a) { a[2:3, 2, , , ] <- a[1:2, 1, , , ] * 2; a }),
    list(label = "one sex copied to the other", assign = function(x) { x[, , "M"] <- x[, , "F"]; x },
         expected = function(a) { a[, , 2, , ] <- a[, , 1, , ]; a }),
    list(label = "the whole array doubled", assign = function(x) { x[] <- 2 * x; x },
         expected = function(a) 2 * a),
    list(label = "elements of another quant array",
         assign = function(x) { y <- x * 10; x[x > 20] <- y[x > 20]; x },
         expected = function(a) { a[a > 20] <- 10 * a[a > 20]; a }),
    list(label = "one element from a quant array",
         assign = function(x) { x[2] <- x[3, 4, 2]; x },
         expected = function(a) { a[2] <- a[3, 4, 2, 1, 1]; a }),
    list(label = "a value of unknown units", assign = function(x) {
           x[, 1] <- x[, 1] * MarQuant(x[, 1], units = "NA"); x },
         expected = function(a) { a[, 1, , , ] <- a[, 1, , , ] * a[, 1, , , ]; a }))
  for (case in cases) {
    out <- case$assign(x)
    expect_s4_class(out, "MarQuant")
    expect_identical(out@.Data, case$expected(x@.Data), label = case$label)
    expect_identical(units(out), "kg", label = case$label)
  }
  refused <- list(
    list(label = "ages 3-4 in t for ages 1-2 in kg", x = sexed(ages = 1:2),
         value = sexed(ages = 3:4, units = "t", years = 2002),
         target = quote(x[, "2002"]),
         message = "the value's age names \\(3-4\\) are not those of the target \\(1-2\\)"),
    list(label = "other ages", value = sexed(ages = 2:4, years = 2002),
         target = quote(x[, "2002"]),
         message = "the value's age names \\(2-4\\) are not those of the target \\(1-3\\)"),
    list(label = "other units of measurement", value = sexed(units = "t", years = 2002),
         target = quote(x[, "2002"]),
         message = "the value is in \"t\" and x in \"kg\""),
    list(label = "sexes in another order", value = sexed(years = 2002, sexes = c("M", "F")),
         target = quote(x[, "2002"]),
         message = "the value's unit names \\(M, F\\) are not those of the target \\(F, M\\)"),
    list(label = "another shape", value = sexed()[, 1:2],
         target = quote(x[, "2002"]),
         message = "the value's shape \\(3 x 2 x 2 x 1 x 1\\) is not that of the selection \\(3 x 1 x 2 x 1 x 1\\)"),
    list(label = "every entry, of other years", value = sexed(years = 2002:2005),
         target = quote(x[]),
         message = "the value's year names \\(2002-2005\\) are not those of the target \\(2001-2004\\)"),
    list(label = "elements from a whole quant array", value = sexed(),
         target = quote(x[x > 20]),
         message = "a single index does not give; assign value\\[i\\]"),
    list(label = "years not selected", value = sexed(years = 2002:2005),
         target = quote(x[1:3, ]),
         message = "the value's year names \\(2002-2005\\) are not those of the target \\(2001-2004\\)"))
  for (case in refused) {
    call <- substitute(TARGET <- VALUE, list(TARGET = case$target, VALUE = case$value))
    x <- if (is.null(case$x)) sexed() else case$x
    before <- x
    expect_error(eval(call), case$message, label = case$label)
    expect_identical(x, before, label = case$label)
  }
})

test_that("a value with one iteration serves every iteration of the selection", {
  many <- MarQuant(array(seq_len(24) / 2, c(3, 2, 1, 1, 1, 4)),
                   dimnames = list(age = 1:3, year = 2001:2002))
  one <- MarQuant(matrix(c(100, 200, 300), 3), dimnames = list(age = 1:3, year = 2002))
  out <- many
  out[, "2002"] <- one
  expected <- many@.Data
  for (it in 1:4) expected[, 2, 1, 1, 1, it] <- c(100, 200, 300)
  expect_identical(out@.Data, expected)
  # Iterations of the value must be those of the target when it has several.
  two <- MarQuant(array(1, c(3, 1, 1, 1, 1, 2)), dimnames = list(age = 1:3, year = 2002))
  expect_error(out[, "2002"] <- two, "is not that of the selection")
  later <- many
  dimnames(later@.Data)[[6]] <- c("5", "6", "7", "8")
  expect_error(out[, "2002"] <- later[, "2002"],
               "iteration names \\(5-8\\) are not those of the target \\(1-4\\)")
  # Selected explicitly, other iterations are placed where the call says.
  out[, "2002", , , , 1:4] <- later[, "2002"]
  expect_identical(as.vector(out@.Data[, 2, 1, 1, 1, ]),
                   as.vector(later@.Data[, 2, 1, 1, 1, ]))
  expect_identical(dimnames(out), dimnames(many))
})

test_that("assignment refuses values a quant array cannot hold and indices beyond it", {
  six <- MarQuant(matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003))
  cases <- list(
    list(label = "x[10] <- 9", call = quote(x[10] <- 9),
         message = "the index reaches element 10, but x holds 6 values; a quant array does not grow"),
    list(label = "x[\"a\"] <- 1", call = quote(x["a"] <- 1), message = "does not grow"),
    list(label = "x[1, ] <- 1i", call = quote(x[1, ] <- 1i),
         message = "holds numbers \\(double, integer or logical\\), not complex values"),
    list(label = "x[] <- \"a\"", call = quote(x[] <- "a"), message = "not character values"),
    list(label = "x[, 5] <- 0", call = quote(x[, 5] <- 0), message = "subscript out of bounds"))
  for (case in cases) {
    x <- six
    expect_error(eval(case$call), case$message, label = case$label)
    expect_identical(x, six, label = case$label)
  }
})

test_that("x[] <- values fills every entry as base R does, and leaves the values as they were", {
  x <- MarQuant(array(0, c(2, 3, 1, 1, 1, 2)), units = "kg",
                dimnames = list(age = 1:2, year = 2001:2003))
  draws <- array(seq_len(12) / 4, c(2, 3, 1, 1, 1, 2))
  cases <- list(
    list(label = "an array of draws", value = draws),
    list(label = "a plain vector", value = as.vector(draws)),
    list(label = "an array with names of its own",
         value = array(draws, dim(draws), list(letters[1:2], NULL, NULL, NULL, NULL, NULL))),
    list(label = "integers into doubles", value = 1:12),
    list(label = "one number", value = 7),
    list(label = "recycled values", value = c(1, 2)))
  for (case in cases) {
    kept <- case$value
    out <- x
    out[] <- case$value
    expected <- x@.Data
    expected[] <- case$value
    expect_s4_class(out, "MarQuant")
    expect_identical(out@.Data, expected, label = case$label)
    expect_identical(units(out), "kg", label = case$label)
    expect_true(validObject(out), label = case$label)
    # A later write into the quant array reaches neither the values nor x.
    out[1, 1] <- -1
    expect_identical(case$value, kept, label = case$label)
    expect_identical(as.vector(x@.Data), rep(0, 12), label = case$label)
  }
})
