# Composites back from the data frames that stack their slots.

test_that("the constructors rebuild the identical composite from its stacked data frame", {
  n <- MarQuant(matrix(c(1.5, 2, NA, 4, 5, 6), 3), units = "1000",
                dimnames = list(age = 1:3, year = 2001:2002))
  wt <- MarQuant(matrix(0.1 * 1:6, 3), dimnames = dimnames(n)[1:2], units = "kg")
  total <- MarQuant(c(10, 20), dimnames = list(year = 2001:2002), units = "t")
  sims <- MarQuant(array(rnorm(24), c(3, 2, 1, 1, 1, 4)),
                   dimnames = dimnames(n)[1:2], units = "1000")
  by_sex <- MarQuant(array(0.5 * 1:12, c(3, 2, 2)), units = "1000",
                     dimnames = c(dimnames(n)[1:2], list(unit = c("F", "M"))))
  plus <- MarQuant(matrix(c(1, 2, 3, 4), 2), dimnames = list(age = c("1", "2+"), year = 2001:2002))
  shape <- MarQuant(matrix(0, 3, 2), dimnames = dimnames(n)[1:2])
  cases <- list(
    list(label = "a stock with totals and slots at age",
         x = MarStock(n, stock.n = n, catch.wt = wt, catch = total)),
    list(label = "a stock with iterations in one slot",
         x = MarStock(n, stock.n = sims, m = MarQuant(n * 0 + 0.2))),
    list(label = "a stock of two units", x = MarStock(by_sex, stock.n = by_sex)),
    list(label = "a population with a plus group", x = MarBiol(plus, n = plus)),
    list(label = "a catch", x = MarCatch(n, landings.n = n, landings = total)),
    list(label = "an index", x = MarIndex(n, index = n, effort = total)),
    list(label = "a survey index", x = MarIndexSurvey(n, index = n, catch.n = n)),
    list(label = "a fit", x = MarSR(ssb = total, rec = total * 2)))
  for (case in cases)
    expect_identical(rebuild_from_frame(case$x, as.data.frame(case$x)), case$x,
                     label = case$label)

  # What the data frame does not hold comes as to the constructor.
  stk <- MarStock(n, stock.n = n, name = "cod", desc = "made up")
  stk@range[c("plusgroup", "fbar.min", "fbar.max")] <- c(NA, 2, 3)
  df <- as.data.frame(stk)
  expect_identical(MarStock(df, range = stk@range, name = "cod", desc = "made up"), stk)
  catches <- list(MarCatch(n, landings.n = n))
  fleet <- MarFleet(shape, catches = catches, effort = total)
  expect_identical(MarFleet(as.data.frame(fleet), catches = catches, range = fleet@range),
                   fleet)
  # Rows in any order; slots that no row gives are NA.
  shuffled <- df[rev(seq_len(nrow(df))), ]
  attr(shuffled, "units") <- attr(df, "units")
  expect_identical(MarStock(shuffled, range = stk@range, name = "cod", desc = "made up"), stk)
  only <- MarStock(df[df$slot %in% c("stock.n", "catch"), ])
  expect_identical(only@stock.n, n)
  expect_true(all(is.na(only@m)))
  expect_identical(dim(only@m), dim(n))
})

test_that("a stacked data frame through a CSV file gives the same values and names", {
  n <- MarQuant(matrix(c(1 / 3, 2, NA, 4, 5, 6e6), 3), units = "1000",
                dimnames = list(age = 0:2, year = 1999:2000))
  stk <- MarStock(n, stock.n = n, catch = MarQuant(c(10.25, NA), dimnames = list(year = 1999:2000)),
                  m = MarQuant(n * 0 + 0.2), name = "plaice")
  cases <- list(
    list(label = "with row names", row.names = TRUE),
    list(label = "without row names", row.names = FALSE))
  for (case in cases) {
    csv <- tempfile(fileext = ".csv")
    utils::write.csv(as.data.frame(stk), csv, row.names = case$row.names)
    back <- MarStock(utils::read.csv(csv), name = "plaice")
    for (s in quant_slots_of(stk)) {
      expect_identical(dimnames(slot(back, s)), dimnames(slot(stk, s)),
                       label = paste(case$label, s))
      expect_equal(as.vector(slot(back, s)), as.vector(slot(stk, s)),
                   tolerance = 1e-14, label = paste(case$label, s))
    }
    expect_identical(back@range, stk@range, label = case$label)
    # The file has no units; set, they make the same stock.
    expect_identical(unique(unlist(units(back))), "NA", label = case$label)
    units(back) <- units(stk)
    expect_equal(back, stk, tolerance = 1e-14, label = case$label)
  }
})

test_that("stacked data frames that cannot be read unambiguously are refused, as MarQuant() refuses them", {
  n <- MarQuant(matrix(1:4, 2), dimnames = list(age = 1:2, year = 2001:2002))
  df <- as.data.frame(MarStock(n, stock.n = n))
  twice <- rbind(df, df[df$slot == "m", ][2, ])
  text <- df
  text$data <- as.character(text$data)
  no_slot <- df
  no_slot$slot[5] <- NA
  no_year <- df
  no_year$year[30] <- NA
  cases <- list(
    list(label = "a slot the class has not", call = quote(MarBiol(df)),
         message = "the data frame holds slots \"catch\", \"catch.n\", \"catch.wt\", \"discards\", ... that class \"MarBiol\" has not: its quant slots are n, m, wt, fec, spwn"),
    list(label = "a combination given twice", call = quote(MarStock(twice)),
         message = "slot \"m\" of the data frame: the data frame has 1 duplicate combination of age, year, unit, season, area, iter \\(rows 42 and 61: age 2, year 2001"),
    list(label = "values that are text", call = quote(MarStock(text)),
         message = "slot \"catch\" of the data frame: column 'data' must hold numbers, not \"character\""),
    list(label = "a row without its slot", call = quote(MarStock(no_slot)),
         message = "column 'slot' has missing values"),
    list(label = "a row without its year", call = quote(MarStock(no_year)),
         message = "slot \"landings.wt\" of the data frame: column 'year' has missing values"),
    list(label = "a frame without rows", call = quote(MarStock(df[0, ])),
         message = "the data frame has no rows: a stacked data frame needs one value at least"),
    list(label = "a slot both in the frame and as an argument",
         call = quote(MarStock(df, m = n)),
         message = "slot \"m\" is given both in the data frame and as an argument"))
  for (case in cases)
    expect_error(eval(case$call), case$message, class = "martideError", label = case$label)
})

test_that("a stacked data frame gives every slot its iterations, units, seasons and areas in one order", {
  dn <- list(age = 1:2, year = 2001:2002, unit = c("F", "M"), season = "all", area = "unique")
  q <- function(v) MarQuant(array(v, c(2, 2, 2, 1, 1, 2)),
                            dimnames = c(dn, list(iter = c("a", "b"))), units = "NA")
  stk <- MarStock(q(0), stock.n = q(1:16 * 10), stock.wt = q(1:16 / 10))
  df <- as.data.frame(stk)
  # The rows of the weights start at iteration b and unit M; those of the
  # numbers at a and F.
  wt_rows <- which(df$slot == "stock.wt")
  first <- wt_rows[df$iter[wt_rows] == "b" & df$unit[wt_rows] == "M"]
  cases <- list(
    list(label = "rows of one slot reordered", frame = df[c(first, setdiff(seq_len(nrow(df)), first)), ]),
    list(label = "rows reversed", frame = df[rev(seq_len(nrow(df))), ]),
    list(label = "through a CSV file, shuffled", frame = local({
      csv <- tempfile(fileext = ".csv")
      on.exit(unlink(csv))
      utils::write.csv(df[c(first, sample(setdiff(seq_len(nrow(df)), first))), ], csv,
                       row.names = FALSE)
      utils::read.csv(csv)
    })))
  for (case in cases) {
    back <- MarStock(case$frame)
    label <- case$label
    expect_identical(dimnames(back@stock.wt), dimnames(back@stock.n), label = label)
    # The same values under the same names, and sums that pair them so.
    order <- dimnames(back@stock.n)
    for (s in c("stock.n", "stock.wt")) {
      expect_identical(as.vector(slot(back, s)@.Data),
                       as.vector(slot(stk, s)[, , order$unit, , , order$iter]@.Data),
                       label = paste(label, s))
    }
    expect_equal(as.vector(tsb(back, years = 2002)@.Data),
                 as.vector(tsb(stk, years = 2002)[, , order$unit, , , order$iter]@.Data),
                 label = label)
  }
})

test_that("units given with a stacked data frame set one slot's or every slot's units", {
  n <- MarQuant(matrix(1:6, 3), dimnames = list(age = 1:3, year = 2001:2002), units = "1000")
  df <- as.data.frame(MarStock(n, stock.n = n, stock.wt = n))
  cases <- list(
    list(label = "one string for every slot", units = "kg",
         expected = c(stock.n = "kg", stock.wt = "kg", m = "kg")),
    list(label = "strings named by slot", units = c(stock.wt = "kg", stock.n = "1000"),
         expected = c(stock.n = "1000", stock.wt = "kg", m = "NA")))
  for (case in cases) {
    back <- MarStock(df, units = case$units)
    expect_identical(unlist(units(back))[names(case$expected)], case$expected,
                     label = case$label)
  }
  refused <- list(
    list(label = "a slot the class lacks", units = c(stock.n = "1000", n = "kg"), error = "not \"n\""),
    list(label = "two strings without names", units = c("1000", "kg"), error = "one string for every slot, not 2"),
    list(label = "a number", units = 1, error = "one string for every slot, or strings named by slot"))
  for (case in refused) {
    expect_error(MarStock(df, units = case$units), case$error, class = "martideInputError",
                 label = case$label)
  }
})
