# A "MarQuant" behaves as an R array: arithmetic, subsetting and printing
# keep the class, the dimensions, the names and the units.

# Ages 1-3, years 2001-2004, units F and M.
by_sex <- function(values = seq_len(24), units = "1000", years = 2001:2004,
                   ages = 1:3) {
  MarQuant(array(values, c(length(ages), length(years), 2)),
           dimnames = list(age = ages, year = years, unit = c("F", "M")),
           units = units)
}

test_that("arithmetic between quant arrays with the same names keeps the class, names and units", {
  n <- by_sex(units = "1000")
  w <- by_sex(seq(0.1, 2.4, by = 0.1), units = "kg")
  cases <- list(
    list(op = "+", e1 = n, e2 = n, units = "1000"),
    list(op = "-", e1 = n, e2 = by_sex(units = "NA"), units = "NA"),
    list(op = "*", e1 = n, e2 = w, units = "1000 * kg"),
    list(op = "/", e1 = n, e2 = w, units = "1000 / kg"),
    list(op = "/", e1 = w, e2 = w, units = "1"),
    list(op = "^", e1 = w, e2 = n, units = "NA"),
    list(op = "*", e1 = n, e2 = by_sex(units = "NA"), units = "NA"),
    list(op = "*", e1 = n, e2 = 2, units = "1000"),
    list(op = "-", e1 = 1, e2 = w, units = "kg"))
  for (case in cases) {
    label <- paste(class(case$e1)[1], case$op, class(case$e2)[1], case$units)
    out <- do.call(case$op, list(case$e1, case$e2))
    values <- function(x) if (is(x, "MarQuant")) x@.Data else x
    expect_s4_class(out, "MarQuant")
    expect_identical(out@.Data, do.call(case$op, list(values(case$e1), values(case$e2))),
                     label = label)
    expect_identical(dimnames(out), dimnames(n), label = label)
    expect_identical(units(out), case$units, label = label)
  }
})

# A quant array of ages 1-3 and years 2001-2004 of any seasons, areas and
# iterations.
shaped <- function(seasons = "all", areas = "unique", iters = NULL, ages = 1:3) {
  d <- c(length(ages), 4, 1, length(seasons), length(areas),
         if (length(iters) > 1) length(iters))
  q <- MarQuant(array(seq_len(prod(d)), d),
                dimnames = list(age = ages, year = 2001:2004, season = seasons,
                                area = areas))
  if (length(iters) > 1) dimnames(q@.Data)[[6]] <- iters
  q
}

test_that("quant arrays whose names or shapes differ are never combined by position", {
  n <- by_sex()
  cases <- list(
    list(label = "iteration names in another order", base = shaped(iters = c("a", "b", "c")),
         other = shaped(iters = c("c", "b", "a")),
         message = "different iteration names cannot be combined \\(a, b, c and c, b, a\\)"),
    list(label = "other iterations, as many", base = shaped(iters = c("1", "2")),
         other = shaped(iters = c("2", "3")),
         message = "different iteration names .*\\(1-2 and 2-3\\)"),
    list(label = "other seasons", base = shaped(seasons = c("Q1", "Q2")),
         other = shaped(seasons = c("Q1", "Q3")),
         message = "different season names cannot be combined \\(Q1, Q2 and Q1, Q3\\)"),
    list(label = "other areas, many iterations",
         base = shaped(areas = c("north", "south"), iters = c("1", "2")),
         other = shaped(areas = c("south", "north")),
         message = "different area names .*\\(north, south and south, north\\)"),
    list(label = "other numbers of iterations", base = shaped(iters = c("1", "2", "3")),
         other = shaped(iters = c("1", "2")),
         message = "quant arrays with 3 and 2 iterations cannot be combined"),
    list(label = "one age each, neither a total", base = shaped(ages = 1),
         other = shaped(ages = 2),
         message = "different age names .*\\(1 and 2\\).*one-age total named \"all\""),
    list(label = "other years", other = by_sex(years = 2002:2005),
         message = "different year names cannot be combined \\(2001-2004 and 2002-2005\\)"),
    list(label = "other ages", other = by_sex(ages = 0:2),
         message = "different age names .*\\(1-3 and 0-2\\)"),
    list(label = "units in another order",
         other = MarQuant(array(1, c(3, 4, 2)), dimnames = list(
           age = 1:3, year = 2001:2004, unit = c("M", "F"))),
         message = "different unit names .*\\(F, M and M, F\\)"),
    # One unit that is not a total over units ("unique"), and one year,
    # which never is.
    list(label = "another shape", other = MarQuant(array(1, c(3, 4, 1)),
           dimnames = list(age = 1:3, year = 2001:2004, unit = "F")),
         message = "different shapes cannot be combined \\(3 x 4 x 2 x 1 x 1 and 3 x 4 x 1 x 1 x 1\\)"),
    list(label = "one year", other = by_sex()[, 1],
         message = "different shapes cannot be combined \\(3 x 4 x 2 x 1 x 1 and 3 x 1 x 2 x 1 x 1\\)"))
  for (case in cases) {
    base <- if (is.null(case$base)) n else case$base
    for (op in c("+", "*", "/", ">", "==", "&")) {
      expect_error(do.call(op, list(base, case$other)), case$message,
                   label = paste(case$label, op))
      expect_error(do.call(op, list(case$other, base)), "cannot be combined",
                   label = paste(case$label, op, "reversed"))
    }
  }
})

test_that("comparisons and logical operators give valid logical quant arrays", {
  n <- by_sex()
  cases <- list(
    list(label = "quant > number", out = n > 12, expected = n@.Data > 12),
    list(label = "number <= quant", out = 12 <= n, expected = 12 <= n@.Data),
    list(label = "quant == quant", out = n == n, expected = n@.Data == n@.Data),
    list(label = "quant & quant", out = (n > 3) & (n < 9),
         expected = n@.Data > 3 & n@.Data < 9))
  for (case in cases) {
    expect_s4_class(case$out, "MarQuant")
    expect_true(validObject(case$out), label = case$label)
    expect_identical(case$out@.Data, case$expected, label = case$label)
    expect_identical(units(case$out), "NA", label = case$label)
  }
  # A logical array reaches the native side as 1, 0 and NA.
  flags <- by_sex(c(NA, seq_len(23))) > 12
  out <- TestMarQuant(flags)
  expected <- as.double(flags@.Data)
  expected[1:3] <- 2 * expected[1:3]
  expect_identical(as.vector(out@.Data), expected)
})

test_that("subsetting keeps the class, all five or six dimensions and the units", {
  n <- by_sex(units = "kg")
  six <- MarQuant(array(1:36, c(3, 4, 1, 1, 1, 3)),
                  dimnames = list(age = 1:3, year = 2001:2004), units = "t")
  cases <- list(
    list(label = "n[1:2, ]", out = n[1:2, ], dim = c(2L, 4L, 2L, 1L, 1L),
         values = n@.Data[1:2, , , , , drop = FALSE]),
    list(label = "n[, \"2003\"]", out = n[, "2003"], dim = c(3L, 1L, 2L, 1L, 1L),
         values = n@.Data[, "2003", , , , drop = FALSE]),
    list(label = "n[ages, years]", out = n[c("2", "3"), c("2002", "2003")],
         dim = c(2L, 2L, 2L, 1L, 1L),
         values = n@.Data[2:3, 2:3, , , , drop = FALSE]),
    list(label = "n[, , \"M\"]", out = n[, , "M"], dim = c(3L, 4L, 1L, 1L, 1L),
         values = n@.Data[, , 2, , , drop = FALSE]),
    list(label = "n[-1, -4, 1, 1, 1]", out = n[-1, -4, 1, 1, 1],
         dim = c(2L, 3L, 1L, 1L, 1L), values = n@.Data[-1, -4, 1, 1, 1, drop = FALSE]),
    list(label = "n[logical, ]", out = n[c(FALSE, TRUE, TRUE), ],
         dim = c(2L, 4L, 2L, 1L, 1L), values = n@.Data[2:3, , , , , drop = FALSE]),
    list(label = "n[]", out = n[], dim = dim(n), values = n@.Data),
    list(label = "six[1, ]", out = six[1, ], dim = c(1L, 4L, 1L, 1L, 1L, 3L),
         values = six@.Data[1, , , , , , drop = FALSE]),
    list(label = "six[, 2:3, , , , 2]", out = six[, 2:3, , , , 2],
         dim = c(3L, 2L, 1L, 1L, 1L, 1L), values = six@.Data[, 2:3, , , , 2, drop = FALSE]))
  for (case in cases) {
    expect_s4_class(case$out, "MarQuant")
    expect_identical(dim(case$out), case$dim, label = case$label)
    expect_identical(case$out@.Data, case$values, label = case$label)
    expect_identical(units(case$out), units(if (grepl("six", case$label)) six else n),
                     label = case$label)
    expect_true(validObject(case$out), label = case$label)
  }
  # The index of a loop variable is found where the caller wrote it.
  pick <- function(year) n[, year, "F"]
  expect_identical(dim(pick("2004")), c(3L, 1L, 1L, 1L, 1L))
})

test_that("subsetting with drop = TRUE or a single index gives plain values", {
  n <- by_sex()
  expect_identical(n[2, , "F", drop = TRUE], n@.Data[2, , "F", 1, 1])
  expect_identical(n[n > 20], n@.Data[n@.Data > 20])
  expect_identical(n[c(1, 24)], c(1L, 24L))
  expect_identical(n[cbind(1, 2, 2, 1, 1)], n@.Data[1, 2, 2, 1, 1])
})

test_that("ages or years picked out of order give their values under their names as a plain array", {
  n <- by_sex()
  plain <- function(i, j) {
    out <- unclass(n)@.Data[i, j, , , , drop = FALSE]
    attr(out, "units") <- "1000"
    out
  }
  cases <- list(
    list(label = "years with a gap", out = n[, c("2001", "2003")], expected = plain(, c(1, 3))),
    list(label = "years by position with a gap", out = n[, c(4, 1)], expected = plain(, c(4, 1))),
    list(label = "ages reversed", out = n[3:1, ], expected = plain(3:1, )),
    list(label = "ages with a gap and a year", out = n[c(1, 3), "2002"], expected = plain(c(1, 3), 2)),
    list(label = "a middle age removed", out = n[-2, ], expected = plain(-2, )),
    list(label = "ages by logical index", out = n[c(TRUE, FALSE, TRUE), ],
         expected = plain(c(1, 3), )))
  for (case in cases) {
    expect_false(isS4(case$out), label = case$label)
    expect_identical(case$out, case$expected, label = case$label)
  }
  # The native readers refuse the plain array; consecutive picks stay quant arrays.
  expect_error(TestMarQuant(n[, c("2001", "2003")]), class = "martideError")
  expect_s4_class(n[2:3, c("2002", "2003")], "MarQuant")
  expect_error(n[1, 1, 1, 1, 1, 1, 1], "at most six indices .*, not 7")
})

test_that("assigning into a quant array keeps its class, dimensions and units", {
  base <- by_sex(units = "kg")
  cases <- list(
    list(label = "n[1, ] <- 0", assign = function(n) { n[1, ] <- 0; n },
         expected = function(a) { a[1, , , , ] <- 0; a }),
    list(label = "n[, \"2002\", \"M\"] <- quant",
         assign = function(n) { n[, "2002", "M"] <- n[, "2001", "F"]; n },
         expected = function(a) { a[, 2, 2, , ] <- a[, 1, 1, , ]; a }),
    list(label = "n[n > 20] <- NA", assign = function(n) { n[n > 20] <- NA; n },
         expected = function(a) { a[a > 20] <- NA; a }),
    list(label = "n[] <- 1", assign = function(n) { n[] <- 1; n },
         expected = function(a) { a[] <- 1; a }),
    list(label = "n[2] <- 5", assign = function(n) { n[2] <- 5; n },
         expected = function(a) { a[2] <- 5; a }))
  for (case in cases) {
    out <- case$assign(base)
    expect_s4_class(out, "MarQuant")
    expect_identical(out@.Data, case$expected(base@.Data), label = case$label)
    expect_identical(units(out), "kg", label = case$label)
  }
  n <- base
  expect_error(n[1, ] <- "a", "holds numbers")
})

test_that("a quant array prints its shape, units and values compactly", {
  n <- by_sex(units = "kg")
  out <- capture.output(n)
  expect_match(out[1], "3 ages \\(1-3\\) x 4 years \\(2001-2004\\) x 2 units x 1 season x 1 area x 1 iteration; units: kg",
               all = FALSE)
  # One table per unit, labelled by name; no slices of R's default print.
  expect_identical(grep("^unit ", out, value = TRUE),
                   c("unit F, season all, area unique:", "unit M, season all, area unique:"))
  expect_false(any(grepl("^, , ", out)))
  expect_true(any(grepl("^  3 +3 +6 +9 +12$", out)))
  # Several iterations print the median of each cell.
  six <- MarQuant(array(c(1, 10, 100), c(1, 1, 1, 1, 1, 3)), dimnames = list(year = 2000))
  out <- capture.output(six)
  expect_true(any(grepl("median of 3 iterations", out)))
  expect_true(any(grepl("^  all +10$", out)))
  # summary() gives the names of every dimension and the range of values.
  out <- capture.output(print(summary(n)))
  expect_true(any(grepl("unit +F, M", out)))
  expect_true(any(grepl("Min. 1.*Max. 24", out)))
  expect_identical(capture.output(print(n)), capture.output(show(n)))
})
