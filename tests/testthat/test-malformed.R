# Malformed input gives an empty quant array, a defined result or R's own
# error; never a crash and never a read past a vector's end.

s4_quant <- function(data) {
  asS4(structure(data, class = structure("MarQuant", package = "MarTide")))
}
# One year of ages with the given names, holding 1, 2, ...
named <- function(ages, years = "2000") {
  s4_quant(array(seq_along(ages), c(length(ages), 1, 1, 1, 1),
                 dimnames = list(ages, years, NULL, NULL, NULL)))
}
list_error <- tryCatch(as.double(list("a", 1:3)), error = conditionMessage)

# outcome: "empty" (no storage; round trips give the prototype), "value"
# (read; `first` gives the first age and year and `values` the values read)
# or "error" (R's own error, message `message`).
malformed_cases <- list(
  list(label = "R's NULL", x = NULL, outcome = "empty"),
  list(label = "a stock", x = new("MarStock"), outcome = "empty"),
  list(label = "a number with the class attribute",
       x = structure(1, class = "MarQuant"), outcome = "empty"),
  list(label = "character data", outcome = "value", first = c(0, 0),
       x = s4_quant(array(c("1", "2.5"), c(2, 1, 1, 1, 1))), values = c(1, 2.5)),
  list(label = "character data that is not numbers", outcome = "value",
       first = c(0, 0), x = s4_quant(array(c("x", "2"), c(2, 1, 1, 1, 1))),
       values = c(NA, 2), warning = "NAs introduced by coercion"),
  list(label = "logical data", outcome = "value", first = c(0, 0),
       x = s4_quant(array(c(TRUE, NA, FALSE), c(3, 1, 1, 1, 1))),
       values = c(1, NA, 0)),
  list(label = "list data of single numbers", outcome = "value", first = c(0, 0),
       x = structure(list(1, 2L), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant"),
       values = c(1, 2)),
  list(label = "list data that is not numbers", outcome = "error",
       x = structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant"),
       message = list_error),
  list(label = "four dimensions", outcome = "empty",
       x = s4_quant(array(1:4, c(2, 2, 1, 1)))),
  list(label = "seven dimensions: the seventh is ignored", outcome = "value",
       first = c(0, 0), x = s4_quant(array(1:4, c(2, 1, 1, 1, 1, 1, 2))),
       values = c(1, 2)),
  list(label = "a zero extent", outcome = "empty",
       x = s4_quant(array(numeric(0), c(2, 0, 1, 1, 1)))),
  list(label = "a zero iteration extent", outcome = "empty",
       x = s4_quant(array(numeric(0), c(2, 1, 1, 1, 1, 0)))),
  list(label = "no dimension names", outcome = "value", first = c(0, 0),
       x = s4_quant(array(1:2, c(2, 1, 1, 1, 1))), values = c(1, 2)),
  list(label = "an empty first age name", outcome = "value", first = c(0, 2000),
       x = named(c("", "x")), values = c(1, 2)),
  list(label = "an NA first age name", outcome = "value", first = c(1, 2000),
       x = named(c(NA, "2")), values = c(1, 2)),
  list(label = "a signed first age name", outcome = "value", first = c(-3, 2000),
       x = named(c("-3", "-2")), values = c(1, 2)),
  list(label = "a plus-signed first age name", outcome = "value", first = c(4, 2000),
       x = named(c("+4", "5")), values = c(1, 2)),
  list(label = "leading blanks in the first age name", outcome = "value",
       first = c(7, 2000), x = named(c("  7", "8")), values = c(1, 2)),
  list(label = "a fractional first age name", outcome = "value", first = c(2, 2000),
       x = named(c("2.5", "3.5")), values = c(1, 2)),
  list(label = "an age band as first name", outcome = "value", first = c(10, 2000),
       x = named(c("10-14", "15-19")), values = c(1, 2)),
  list(label = "an exponent counts as a letter", outcome = "value", first = c(1, 2000),
       x = named(c("1e3", "2e3")), values = c(1, 2)),
  list(label = "a first age name that is not a number", outcome = "value",
       first = c(1, 2000), x = named(c("plus", "minus")), values = c(1, 2)),
  list(label = "the largest first age that still fits", outcome = "value",
       first = c(2147483645, 2000), x = named(c("2147483645", "x")),
       values = c(1, 2)),
  list(label = "a first age whose last age would be INT_MAX", outcome = "empty",
       x = named(c("2147483646", "x"))),
  list(label = "a first age whose last age would overflow", outcome = "empty",
       x = named(c("2147483647", "x"))),
  list(label = "a huge first age name", outcome = "empty",
       x = named(c("99999999999999999999", "x"))),
  list(label = "a hugely negative first age name", outcome = "empty",
       x = named(c("-99999999999999999999", "x"))),
  list(label = "the smallest first age that still fits", outcome = "value",
       first = c(-2147483647, 2000), x = named(c("-2147483647", "x")),
       values = c(1, 2)),
  list(label = "a first age that R would read as NA", outcome = "empty",
       x = named(c("-2147483648", "x"))),
  list(label = "a huge first year name", outcome = "empty",
       x = named(c("1", "2"), years = "3000000000"))
)

# The expected result of a round trip for a case: every readable case holds
# a single year, which the round trip doubles.
expected_round_trip <- function(case) {
  if (case$outcome == "empty") return(new("MarQuant"))
  2 * case$values
}

run_quietly <- function(case, expr) {
  if (is.null(case$warning)) return(expr)
  expect_warning(value <- expr, case$warning, fixed = TRUE)
  value
}

test_that("malformed quant arrays give an empty array, a value or R's error in a round trip", {
  for (dll in test_dlls()) {
    for (case in malformed_cases) {
      label <- paste(dll, case$label, sep = ": ")
      if (case$outcome == "error") {
        expect_error(entry(dll, "TestMarQuant", case$x), case$message,
                     fixed = TRUE, label = label)
        next
      }
      out <- run_quietly(case, entry(dll, "TestMarQuant", case$x))
      expected <- expected_round_trip(case)
      if (case$outcome == "empty") {
        expect_identical(out, expected, label = label)
      } else {
        expect_identical(as.vector(out@.Data), expected, label = label)
        expect_identical(as.numeric(dimnames(out)$age[1]), case$first[1],
                         label = label)
        expect_identical(as.numeric(dimnames(out)$year[1]), case$first[2],
                         label = label)
      }
    }
  }
})

test_that("malformed quant arrays in any position of catch weight by metier", {
  good <- quant(c(3, 5), c(2, 1, 1, 1, 1))
  for (dll in test_dlls()) {
    for (case in malformed_cases) {
      for (position in 1:3) {
        label <- paste(dll, case$label, "as argument", position)
        args <- list(good, good, good)
        args[position] <- list(case$x)
        call <- function() do.call(entry, c(list(dll, "catchesWtByMetier"), args))
        if (case$outcome == "error") {
          expect_error(call(), case$message, fixed = TRUE, label = label)
          next
        }
        out <- run_quietly(case, call())
        expect_s4_class(out, "MarQuant")
        if (position == 1 && case$outcome == "empty")
          expect_identical(out, new("MarQuant"), label = label)
        if (position > 1 && case$outcome == "empty")
          expect_true(all(is.na(out@.Data)), label = label)
      }
    }
  }
})

test_that("malformed quant arrays leave Init(SEXP) empty, filled or raising R's error", {
  skip_if_no_native("MarTideHarness")
  for (case in malformed_cases) {
    outcome <- case$outcome
    read <- function() .Call("harness_quant_init", case$x, PACKAGE = "MarTideHarness")
    if (outcome == "error") {
      expect_error(read(), label = case$label)
      next
    }
    res <- run_quietly(case, read())
    expect_equal(res$after, res$before, label = case$label)
    if (outcome == "empty") {
      expect_false(res$flag, label = case$label)
      expect_null(res$values, label = case$label)
    } else {
      expect_true(res$flag, label = case$label)
      expect_identical(res$values, case$values, label = case$label)
      expect_identical(as.numeric(res$dims[c(1, 3)]), case$first, label = case$label)
    }
  }
})
