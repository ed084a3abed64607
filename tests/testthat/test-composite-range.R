# The composites read "range" by position, names ignored, and write it back
# as an unnamed double vector: five numbers for stocks, populations and
# catches. Integers and logicals are read by value; what is missing, not a
# number or outside the int range comes back as NA.

range_cases <- list(
  list(label = "names are ignored, elements after the fifth dropped",
       range = c(maxyear = 0, min = 3, a = 3, b = 1991, c = 1994, d = 1, e = 2),
       expected = c(0, 3, 3, 1991, 1994)),
  list(label = "fractions are truncated toward zero",
       range = c(1.9, -1.9, 2.7, 1990.5, -0.5),
       expected = c(1, -1, 2, 1990, 0)),
  list(label = "a plusgroup of NA stays NA",
       range = c(1, 8, NA, 2000, 2010), expected = c(1, 8, NA, 2000, 2010)),
  list(label = "integers are read as numbers, their NA as NA",
       range = c(1L, 5L, NA, 2000L, 2010L), expected = c(1, 5, NA, 2000, 2010)),
  list(label = "a compact integer sequence", range = 1:5, expected = c(1, 2, 3, 4, 5)),
  list(label = "a compact double sequence", range = as.numeric(1990:1996),
       expected = c(1990, 1991, 1992, 1993, 1994)),
  list(label = "logicals are read as numbers",
       range = c(TRUE, FALSE, NA, TRUE, TRUE), expected = c(1, 0, NA, 1, 1)),
  list(label = "a short range gives NA for the missing elements",
       range = c(1, 2), expected = c(1, 2, NA, NA, NA)),
  list(label = "an empty range", range = numeric(0), expected = rep(NA_real_, 5)),
  list(label = "a character range", range = c("1", "2", "3", "4", "5"),
       expected = rep(NA_real_, 5)),
  list(label = "a list", range = list(1, 2, 3, 4, 5), expected = rep(NA_real_, 5)),
  list(label = "R's NULL", range = NULL, expected = rep(NA_real_, 5)),
  list(label = "infinities, NaN and values outside the int range",
       range = c(Inf, -Inf, NaN, 3e9, -2147483648), expected = rep(NA_real_, 5)),
  list(label = "the int range's ends",
       range = c(2147483647, -2147483647, 2147483647.9, -2147483647.9, 0),
       expected = c(2147483647, -2147483647, 2147483647, -2147483647, 0))
)

# Entry points whose objects carry a five-element range.
range_entries <- c(MarStock = "TestMarStock", MarCatch = "TestMarCatch",
                   MarBiol = "TestMarBiol")

test_that("round trips write the range as the first five numbers read by position", {
  for (class in names(range_entries)) {
    x <- composite(class)
    for (dll in test_dlls()) {
      for (case in range_cases) {
        out <- entry(dll, range_entries[[class]], with_slot(x, "range", case$range))
        expect_identical(out@range, case$expected,
                         label = paste(dll, class, case$label))
      }
    }
  }
})

test_that("both libraries register the composite round trips with one argument", {
  for (dll in c("MarTide", "MarCoreClasses")) {
    skip_if_no_native(dll)
    routines <- getDLLRegisteredRoutines(dll)$.Call
    for (name in range_entries)
      expect_identical(routines[[name]]$numParameters, 1L, label = paste(dll, name))
  }
})
