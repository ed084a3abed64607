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
         third = c(0, -0), expected = c(-Inf, -Inf)),
    # (0.1 * 0.3) / 0.7 and 0.1 * (0.3 / 0.7) differ in the last bit.
    list(label = "the product is rounded before the division", first = c(0.1, 3),
         second = c(0.3, 5), third = c(0.7, 7), expected = c((0.3 * 0.1) / 0.7, 15 / 7),
         other_order = c(0.1 * (0.3 / 0.7), 3 * (5 / 7))),
    list(label = "a product that overflows", first = c(1e300, -1e300),
         second = c(1e10, 1e10), third = c(1e10, 1e300), expected = c(Inf, -Inf),
         other_order = c(1e300, -1e10))
  )
  for (dll in test_dlls()) {
    for (case in cases) {
      label <- paste(dll, case$label, sep = ": ")
      out <- entry(dll, "catchesWtByMetier", one_year(case$first),
                   one_year(case$second), one_year(case$third))
      expect_identical(values_of(out), case$expected, label = label)
      # The fixture tells the two orders of the arithmetic apart.
      if (!is.null(case$other_order))
        expect_false(identical(case$other_order[1], case$expected[1]), label = label)
    }
  }
})

test_that("a missing operand gives a missing result", {
  first <- quant(c(NA, 2, 3, NaN), c(4, 1, 1, 1, 1))
  second <- quant(c(1, NA, 1, 1), c(4, 1, 1, 1, 1))
  third <- quant(c(1, 1, NA, 1), c(4, 1, 1, 1, 1))
  for (dll in test_dlls()) {
    out <- entry(dll, "catchesWtByMetier", first, second, third)
    expect_identical(dimnames(out), dimnames(first), label = dll)
    expect_true(all(is.na(values_of(out))), label = dll)
    expect_length(values_of(out), 4)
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

test_that("partners are matched by unit, season and area number, whatever their counts", {
  # The first array: one age and year, two of the dimension under test,
  # values 2 and 3 (with three iterations: 2, 3, 20, 30, 200, 300).
  shape <- function(dim, n, niters = 1) {
    d <- c(1, 1, 1, 1, 1, niters)
    d[dim] <- n
    if (niters == 1) d[1:5] else d
  }
  cases <- list()
  for (dim in c(unit = 3, season = 4, area = 5)) {
    name <- names(which(c(unit = 3, season = 4, area = 5) == dim))
    first <- quant(c(2, 3), shape(dim, 2))
    ten <- function(n) quant(10 * seq_len(n), shape(dim, n))
    cases <- c(cases, list(
      list(label = paste("a second array with fewer", name, "s"), first = first,
           second = ten(1), third = quant(c(1, 1), shape(dim, 2)),
           expected = c(20, NA)),
      list(label = paste("a third array with fewer", name, "s"), first = first,
           second = quant(c(1, 1), shape(dim, 2)), third = ten(1),
           expected = c(0.2, NA)),
      list(label = paste("partners with more", name, "s"), first = first,
           second = ten(3), third = ten(4), expected = c(2, 3)),
      list(label = paste("three iterations, a partner with fewer", name, "s"),
           first = quant(c(2, 3, 20, 30, 200, 300), shape(dim, 2, 3)),
           second = ten(1), third = quant(c(1, 1), shape(dim, 2)),
           expected = c(20, NA, 200, NA, 2000, NA))))
  }
  # Two units against two areas: no partner shares a unit and an area.
  cases <- c(cases, list(list(
    label = "partners with other dimensions of two",
    first = quant(c(2, 3), c(1, 1, 2, 1, 1)), second = quant(c(10, 20), c(1, 1, 1, 1, 2)),
    third = quant(c(1, 1), c(1, 1, 2, 1, 1)), expected = c(20, NA))))
  for (dll in test_dlls()) {
    for (case in cases) {
      label <- paste(dll, case$label, sep = ": ")
      out <- entry(dll, "catchesWtByMetier", case$first, case$second, case$third)
      expect_identical(values_of(out), case$expected, label = label)
      expect_identical(dim(out), dim(case$first), label = label)
    }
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
  # Character and list data take the coercion path.
  text <- structure(array(c("2", "4"), c(2, 1, 1, 1, 1)), class = "MarQuant")
  listed <- structure(list(2, 4L), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant")
  argument_sets <- list(list(good, good, good), list(NULL, good, good),
                        list(good, 1, "a"), list(text, good, listed),
                        list(good, text, text), list(listed, listed, good))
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
