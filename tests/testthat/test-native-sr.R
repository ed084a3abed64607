# The stock-recruitment fit through the native harness: copied quant arrays
# and numbers, borrowed strings and parameters, and the parameter matrix of
# n rows that Return writes, NA where the fit holds fewer values.

sr_fit <- function(...) {
  args <- list(name = c("plaice", "second"), desc = "a fit", model = "ricker",
               params = matrix(as.double(1:6), 2, 3), se = c(0.1, 0.2, 0.3),
               covar = matrix(seq(0.5, 4.5, by = 0.5), 3, 3),
               var = c(0.3, 0.7), vara = 0.05, aic = -12.5)
  for (k in seq_along(native_slots$MarSR))
    args[[native_slots$MarSR[k]]] <- slot_quant(k)
  # Slots of their own shapes and iteration counts, which validity would
  # refuse: the native reader takes each as it is.
  x <- unchecked_object("MarSR", args)
  changes <- list(...)
  for (s in names(changes)) x <- with_slot(x, s, changes[[s]])
  x
}

sr <- function(x, n, write = NULL) harness("harness_sr", x, n, write)

test_that("a fit keeps its quant arrays and numbers and writes n rows of parameters", {
  x <- sr_fit()
  cases <- list(list(n = 2, params = matrix(as.double(1:6), 2, 3)),
                list(n = 1, params = matrix(c(1, 2, 3), 1, 3)),
                list(n = 0, params = matrix(numeric(0), 0, 3)))
  for (case in cases) {
    res <- sr(x, case$n)
    label <- paste("n =", case$n)
    out <- res$value
    expect_identical(out@params, case$params, label = label)
    expect_identical(out@se, c(0.1, 0.2, 0.3), label = label)
    expect_identical(out@covar, matrix(seq(0.5, 4.5, by = 0.5), 3, 3), label = label)
    expect_identical(c(out@var, out@vara, out@aic), c(0.3, 0.05, -12.5), label = label)
    for (s in native_slots$MarSR)
      expect_identical(slot(out, s), slot(x, s), label = paste(label, s))
    # Strings are not written: the class defaults stay.
    for (s in c("name", "desc", "model"))
      expect_identical(slot(out, s), slot(new("MarSR"), s), label = paste(label, s))
    expect_balanced(res, label)
  }
  res <- sr(x, 1)
  expect_identical(res$strings, list(name = "plaice", desc = "a fit", model = "ricker"))
  expect_identical(res$lengths, c(6, 3, 9))
  expect_identical(res$numbers, c(0.3, 0.05, -12.5))
  expect_false(res$initialised)
})

test_that("a fit writes NA where it holds fewer values than Return writes", {
  cases <- list(
    list(label = "more rows than parameters", x = sr_fit(), n = 3,
         params = matrix(c(1:6, NA, NA, NA) + 0, 3, 3)),
    list(label = "a short se and covar",
         x = sr_fit(se = c(1, 2), covar = matrix(1:4 / 4, 2, 2)), n = 1,
         se = c(1, 2, NA), covar = matrix(c(1:4 / 4, rep(NA, 5)), 3, 3)),
    list(label = "integer parameters are not borrowed",
         x = sr_fit(params = matrix(1:6, 2, 3), se = 1:3), n = 2,
         params = matrix(NA_real_, 2, 3), se = rep(NA_real_, 3)),
    list(label = "parameters that are not numbers",
         x = sr_fit(params = letters[1:6], covar = NULL), n = 2,
         params = matrix(NA_real_, 2, 3), covar = matrix(NA_real_, 3, 3)))
  for (case in cases) {
    out <- sr(case$x, case$n)$value
    for (s in c("params", "se", "covar")) {
      if (!is.null(case[[s]]))
        expect_identical(slot(out, s), case[[s]], label = paste(case$label, s))
    }
  }
})

test_that("a fit reads what its string and number slots hold, or nothing", {
  cases <- list(
    list(label = "no strings", x = sr_fit(name = character(0), model = 1L),
         strings = list(name = NULL, desc = "a fit", model = NULL),
         numbers = c(0.3, 0.05, -12.5)),
    list(label = "R's missing string", x = sr_fit(desc = NA_character_),
         strings = list(name = "plaice", desc = "NA", model = "ricker"),
         numbers = c(0.3, 0.05, -12.5)),
    list(label = "empty and integer numbers",
         x = sr_fit(var = numeric(0), vara = 2L, aic = "low"),
         strings = list(name = "plaice", desc = "a fit", model = "ricker"),
         numbers = c(NA, 2, NA)))
  for (case in cases) {
    res <- sr(case$x, 1)
    expect_identical(res$strings, case$strings, label = case$label)
    expect_identical(res$numbers, case$numbers, label = case$label)
    expect_identical(c(res$value@var, res$value@vara, res$value@aic), case$numbers,
                     label = case$label)
  }
})

test_that("a value stored through params changes the R object the fit read", {
  x <- sr_fit()
  res <- sr(x, 2, write = 9)
  expect_identical(x@params[1, 1], 9)
  expect_identical(res$value@params[1, 1], 9)
  expect_identical(res$value@params[-1], as.double(2:6))
})

test_that("a fit borrows a compact parameter sequence as plain numbers", {
  # R keeps as.numeric(1:6) as a compact sequence; the fit reaches its values.
  x <- sr_fit(params = as.numeric(1:6))
  res <- sr(x, 2, write = 7)
  expect_identical(res$value@params, matrix(c(7, 2:6), 2, 3))
  expect_identical(res$lengths[1], 6)
})

test_that("a fit of another class, or never filled, writes the class prototype", {
  cases <- list("a stock" = composite("MarStock"), "an index" = composite("MarIndex"),
                "never filled" = NULL)
  for (label in names(cases)) {
    res <- sr(cases[[label]], 1)
    expect_identical(res$value, new("MarSR"), label = label)
    expect_identical(res$lengths, c(0, 0, 0), label = label)
    expect_identical(res$strings, list(name = NULL, desc = NULL, model = NULL),
                     label = label)
    expect_balanced(res, label)
  }
})

test_that("a negative row count and a missing slot end the call with R's own error", {
  expect_error(sr(sr_fit(), -1), "negative extents to matrix", fixed = TRUE)
  for (s in c("name", "rechat", "covar", "aic")) {
    x <- without_slot(sr_fit(), s)
    expect_error(sr(x, 1), missing_slot_message(x, s), fixed = TRUE, label = s)
  }
  expect_identical(harness("harness_guard_depth"), 0L)
})

test_that("a fit built by MarSR() comes back as it went in", {
  shape <- MarQuant(matrix(1:10 / 2, 1, 10), dimnames = list(age = 1, year = 2001:2010))
  x <- MarSR(shape, rec = shape)
  expect_identical(sr(x, 1)$value, natively_named(x))
})
