# Quant arrays as long data frames and back, and composites stacked by slot.

test_that("a quant array becomes one row per value with typed dimension columns", {
  q <- MarQuant(array(c(1.5, NA, 3, 4, 5, 6, 7, 8), c(2, 2, 2)),
                dimnames = list(age = 0:1, year = 2019:2020, unit = c("M", "F")),
                units = "kg")
  expected <- data.frame(
    age = rep(0:1, 4), year = rep(c(2019L, 2019L, 2020L, 2020L), 2),
    unit = factor(rep(c("M", "F"), each = 4), levels = c("M", "F")),
    season = factor(rep("all", 8)), area = factor(rep("unique", 8)),
    iter = rep(1L, 8), data = c(1.5, NA, 3, 4, 5, 6, 7, 8))
  attr(expected, "units") <- "kg"
  expect_identical(as.data.frame(q), expected)

  cases <- list(
    list(label = "a total", q = MarQuant(1:3, dimnames = list(year = 2001:2003)),
         column = "age", expected = rep("all", 3)),
    list(label = "a plus group", q = MarQuant(matrix(1:2, 2), dimnames = list(age = c("1", "2+"))),
         column = "age", expected = c("1", "2+")),
    list(label = "named iterations",
         q = new("MarQuant", array(1:2, c(1, 1, 1, 1, 1, 2), dimnames = list(
           age = "all", year = "2001", unit = "unique", season = "all",
           area = "unique", iter = c("low", "high")))),
         column = "iter", expected = factor(c("low", "high"), levels = c("low", "high"))),
    list(label = "numbered iterations", q = MarQuant(array(1:3, c(1, 1, 1, 1, 1, 3))),
         column = "iter", expected = 1:3),
    list(label = "years written with a leading zero",
         q = MarQuant(1:2, dimnames = list(year = c("01", "02"))),
         column = "year", expected = c("01", "02")))
  for (case in cases)
    expect_identical(as.data.frame(case$q)[[case$column]], case$expected,
                     label = case$label)
})

test_that("MarQuant() rebuilds the identical quant array from its data frame", {
  seasonal <- MarQuant(array(seq_len(2 * 3 * 4 * 2), c(2, 3, 1, 4, 2)),
                       dimnames = list(age = 1:2, year = 2001:2003,
                                       area = c("north", "south")), units = "t")
  cases <- list(
    list(label = "ages by years", q = MarQuant(matrix(1:6, 2), dimnames = list(age = 3:4, year = 1999:2001), units = "1000")),
    list(label = "iterations", q = MarQuant(array(rnorm(24), c(2, 3, 1, 1, 1, 4)), units = "kg")),
    list(label = "seasons and areas", q = seasonal),
    list(label = "units in a chosen order", q = MarQuant(array(1:4, c(1, 2, 2)), dimnames = list(unit = c("M", "F")))),
    list(label = "a total with NA", q = MarQuant(c(NA, 2, NA), dimnames = list(year = 2010:2012))),
    list(label = "logical values", q = MarQuant(matrix(1:4, 2) > 2)),
    list(label = "ages that are names", q = MarQuant(matrix(1:4, 2), dimnames = list(age = c("juvenile", "adult")))),
    list(label = "negative ages and names with zeros",
         q = MarQuant(matrix(1:4, 2), dimnames = list(age = -1:0, year = c("01", "02")))),
    list(label = "named iterations",
         q = new("MarQuant", array(c(2.5, 3.5), c(1, 1, 1, 1, 1, 2), dimnames = list(
           age = "all", year = "1", unit = "unique", season = "all",
           area = "unique", iter = c("b", "a"))), units = "f")))
  for (case in cases)
    expect_identical(MarQuant(as.data.frame(case$q)), case$q, label = case$label)
  # Rows in any order, and columns in any order.
  df <- as.data.frame(seasonal)
  shuffled <- df[rev(seq_len(nrow(df))), rev(names(df))]
  attr(shuffled, "units") <- "t"
  expect_identical(MarQuant(shuffled), seasonal)
  expect_identical(units(MarQuant(df, units = "kg")), "kg")
})

test_that("MarQuant() fills what a data frame leaves out", {
  df <- data.frame(age = c(1, 2, 1), year = c(2001, 2001, 2003), data = c(10, 20, 30))
  q <- MarQuant(df)
  expect_identical(q@.Data, array(c(10, 20, NA, NA, 30, NA), c(2, 3, 1, 1, 1),
                                  dimnames = list(age = c("1", "2"),
                                                  year = c("2001", "2002", "2003"),
                                                  unit = "unique", season = "all",
                                                  area = "unique")))
  expect_identical(units(q), "NA")
  by_area <- MarQuant(data.frame(area = factor(c("south", "north"), levels = c("north", "south")),
                                 data = 1:2))
  expect_identical(dimnames(by_area)$area, c("north", "south"))
  expect_identical(as.vector(by_area@.Data), 2:1)
  expect_identical(dimnames(by_area)[1:4],
                   list(age = "all", year = "1", unit = "unique", season = "all"))
  tibble_like <- data.frame(year = 2001:2002, iter = c(7L, 7L), data = 1:2)
  expect_identical(dim(MarQuant(tibble_like)), c(1L, 2L, 1L, 1L, 1L))
})

test_that("MarQuant() refuses data frames it cannot read unambiguously", {
  stk <- MarStock(MarQuant(matrix(1:4, 2)))
  cases <- list(
    list(label = "a combination twice",
         df = data.frame(age = c(1, 1, 2), year = c(2001, 2001, 2001), data = 1:3),
         message = "1 duplicate combination of age, year \\(rows 1 and 2: age 1, year 2001\\)"),
    list(label = "no data column", df = data.frame(age = 1:2, value = 1:2),
         message = "needs a column 'data'"),
    list(label = "a missing year", df = data.frame(year = c(2001, NA), data = 1:2),
         message = "column 'year' has missing values"),
    list(label = "an infinite year", df = data.frame(year = c(2001, Inf), data = 1:2),
         message = "column 'year' has infinite values: every row needs a finite year"),
    list(label = "an infinite age as text", df = data.frame(age = c("1", "-Inf"), data = 1:2),
         message = "column 'age' has infinite values"),
    list(label = "text for data", df = data.frame(year = 1:2, data = c("a", "b")),
         message = "column 'data' must hold numbers, not \"character\""),
    list(label = "several slots", df = as.data.frame(stk),
         message = "stacks several slots \\(catch, catch.n, catch.wt, discards\\)"),
    list(label = "no rows", df = data.frame(year = integer(), data = double()),
         message = "has no rows"))
  for (case in cases) expect_error(MarQuant(case$df), case$message, label = case$label)
  expect_error(MarQuant(data.frame(data = 1), dimnames = list(age = 1)),
               "a data frame names its own dimensions")
})

test_that("a composite stacks its quant slots under a slot column", {
  n <- MarQuant(matrix(c(1, 2, 3, 4), 2), dimnames = list(age = 1:2, year = 2001:2002),
                units = "1000")
  total <- MarQuant(c(10, 20), dimnames = list(year = 2001:2002), units = "t")
  stk <- MarStock(n, stock.n = n, catch = total)
  df <- as.data.frame(stk)
  slots <- c("catch", "catch.n", "catch.wt", "discards", "discards.n",
             "discards.wt", "landings", "landings.n", "landings.wt", "stock",
             "stock.n", "stock.wt", "m", "mat", "harvest", "harvest.spwn",
             "m.spwn")
  expect_identical(names(df), c("slot", "age", "year", "unit", "season", "area",
                                "iter", "data"))
  expect_identical(levels(df$slot), slots)
  # Ages "all" of the catch and 1, 2 of the others: names throughout.
  expect_identical(df$age[df$slot == "catch"], c("all", "all"))
  expect_identical(df$age[df$slot == "stock.n"], c("1", "2", "1", "2"))
  expect_identical(df$year[df$slot == "stock.n"], c(2001L, 2001L, 2002L, 2002L))
  expect_identical(df$data[df$slot == "stock.n"], c(1, 2, 3, 4))
  expect_identical(attr(df, "units")[c("catch", "stock.n", "m")],
                   c(catch = "t", stock.n = "1000", m = "NA"))
  # One slot of it is the slot's array again, units included.
  expect_identical(MarQuant(df[df$slot == "stock.n", ]), n)
  expect_identical(MarQuant(df[df$slot == "catch", ]), total)

  biol <- MarBiol(n = n)
  expect_identical(levels(as.data.frame(biol)$slot), c("n", "m", "wt", "fec", "spwn"))
  expect_identical(as.data.frame(biol)$age, rep(1:2, 10))
})

test_that("as.matrix() gives the ages by years of one unit, season, area and iteration, or refuses", {
  dn <- list(age = 1:3, year = 2001:2004)
  n <- MarQuant(matrix(1:12, 3), dimnames = dn, units = "1000")
  expect_identical(as.matrix(n), matrix(1:12, 3, dimnames = list(age = c("1", "2", "3"),
                                                               year = as.character(2001:2004))))
  expect_identical(as.matrix(n[2:3, "2002"]),
                   matrix(c(5L, 6L), 2, dimnames = list(age = c("2", "3"), year = "2002")))
  longer <- list(
    list(label = "two units", x = MarQuant(array(1, c(3, 4, 2)),
                                           dimnames = c(dn, list(unit = c("F", "M")))),
         message = "x has 2 units: select one"),
    list(label = "two seasons and three iterations",
         x = MarQuant(array(1, c(3, 4, 1, 2, 1, 3)), dimnames = c(dn, list(season = 1:2))),
         message = "x has 2 seasons and 3 iterations"),
    list(label = "two areas", x = MarQuant(array(1, c(3, 4, 1, 1, 2)),
                                           dimnames = c(dn, list(area = c("n", "s")))),
         message = "x has 2 areas"))
  for (case in longer)
    expect_error(as.matrix(case$x), case$message, class = "martideShapeError",
                 label = case$label)
  # A matrix of the ages by years combines as the quant array's own array,
  # under the quant array's names, over every iteration.
  m <- matrix(c(2, 0.5), 3, 4)
  cases <- list(
    list(label = "n * m", out = n * m, values = as.vector(n@.Data) * as.vector(m)),
    list(label = "m / n", out = m / n, values = as.vector(m) / as.vector(n@.Data)),
    list(label = "n * as.matrix(n)", out = n * as.matrix(n), values = as.vector(n@.Data)^2),
    list(label = "over iterations", out = MarQuant(array(1:24, c(3, 4, 1, 1, 1, 2)),
                                                   dimnames = dn) * m,
         values = 1:24 * rep(as.vector(m), 2)))
  for (case in cases) {
    expect_s4_class(case$out, "MarQuant")
    expect_equal(as.vector(case$out@.Data), case$values, label = case$label)
  }
  expect_identical(dimnames(n * m), dimnames(n))
  # A matrix of other names, or of other extents, is refused; so is one for
  # a quant array of two units, which it would meet by position.
  expect_error(n * matrix(1, 3, 4, dimnames = list(age = 0:2, year = 2001:2004)),
               "other age names", class = "martideNamesError")
  expect_error(n * matrix(1, 4, 3), "only when it has the quant array's dimensions",
               class = "martideShapeError")
  expect_error(longer[[1]]$x * matrix(1, 3, 4), "only when it has the quant array's dimensions",
               class = "martideShapeError")
})
