# catchesWtByMetier: first * second / third, matched by index values.

values_of <- function(x) as.vector(x@.Data)

test_that("catch weight by metier multiplies and divides element by element", {
  one_year <- function(v) quant(v, c(2, 1, 1, 1, 1), years = 2000)
  cases <- list(
    list(label = "plain values", first = c(2, 3), second = c(10, 10),
         third = c(4, 5), expected = c(5, 6)),
    list(label = "zero divisor", first = c(2, 0), second = c(1, 1),
         third = c(0, 0), expected = c(Inf, NaN)),
    list(label = "negative zero divisor", first = c(-2, 1), second = c(1, 1),
         third = c(0, -0), expected = c(-Inf, -Inf))
  )
  for (dll in test_dlls()) {
    for (case in cases) {
      out <- entry(dll, "catchesWtByMetier", one_year(case$first),
                   one_year(case$second), one_year(case$third))
      expect_identical(values_of(out), case$expected,
                       label = paste(dll, case$label, sep = ": "))
    }
  }
})

test_that("a missing operand gives a missing result", {
  first <- quant(c(NA, 2, 3, NaN), c(4, 1, 1, 1, 1))
  second <- quant(c(1, NA, 1, 1), c(4, 1, 1, 1, 1))
  third <- quant(c(1, 1, NA, 1), c(4, 1, 1, 1, 1))
  for (dll in test_dlls()) {
    out <- values_of(entry(dll, "catchesWtByMetier", first, second, third))
    expect_true(all(is.na(out)), label = dll)
  }
})

test_that("partners are matched by age and year, not by position", {
  first <- quant(1:12, c(2, 6, 1, 1, 1), ages = 1:2, years = 2000:2005)
  # The second array covers more ages and years; its value encodes them.
  years <- 1998:2007
  ages <- 0:3
  second <- quant(outer(ages, years, function(a, y) 100 * y + a),
                  c(4, 10, 1, 1, 1), ages = ages, years = years)
  third <- quant(rep(2, 12), c(2, 6, 1, 1, 1), ages = 1:2, years = 2000:2005)
  expected <- as.vector(first@.Data) *
    as.vector(outer(1:2, 2000:2005, function(a, y) 100 * y + a)) / 2
  for (dll in test_dlls()) {
    out <- entry(dll, "catchesWtByMetier", first, second, third)
    expect_identical(values_of(out), expected, label = dll)
    expect_identical(dimnames(out), dimnames(first), label = dll)
  }
})

test_that("elements without a partner become NA", {
  first <- quant(1:6, c(3, 2, 1, 1, 1), ages = 1:3, years = 2000:2001)
  second <- quant(rep(2, 2), c(2, 1, 1, 1, 1), ages = 2:3, years = 2001)
  third <- quant(rep(1, 6), c(3, 2, 1, 1, 1), ages = 1:3, years = 2000:2001)
  expected <- array(NA_real_, c(3, 2, 1, 1, 1))
  expected[2:3, 2, 1, 1, 1] <- 2 * (5:6)
  for (dll in test_dlls()) {
    out <- entry(dll, "catchesWtByMetier", first, second, third)
    expect_identical(values_of(out), as.vector(expected), label = dll)
  }
})

test_that("every iteration of the first array is computed", {
  first <- quant(1:6, c(2, 1, 1, 1, 1, 3))
  single <- quant(c(10, 100), c(2, 1, 1, 1, 1))
  two <- quant(c(1, 2, 4, 8), c(2, 1, 1, 1, 1, 2))
  for (dll in test_dlls()) {
    out <- entry(dll, "catchesWtByMetier", first, single, two)
    expect_identical(dim(out), c(2L, 1L, 1L, 1L, 1L, 3L))
    # One iteration serves all three; the two-iteration divisor has no third.
    expect_identical(values_of(out), c(10, 100, 30 / 4, 400 / 8, NA, NA),
                     label = dll)
    out <- entry(dll, "catchesWtByMetier", first, single, single)
    expect_identical(values_of(out), as.numeric(1:6), label = dll)
  }
})

test_that("catch weight by metier leaves its arguments unchanged", {
  args <- list(quant(1:4, c(2, 2, 1, 1, 1)), quant(5:8, c(2, 2, 1, 1, 1)),
               quant(rep(2, 4), c(2, 2, 1, 1, 1)))
  copies <- unserialize(serialize(args, NULL))
  for (dll in test_dlls()) do.call(entry, c(list(dll, "catchesWtByMetier"), args))
  expect_identical(args, copies)
})

test_that("catch weight by metier with unreadable arguments", {
  good <- quant(c(2, 4), c(2, 1, 1, 1, 1), years = 2000)
  for (dll in test_dlls()) {
    # No first array: nothing to compute, the class prototype comes back.
    expect_identical(entry(dll, "catchesWtByMetier", NULL, good, good),
                     new("MarQuant"), label = dll)
    # No second or third array: no partner for any element.
    for (out in list(entry(dll, "catchesWtByMetier", good, NULL, good),
                     entry(dll, "catchesWtByMetier", good, good, new("MarStock")))) {
      expect_identical(dimnames(out), dimnames(good), label = dll)
      expect_identical(values_of(out), c(NA_real_, NA_real_), label = dll)
    }
  }
})

test_that("catch weight by metier leaves R's protection stack as it found it", {
  good <- quant(c(2, 4), c(2, 1, 1, 1, 1))
  argument_sets <- list(list(good, good, good), list(NULL, good, good),
                        list(good, 1, "a"))
  for (dll in test_dlls()) {
    for (args in argument_sets) {
      res <- do.call(entry_depth, c(list(dll, "catchesWtByMetier"), args))
      expect_s4_class(res$value, "MarQuant")
      expect_equal(res$after, res$before, label = dll)
    }
  }
})

test_that("catchesWtByMetier in R refuses arguments that are not quant arrays", {
  good <- quant(c(2, 4), c(2, 1, 1, 1, 1))
  expect_error(catchesWtByMetier(good, 1, good), "'second' must be a \"MarQuant\"")
  expect_error(catchesWtByMetier(good, good, list()), "'third' must be a \"MarQuant\"")
  expect_error(catchesWtByMetier(NULL, good, good), "'first' must be a \"MarQuant\"")
  expect_identical(catchesWtByMetier(good, good, good)@.Data, good@.Data)
})
