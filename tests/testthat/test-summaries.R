# Summaries over named dimensions: sums, means and any function, over the
# dimensions a modeller names, keeping the others with their names.

# Ages 1-2, years 2001-2003, units F and M, 2 iterations; values 1 to 24
# with one NA (age 2, year 2001, unit F, iteration 1).
two_units <- function(units = "1000") {
  values <- as.double(1:24)
  values[2] <- NA
  MarQuant(array(values, c(2, 3, 2, 1, 1, 2)),
           dimnames = list(age = 1:2, year = 2001:2003, unit = c("F", "M")),
           units = units)
}

test_that("sums and means over named dimensions match the same sums taken cell by cell", {
  x <- two_units()
  a <- x@.Data
  cases <- list(
    list(over = "age", keep = 2:6),
    list(over = "year", keep = c(1, 3:6)),
    list(over = "unit", keep = c(1:2, 4:6)),
    list(over = "iter", keep = 1:5),
    list(over = c("age", "iter"), keep = 2:5),
    list(over = c("iter", "year"), keep = c(1, 3:5)),
    list(over = c("age", "year", "unit", "season", "area", "iter"), keep = integer()))
  for (case in cases) for (na.rm in c(FALSE, TRUE)) {
    label <- paste(paste(case$over, collapse = "+"), "na.rm", na.rm)
    for (f in list(list(ours = sumOver, base = sum),
                   list(ours = meanOver, base = mean))) {
      out <- f$ours(x, case$over, na.rm = na.rm)
      expected <- if (length(case$keep))
        apply(a, case$keep, f$base, na.rm = na.rm)
      else f$base(a, na.rm = na.rm)
      expect_s4_class(out, "MarQuant")
      expect_equal(as.vector(out@.Data), as.vector(expected), label = label)
      expect_identical(units(out), "1000", label = label)
      expect_identical(length(dim(out)), if ("iter" %in% case$over) 5L else 6L,
                       label = label)
    }
  }
})

test_that("collapsed dimensions keep one entry under the usual single names and the others keep theirs", {
  x <- two_units()
  expect_identical(dimnames(sumOver(x, "age")),
                   list(age = "all", year = c("2001", "2002", "2003"),
                        unit = c("F", "M"), season = "all", area = "unique",
                        iter = c("1", "2")))
  expect_identical(dimnames(meanOver(x, c("year", "unit", "iter"))),
                   list(age = c("1", "2"), year = "1", unit = "unique",
                        season = "all", area = "unique"))
  # A six-dimensional array of one iteration keeps its sixth dimension
  # unless the summary runs over it; a five-dimensional one stays so.
  one <- new("MarQuant", array(1:6, c(2, 3, 1, 1, 1, 1),
                               dimnames = list(age = 1:2, year = 2001:2003,
                                               unit = "unique", season = "all",
                                               area = "unique", iter = "1")))
  expect_identical(dim(sumOver(one, "age")), c(1L, 3L, 1L, 1L, 1L, 1L))
  expect_identical(dim(sumOver(one, "iter")), c(2L, 3L, 1L, 1L, 1L))
  five <- MarQuant(matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003))
  expect_identical(sumOver(five, "age")@.Data,
                   array(c(3, 7, 11), c(1, 3, 1, 1, 1),
                         dimnames = list(age = "all", year = c("2001", "2002", "2003"),
                                         unit = "unique", season = "all",
                                         area = "unique")))
  expect_identical(meanOver(five, "iter"), MarQuant(five@.Data + 0))
})

test_that("several values per cell become the entries of the dimension summarised over", {
  x <- two_units()
  probs <- c(0.05, 0.5, 0.95)
  # Ages and years are read as numbers, so their entries are named by words.
  worded <- function(v, probs, na.rm) {
    stats::setNames(quantile(v, probs, na.rm = na.rm, names = FALSE),
                    c("low", "median", "high"))
  }
  cases <- list(
    list(over = "iter", at = 6L, FUN = quantile, names = c("5%", "50%", "95%"),
         cell = function(a, k) a[2, 3, 2, 1, 1, ],
         index = function(k) list(2, 3, 2, 1, 1, k)),
    list(over = "year", at = 2L, FUN = worded, names = c("low", "median", "high"),
         cell = function(a, k) a[1, , 2, 1, 1, 2],
         index = function(k) list(1, k, 2, 1, 1, 2)),
    list(over = "age", at = 1L, FUN = worded, names = c("low", "median", "high"),
         cell = function(a, k) a[, 2, 1, 1, 1, 1],
         index = function(k) list(k, 2, 1, 1, 1, 1)))
  for (case in cases) {
    out <- applyOver(x, case$over, case$FUN, probs, na.rm = TRUE)
    expect_identical(dimnames(out)[[case$at]], case$names, label = case$over)
    expect_identical(dimnames(out)[-case$at], dimnames(x)[-case$at],
                     label = case$over)
    expect_identical(units(out), if (case$over == "iter") "1000" else "NA",
                     label = case$over)
    for (k in 1:3)
      expect_equal(do.call(`[`, c(list(out@.Data), case$index(k))),
                   unname(quantile(case$cell(x@.Data), probs[k], na.rm = TRUE)),
                   label = paste(case$over, probs[k]))
  }
  # The 90 % band of cell (age 2, year 2003, unit M): values 12 and 24.
  band <- applyOver(x, "iter", range)
  expect_identical(dimnames(band)$iter, c("1", "2"))
  expect_identical(unname(band@.Data[2, 3, 2, 1, 1, ]), c(12, 24))
  # Values named in another order in some cells go under their own names.
  turning <- function(v) {
    r <- c(lo = min(v, na.rm = TRUE), hi = max(v, na.rm = TRUE))
    if (r[["lo"]] > 6) rev(r) else r
  }
  lohi <- applyOver(x, "iter", turning)
  a <- x@.Data
  expect_identical(dimnames(lohi)$iter, c("lo", "hi"))
  expect_identical(lohi@.Data[, , , , , "lo"],
                   pmin(a[, , , , , 1], a[, , , , , 2], na.rm = TRUE))
  expect_identical(lohi@.Data[, , , , , "hi"],
                   pmax(a[, , , , , 1], a[, , , , , 2], na.rm = TRUE))
})

test_that("any function applies over named dimensions, with units only where its result keeps them", {
  x <- two_units("kg")
  cases <- list(
    list(label = "sum is sumOver", out = applyOver(x, "age", sum),
         expected = sumOver(x, "age")),
    list(label = "mean by name, with its arguments", out = applyOver(x, "iter", "mean", na.rm = TRUE),
         expected = meanOver(x, "iter", na.rm = TRUE)),
    list(label = "a ratio of last to first year",
         out = applyOver(x, "year", function(v) v[3] / v[1]),
         expected = MarQuant(x@.Data[, 3, , , , , drop = FALSE] /
                               x@.Data[, 1, , , , , drop = FALSE],
                             dimnames = list(year = "1"), units = "NA")))
  for (case in cases) expect_identical(case$out, case$expected, label = case$label)
  expect_identical(units(applyOver(x, "age", max)), "kg")
  expect_identical(units(applyOver(x, "age", function(v) sum(v))), "NA")
  # A name is found where the call is made, as match.fun() finds it: a
  # function local to the caller too.
  by_local_name <- function() {
    spread <- function(v) max(v) - min(v)
    applyOver(x, "age", "spread")
  }
  expect_identical(by_local_name(), applyOver(x, "age", function(v) max(v) - min(v)))
})

test_that("summaries refuse dimensions and functions they cannot honour", {
  x <- two_units()
  cases <- list(
    list(label = "unknown dimension", call = quote(sumOver(x, "ages")),
         message = "unknown dimension \"ages\".*\"age\", \"year\", \"unit\", \"season\", \"area\", \"iter\""),
    list(label = "one dimension twice", call = quote(meanOver(x, c("age", "age"))),
         message = "names the age dimension twice"),
    list(label = "no dimension", call = quote(sumOver(x, character())),
         message = "'over' names the dimensions"),
    list(label = "a position", call = quote(sumOver(x, 1)),
         message = "'over' names the dimensions"),
    list(label = "not a quant array", call = quote(sumOver(x@.Data, "age")),
         message = "'x' must be a \"MarQuant\""),
    list(label = "bad na.rm", call = quote(sumOver(x, "age", na.rm = NA)),
         message = "'na.rm' must be TRUE or FALSE"),
    list(label = "several values over two dimensions",
         call = quote(applyOver(x, c("age", "year"), range)),
         message = "2 values per cell.*single dimension"),
    list(label = "quantiles named as years",
         call = quote(applyOver(x, "year", quantile, c(0.05, 0.5, 0.95), na.rm = TRUE)),
         message = "FUN names its values 5%, 50%, 95%, which cannot name years.*with words"),
    list(label = "values of varying length",
         call = quote(applyOver(x, "iter", function(v) v[!is.na(v)])),
         message = "same number of values.*between 1 and 2"),
    list(label = "no value", call = quote(applyOver(x, "age", function(v) NULL)),
         message = "must return numbers|same number of values"),
    list(label = "text", call = quote(applyOver(x, "age", function(v) "many")),
         message = "FUN must return numbers, not \"character\""),
    list(label = "other names in a later cell",
         call = quote(applyOver(x, "iter", function(v)
           if (v[2] > 20) c(lo = v[1], top = v[2]) else c(lo = v[1], hi = v[2]))),
         message = "name its values alike.*lo, hi for the first cell and lo, top for cell 9 of 12"),
    list(label = "names in some cells only",
         call = quote(applyOver(x, "iter", function(v)
           if (v[2] > 20) c(lo = v[1], hi = v[2]) else unname(v))),
         message = "no names for the first cell and lo, hi for cell 9 of 12"))
  for (case in cases) expect_error(eval(case$call), case$message, label = case$label)
})
