# Pictures of quant arrays and stocks, drawn to PNG files: one panel per
# unit, season and area, one line per age, bands only where there are
# iterations to make them, and nothing lost for missing values.

test_that("a quant array is drawn as one line per age in one panel per unit, season and area", {
  na_only <- plotted_quant(2)
  na_only[] <- NA
  cases <- list(
    list(label = "one iteration", x = plotted_quant(1),
         panels = 2L, bands = 0L, note = 0L),
    list(label = "iterations", x = plotted_quant(20),
         panels = 2L, bands = 3L, note = 1L),
    list(label = "two units by two areas",
         x = plotted_quant(5, unit = c("F", "M"), area = c("north", "south")),
         panels = 5L, bands = 12L, note = 1L),
    list(label = "a total", x = plotted_quant(5, ages = "all"),
         panels = 1L, bands = 1L, note = 1L),
    list(label = "one year", x = plotted_quant(5, years = 2020),
         panels = 2L, bands = 0L, note = 1L),
    list(label = "only NA", x = na_only, panels = 2L, bands = 0L, note = 1L))
  for (case in cases) {
    out <- drawn(plot(case$x))
    expect_identical(out$count("C_plot_new"), case$panels, label = case$label)
    expect_identical(out$count("C_polygon"), case$bands, label = case$label)
    expect_identical(out$count("C_mtext"), case$note, label = case$label)
    expect_gt(file.size(out$file), 1000)
    expect_true(out$par_kept, label = case$label)
  }
  # A single year's band is a bar, one per age; every value is a point.
  one_year <- drawn(plot(plotted_quant(5, years = 2020)))
  expect_gte(one_year$count("C_segments"), 3)
  expect_gte(one_year$count("C_plotXY"), 6)
  expect_error(plot(plotted_quant(), 1:3), "takes no 'y'")
})

test_that("a stock is drawn as catch, recruitment, SSB and mean F with bands across iterations", {
  empty <- MarStock(plotted_quant(1))
  cases <- list(
    list(label = "one iteration", x = plotted_stock(plotted_quant(1)), panels = 4L, bands = 0L),
    list(label = "iterations", x = plotted_stock(plotted_quant(30)), panels = 4L, bands = 4L),
    list(label = "two units, with a legend",
         x = plotted_stock(plotted_quant(30, unit = c("F", "M"))), panels = 5L, bands = 8L),
    list(label = "nothing known", x = empty, panels = 4L, bands = 0L))
  for (case in cases) {
    out <- drawn(plot(case$x, main = "a stock"))
    expect_identical(out$count("C_plot_new"), case$panels, label = case$label)
    expect_identical(out$count("C_polygon"), case$bands, label = case$label)
    expect_true(out$par_kept, label = case$label)
  }
  # The four titles in order, their units on the axis, and the catch from
  # numbers times weights when the catch slot holds nothing.
  stk <- plotted_stock(plotted_quant(1))
  units(stk) <- c(stock.n = "1000", stock.wt = "kg", harvest = "f",
                  catch.n = "1000", catch.wt = "kg")
  stk@range[c("fbar.min", "fbar.max")] <- c(2, 3)
  out <- drawn(plot(stk))
  expect_identical(out$titles, c("Catch", "Recruitment (age 1)",
                                 "Spawning stock biomass", "Mean F (ages 2-3)"))
  expect_identical(out$ylabs, c("1000 * kg", "1000", "1000 * kg", "f"))
  expect_identical(as.vector(MarTide:::.stockCatch(stk)@.Data),
                   as.vector(colSums(catch.n(stk)@.Data[, , 1, 1, 1] *
                                       catch.wt(stk)@.Data[, , 1, 1, 1])))
})

test_that("a quant array's panels are titled by what varies and its axis by its units", {
  out <- drawn(plot(plotted_quant(2, unit = c("F", "M"), area = c("north", "south"))))
  expect_identical(out$titles, c("unit F, area north", "unit M, area north",
                                 "unit F, area south", "unit M, area south"))
  expect_identical(out$ylabs, rep("values (1000)", 4))
  total <- drawn(plot(plotted_quant(1, ages = "all"), ylab = "catch (t)"))
  expect_identical(total$titles, "age all")
  expect_identical(total$ylabs, "catch (t)")
  # A title of its own goes over the single panel, and over the figure when
  # there are several.
  titled <- drawn(plot(plotted_quant(1), main = "numbers"))
  expect_identical(titled$titles, "numbers")
  expect_identical(titled$count("C_mtext"), 0L)
  panels <- drawn(plot(plotted_quant(1, unit = c("F", "M")), main = "numbers"))
  expect_identical(panels$titles, c("unit F", "unit M"))
  expect_identical(panels$count("C_mtext"), 1L)
})

test_that("iterations that are quantiles are drawn as the line and band they state", {
  # One age, two years; the entries of each iteration are written out, so
  # that the band and the line can be read off the table.
  cases <- list(
    list(label = "5%, 50%, 95%", x = by_iter(1:6, c("5%", "50%", "95%")),
         band = c(1, 2, 6, 5), line = c(3, 4),
         note = "lines: 50% quantile over iterations; bands: 5% to 95%"),
    list(label = "quantiles out of order",
         x = by_iter(1:6, c("95%", "5%", "50%")),
         band = c(3, 4, 2, 1), line = c(5, 6),
         note = "lines: 50% quantile over iterations; bands: 5% to 95%"),
    list(label = "five quantiles",
         x = by_iter(1:10, c("2.5%", "25%", "50%", "75%", "97.5%")),
         band = c(1, 2, 10, 9), line = c(5, 6),
         note = "lines: 50% quantile over iterations; bands: 2.5% to 97.5%"),
    list(label = "no median: the entry nearest to 50%",
         x = by_iter(1:6, c("10%", "40%", "90%")),
         band = c(1, 2, 6, 5), line = c(3, 4),
         note = "lines: 40% quantile over iterations; bands: 10% to 90%"),
    # MarQuant() drops a sixth dimension of one; new() keeps it.
    list(label = "a median alone",
         x = new("MarQuant", array(1:2, c(1, 2, 1, 1, 1, 1),
                                   dimnames = list(age = "all", year = 2001:2002,
                                                   NULL, NULL, NULL, iter = "50%"))),
         band = NULL, line = c(1, 2),
         note = "lines: 50% quantile over iterations"),
    # Names that are not all percentages are iterations: the band is their
    # 5 % and 95 % quantiles, the line their median.
    list(label = "iterations named otherwise",
         x = by_iter(1:6, c("5%", "50%", "run 3")),
         band = c(quantile(c(1, 3, 5), 0.05), quantile(c(2, 4, 6), 0.05),
                  quantile(c(2, 4, 6), 0.95), quantile(c(1, 3, 5), 0.95)),
         line = c(3, 4),
         note = "lines: median of 3 iterations; bands: 5% to 95%"))
  for (case in cases) {
    out <- drawn(plot(case$x))
    expect_equal(unname(unlist(out$bands)), unname(case$band), label = case$label)
    expect_equal(out$lines, list(case$line), label = case$label)
    expect_identical(out$notes, case$note, label = case$label)
  }
  # The quantiles of a summary span what the iterations they summarise span.
  set.seed(1)
  x <- MarQuant(array(rlnorm(2 * 200), c(1, 2, 1, 1, 1, 200)),
                dimnames = list(age = "all", year = 2001:2002))
  summary <- drawn(plot(applyOver(x, "iter", quantile, c(0.05, 0.5, 0.95))))
  iterations <- drawn(plot(x))
  expect_equal(summary$bands, iterations$bands)
  expect_equal(summary$lines, iterations$lines)
})

test_that("a stock whose SSB needs an unset slot gets an empty SSB panel that names it", {
  x <- plotted_quant(1)
  stk <- MarStock(x, stock.n = x, stock.wt = x, mat = x, m = x, harvest = x,
                  catch.n = x, catch.wt = x)
  expect_error(ssb(stk), "harvest.spwn")
  out <- drawn(plot(stk))
  expect_identical(out$count("C_plot_new"), 4L)
  expect_identical(out$texts, "no values\nset harvest.spwn, m.spwn")
  # The other panels are drawn as before.
  expect_identical(out$titles[[3L]], "Spawning stock biomass")
  expect_false(anyNA(unlist(out$lines[-3L])))
})
