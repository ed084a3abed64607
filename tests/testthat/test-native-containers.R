# The simple containers as native code uses them: ranges from names, the
# arrays they write, refusals, and the protection stack around every step.

steps <- function(kind, ...) harness("harness_container_steps", kind, list(...))
# The array MarVector and MarBool write: one dimension named by the indices.
indexed <- function(values, first) {
  array(as.double(values), length(values),
        list(as.character(seq(first, length.out = length(values)))))
}
int_max <- 2147483647

expect_balanced <- function(res, label) {
  for (k in seq_along(res)) {
    expect_identical(res[[k]]$after, res[[k]]$before, label = paste(label, k))
    expect_identical(res[[k]]$return_after, res[[k]]$return_before,
                     label = paste(label, k, "Return"))
  }
}

vector_read_cases <- list(
  list(label = "names 1990 to 1992", x = c(`1990` = 1, `1991` = 2, `1992` = 3),
       range = c(1990L, 1992L), values = c(1, 2, 3)),
  list(label = "a blank before the first name",
       x = setNames(c(4, 5), c(" 7", "8")), range = c(7L, 8L), values = c(4, 5)),
  list(label = "negative names", x = setNames(c(1, 2, 3), c("-1", "0", "1")),
       range = c(-1L, 1L), values = c(1, 2, 3)),
  list(label = "names with trailing text read as atoi does",
       x = setNames(c(1, 2), c("10-14", "11 yrs")), range = c(10L, 11L),
       values = c(1, 2)),
  list(label = "unnamed", x = c(0.5, 1.5, 2.5, NA), range = c(1L, 4L),
       values = c(0.5, 1.5, 2.5, NA)),
  list(label = "empty", x = numeric(0), range = c(1L, 0L), values = numeric(0)),
  list(label = "integers with NA", x = c(3L, NA, 5L), range = c(1L, 3L),
       values = c(3, NA, 5)),
  list(label = "a compact sequence, expanded on access", x = as.numeric(1:4),
       range = c(1L, 4L), values = c(1, 2, 3, 4)),
  list(label = "logicals", x = c(TRUE, FALSE), range = c(1L, 2L), values = c(1, 0)),
  list(label = "the last index just below INT_MAX",
       x = setNames(1, "2147483646"), range = c(2147483646L, 2147483646L), values = 1)
)

test_that("numeric vectors take their indices from consecutive names and write them back", {
  for (case in vector_read_cases) {
    res <- steps("vector", read = case$x)[[1]]
    expect_true(res$flag, label = case$label)
    expect_identical(res$range, case$range, label = case$label)
    expect_identical(res$values, case$values, label = case$label)
    expect_identical(res$returned, indexed(case$values, case$range[1]),
                     label = case$label)
    # What Return writes reads back to the same range and values.
    again <- steps("vector", read = res$returned)[[1]]
    expect_identical(again[c("flag", "range", "values")],
                     res[c("flag", "range", "values")], label = case$label)
  }
})

test_that("vectors whose names are not consecutive, or cannot be addressed, hold no storage", {
  cases <- list(
    list(label = "names 2000, 2002", x = c(`2000` = 1, `2002` = 2)),
    list(label = "letters, which read as 0", x = c(a = 1, b = 2)),
    list(label = "a last index of INT_MAX", x = setNames(c(1, 2), c("2147483646", "2147483647"))),
    list(label = "a first name beyond the int range", x = setNames(1, "99999999999")),
    list(label = "a name that wraps around in int arithmetic",
         x = setNames(c(1, 2), c("2147483647", "-2147483648")))
  )
  for (kind in c("vector", "bool", "srr")) {
    for (case in cases) {
      x <- switch(kind, vector = case$x, bool = case$x > 0,
                  srr = setNames(rep("mean", length(case$x)), names(case$x)))
      good <- switch(kind, vector = c(1, 2), bool = c(TRUE, FALSE), srr = c("b", "r"))
      res <- steps(kind, read = good, read = x)
      label <- paste(kind, case$label)
      expect_true(res[[1]]$flag, label = label)
      expect_false(res[[2]]$flag, label = label)
      expect_null(res[[2]]$values, label = label)
      expect_identical(res[[2]]$returned,
                       if (kind == "srr") character(0) else numeric(0), label = label)
      expect_balanced(res, label)
    }
  }
})

test_that("containers given objects they cannot read keep what they held", {
  not_numeric <- list("1", list(1), NULL, factor("a"), quote(x))
  cases <- list(
    vector = list(good = c(`5` = 1, `6` = 2), bad = c(not_numeric, list(TRUE[0] == 1)[0])),
    bool = list(good = c(`5` = TRUE, `6` = FALSE), bad = c(not_numeric, list(c(1, 0)))),
    matrix = list(good = matrix(1:4, 2), bad = c(not_numeric, list(matrix("a", 2, 2)))),
    srr = list(good = c(`5` = "b", `6` = "r"), bad = list(1, list("b"), NULL, factor("b")))
  )
  for (kind in names(cases)) {
    for (bad in cases[[kind]]$bad) {
      res <- steps(kind, read = cases[[kind]]$good, read = bad)
      label <- paste(kind, deparse(bad)[1])
      expect_true(res[[2]]$flag, label = label)
      expect_identical(res[[2]][c("range", "values", "returned")],
                       res[[1]][c("range", "values", "returned")], label = label)
      expect_balanced(res, label)
    }
  }
})

test_that("numeric vectors dimensioned from numbers hold the value, and refuse what cannot be addressed", {
  cases <- list(
    list(label = "1 to 3 at 0", fill = c(1, 3, 0), range = c(1L, 3L), values = c(0, 0, 0)),
    list(label = "one element", fill = c(5, 5, 2.5), range = c(5L, 5L), values = 2.5),
    list(label = "negative indices", fill = c(-2, 0, NA), range = c(-2L, 0L),
         values = rep(NA_real_, 3)),
    list(label = "last below first", fill = c(3, 2, 1)),
    list(label = "a last index of INT_MAX", fill = c(int_max - 1, int_max, 1)),
    list(label = "more elements than an int counts", fill = c(-int_max, int_max - 1, 1))
  )
  for (case in cases) {
    fresh <- steps("vector", fill = case$fill)[[1]]
    kept <- steps("vector", fill = c(10, 11, 9), fill = case$fill)[[2]]
    if (is.null(case$range)) {
      expect_false(fresh$flag, label = case$label)
      expect_identical(kept[c("flag", "range", "values")],
                       list(flag = TRUE, range = c(10L, 11L), values = c(9, 9)),
                       label = case$label)
    } else {
      for (res in list(fresh, kept))
        expect_identical(res[c("flag", "range", "values")],
                         list(flag = TRUE, range = case$range, values = case$values),
                         label = case$label)
    }
  }
})

test_that("logical vectors read TRUE as true, FALSE and NA as false, and write ones and zeros", {
  cases <- list(
    list(label = "unnamed", x = c(TRUE, FALSE, NA), range = c(1L, 3L), values = c(1, 0, 0)),
    list(label = "named 10, 11", x = c(`10` = FALSE, `11` = TRUE), range = c(10L, 11L),
         values = c(0, 1))
  )
  for (case in cases) {
    res <- steps("bool", read = case$x)[[1]]
    expect_identical(res[c("flag", "range", "values")],
                     list(flag = TRUE, range = case$range, values = case$values),
                     label = case$label)
    expect_identical(res$returned, indexed(case$values, case$range[1]), label = case$label)
    # The array written is numeric, which a logical vector does not read.
    again <- steps("bool", read = case$x, read = res$returned)[[2]]
    expect_identical(again$values, case$values, label = case$label)
  }
})

test_that("matrices count from 0 unless their first names give the offsets", {
  m <- function(values, nrow, rows = NULL, cols = NULL) {
    x <- matrix(values, nrow)
    if (!is.null(rows) || !is.null(cols)) dimnames(x) <- list(rows, cols)
    x
  }
  cases <- list(
    list(label = "no names", x = m(1:6, 3), range = c(0L, 2L, 0L, 1L)),
    list(label = "rows 1 to 3, columns 2000 to 2001",
         x = m(1:6, 3, 1:3, 2000:2001), range = c(1L, 3L, 2000L, 2001L)),
    list(label = "letters give 1", x = m(1:4, 2, c("a", "b"), 0:1),
         range = c(1L, 2L, 0L, 1L)),
    list(label = "negative row names", x = m(1:4, 2, -1:0), range = c(-1L, 0L, 0L, 1L)),
    list(label = "column names only", x = m(1:4, 2, NULL, 5:6), range = c(0L, 1L, 5L, 6L)),
    list(label = "a double matrix with NA", x = m(c(0.5, NA), 1), range = c(0L, 0L, 0L, 1L)),
    list(label = "an unnamed vector is one column from row 1", x = c(4, 3, 2, 1),
         range = c(1L, 4L, 1L, 1L)),
    list(label = "a named vector starts at its first name",
         x = c(`5` = 1, `9` = 2, `2` = 3), range = c(5L, 7L, 1L, 1L)),
    list(label = "a vector whose first name has a letter", x = c(x = 1, y = 2),
         range = c(1L, 2L, 1L, 1L))
  )
  for (case in cases) {
    res <- steps("matrix", read = case$x)[[1]]
    r <- case$range
    expect_true(res$flag, label = case$label)
    expect_identical(res$range, r, label = case$label)
    expect_identical(res$values, as.double(case$x), label = case$label)
    expected <- matrix(as.double(case$x), r[2] - r[1] + 1,
                       dimnames = list(as.character(r[1]:r[2]), as.character(r[3]:r[4])))
    expect_identical(res$returned, expected, label = case$label)
    again <- steps("matrix", read = res$returned)[[1]]
    expect_identical(again[c("range", "values")], res[c("range", "values")],
                     label = case$label)
  }
})

test_that("a matrix whose bounds cannot be addressed keeps what it held", {
  big <- matrix(1:2, 1, dimnames = list("2147483647", NULL))
  res <- steps("matrix", read = matrix(1:4, 2), read = big,
               read = setNames(c(1, 2), c("2147483646", "x")))
  expect_identical(res[[2]][c("flag", "range")], res[[1]][c("flag", "range")])
  expect_identical(res[[3]][c("flag", "range")], res[[1]][c("flag", "range")])
  expect_balanced(res, "matrix")
})

test_that("model names map to codes by their first letter and come back canonical", {
  cases <- list(
    list(label = "the four models", x = c("bevholt", "Ricker", "QHSTK", "mean"),
         codes = c(2, 3, 4, 1), back = c("bevholt", "ricker", "qhstk", "mean")),
    list(label = "s and S give qhstk", x = c("segreg", "Shepherd"), codes = c(4, 4),
         back = c("qhstk", "qhstk")),
    list(label = "other letters, the empty string and NA give mean",
         x = c("cushing", "", NA, "nothing", "B"), codes = c(1, 1, 1, 1, 2),
         back = c("mean", "mean", "mean", "mean", "bevholt")),
    list(label = "a first byte above 127", x = c("\u00e9gal", "\u00df"),
         codes = c(1, 1), back = c("mean", "mean")),
    # as.character() of a sequence gives deferred strings, built on access.
    list(label = "deferred strings", x = as.character(1:3), codes = c(1, 1, 1),
         back = c("mean", "mean", "mean"))
  )
  for (case in cases) {
    x <- case$x
    copy <- x
    res <- steps("srr", read = x)[[1]]
    expect_identical(res$values, case$codes, label = case$label)
    expect_identical(res$returned, case$back, label = case$label)
    expect_identical(x, copy, label = case$label)
  }
})

test_that("model-code vectors carry a range that does not start at 1 as names", {
  res <- steps("srr", read = c(`1990` = "ricker", `1991` = "b"))[[1]]
  expect_identical(res$range, c(1990L, 1991L))
  expect_identical(res$returned, c(`1990` = "ricker", `1991` = "bevholt"))
  again <- steps("srr", read = res$returned)[[1]]
  expect_identical(again[c("range", "values")], res[c("range", "values")])
  expect_false(steps("srr", read = c(`1990` = "m", `1992` = "b"))[[1]]$flag)
})

test_that("ReturnDouble gives a number of length one", {
  for (x in c(2.5, NA, -Inf)) {
    res <- harness("harness_return_double", x)
    expect_identical(res$value, x)
    expect_identical(res$after, res$before)
  }
})

test_that("an out-of-range write is lost at the next out-of-range call", {
  s <- harness("harness_sentinels")
  # c(reference is the sentinel, value right after the write, next read)
  expected <- list(vector = c(1, 7.5, 0), vector_empty = c(1, 2.5, 0),
                   bool = c(1, 1, 0), matrix = c(1, 3.5, 0),
                   matrix_empty = c(1, 4.5, 0), srr = c(1, 3, 1),
                   list_value = c(1, 5.5, 0), list_empty_element = c(1, 6.5, 0),
                   list_extent = c(1, 5, 0), list_flag = c(1, 1, 0))
  for (name in names(expected))
    expect_identical(s[[name]], expected[[name]], label = name)
  # mindim(3) and maxdim(0) give 0 and reset outofbounds_int.
  expect_identical(s$matrix_dim, c(0L, 0L, 0L, 0L))
  expect_identical(s$across_containers, c(0, 0))
})

test_that("both libraries export the five sentinels under their names, zero at load", {
  skip_if_no_native("MarTideHarness")
  skip_if(!nzchar(Sys.which("nm")), "nm is not installed")
  sentinels <- c("outofbounds_double", "outofbounds_bool", "outofbounds_int",
                 "outofbounds_MarisConst_SRR", "outofbounds_target")
  libs <- c(MarTide = system.file("libs", "MarTide.so", package = "MarTide"),
            MarCoreClasses = Sys.getenv("MARTIDE_CORE_LIB"))
  for (dll in names(libs)) {
    out <- system2("nm", c("-D", "--defined-only", shQuote(libs[[dll]])), stdout = TRUE)
    symbols <- sub("^\\S*\\s+(\\S+)\\s+", "", out)
    types <- sub("^\\S*\\s+(\\S+)\\s+.*$", "\\1", out)
    # Data symbols: initialised (D) or zeroed (B) variables.
    expect_true(all(sentinels %in% symbols[types %in% c("B", "D")]), label = dll)
  }
  # A fresh R process: the harness reads the standalone library's sentinels
  # before anything else has run.
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(sprintf("dyn.load('%s')", libs[["MarCoreClasses"]]),
               sprintf("dyn.load('%s')", Sys.getenv("MARTIDE_HARNESS_LIB")),
               "cat(.Call('harness_sentinel_values', PACKAGE = 'MarTideHarness'))"),
             script)
  rscript <- file.path(R.home("bin"), "Rscript")
  at_load <- system2(rscript, c("--vanilla", shQuote(script)), stdout = TRUE)
  expect_identical(at_load, "0 0 0 0 0")
})

test_that("a matrix element is the one R finds under the same row and column names", {
  # No value repeats, so an element read from the wrong row or column shows.
  cases <- list(
    list(label = "rows 3 to 6, columns 1990 to 1992",
         x = matrix(seq(0.5, by = 1.25, length.out = 12), 4,
                    dimnames = list(3:6, 1990:1992))),
    list(label = "rows 0 and 1, columns -2 to 2",
         x = matrix(seq(-7, by = 3.5, length.out = 10), 2,
                    dimnames = list(0:1, -2:2)))
  )
  for (case in cases) {
    dn <- dimnames(case$x)
    # Every element, in an order unlike R's own.
    at <- expand.grid(row = rev(dn[[1]]), col = dn[[2]], stringsAsFactors = FALSE)
    at <- at[order(at$col != dn[[2]][2], at$row), ]
    expected <- case$x[cbind(at$row, at$col)]
    res <- harness("harness_matrix_at", case$x, as.integer(at$row), as.integer(at$col))
    expect_identical(res$values, expected, label = case$label)
    expect_identical(res$returned[cbind(at$row, at$col)], expected, label = case$label)
  }
})
