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
  expect_identical(out$ylabs, c("t", "thousands", "t", "f"))
  expect_identical(as.vector(MarTide:::.stockCatch(stk)@.Data),
                   as.vector(colSums(catch.n(stk)@.Data[, , 1, 1, 1] *
                                       catch.wt(stk)@.Data[, , 1, 1, 1])))
})

test_that("a quant array's panels are titled by what varies and its axis by its units", {
  out <- drawn(plot(plotted_quant(2, unit = c("F", "M"), area = c("north", "south"))))
  expect_identical(out$titles, c("unit F, area north", "unit M, area north",
                                 "unit F, area south", "unit M, area south"))
  expect_identical(out$ylabs, rep("values (thousands)", 4))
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

test_that("a summary of quantiles over iterations prints each quantile as a row of its own", {
  shown <- function(x) capture.output(show(x))
  two_ages <- MarQuant(array(1:12, c(2, 2, 1, 1, 1, 3)),
                       dimnames = list(age = 1:2, year = 2001:2002,
                                       iter = c("5%", "50%", "95%")))
  cases <- list(
    list(label = "5%, 50%, 95%", x = by_iter(1:6, c("5%", "50%", "95%")),
         heading = "quantiles over iterations: 5%, 50%, 95%",
         rows = c("^ *5% +1 +2$", "^ *50% +3 +4$", "^ *95% +5 +6$")),
    # No median: the two quantiles, not a midpoint between them.
    list(label = "5% and 95%", x = by_iter(c(1, 2, 9, 10), c("5%", "95%")),
         heading = "quantiles over iterations: 5%, 95%",
         rows = c("^ *5% +1 +2$", "^ *95% +9 +10$")),
    list(label = "out of order, as stored", x = by_iter(1:6, c("95%", "5%", "50%")),
         heading = "quantiles over iterations: 95%, 5%, 50%",
         rows = c("^ *95% +1 +2$", "^ *5% +3 +4$", "^ *50% +5 +6$")),
    list(label = "two ages", x = two_ages,
         heading = "quantiles over iterations: 5%, 50%, 95%",
         rows = c("^ *1 5% +1 +3$", "^ *1 50% +5 +7$", "^ *1 95% +9 +11$",
                  "^ *2 5% +2 +4$", "^ *2 95% +10 +12$")),
    # Iterations of a simulation are still summarised by their median.
    list(label = "iterations", x = by_iter(c(1, 2, 3, 4, 9, 9), c("1", "2", "3")),
         heading = "median of 3 iterations", rows = "^ *all +3 +4$"))
  for (case in cases) {
    out <- shown(case$x)
    expect_true(case$heading %in% out, label = case$label)
    for (row in case$rows)
      expect_identical(sum(grepl(row, out)), 1L, label = paste(case$label, row))
    if (!grepl("median", case$heading))
      expect_false(any(grepl("median", out)), label = case$label)
  }
  # What a modeller writes.
  set.seed(2)
  runs <- MarQuant(array(rlnorm(3 * 100), c(1, 3, 1, 1, 1, 100)),
                   dimnames = list(age = "all", year = 2001:2003))
  q <- applyOver(runs, "iter", quantile, c(0.05, 0.5, 0.95))
  out <- shown(q)
  expect_true("quantiles over iterations: 5%, 50%, 95%" %in% out)
  expect_identical(length(grep("^ *(5|50|95)% ", out)), 3L)
})

test_that("after plot() the last panel's coordinates stay in place for abline()", {
  stk <- plotted_stock(plotted_quant(3))
  cases <- list(
    list(label = "one panel", plot = function() plot(plotted_quant(4, ages = "all")),
         x = c(2001, 2010), y = c(1, 17)),
    list(label = "ages with a legend", plot = function() plot(plotted_quant(4)),
         x = c(2001, 2010), y = c(1, 17)),
    list(label = "panels by unit",
         plot = function() plot(plotted_quant(1, unit = c("F", "M"))),
         x = c(2001, 2010), y = c(1, 17)),
    list(label = "panels by age", plot = function() plot(plotted_quant(3, ages = 1:12)),
         x = c(2001, 2010), y = c(1, 17)),
    # Of a stock, the mean F panel.
    list(label = "a stock", plot = function() plot(stk),
         x = c(2001, 2010), y = range(apply(fbar(stk)@.Data, 2, median))))
  for (case in cases) {
    out <- drawn({
      case$plot()
      abline(h = 5, v = 2005)
    })
    expect_true(out$usr[1L] < case$x[1L] && out$usr[2L] > case$x[2L] &&
                  out$usr[2L] < case$x[2L] + 1, label = case$label)
    expect_true(out$usr[3L] <= 0 && out$usr[4L] >= case$y[2L] &&
                  out$usr[4L] < 2 * case$y[2L], label = case$label)
    expect_identical(out$refs[[length(out$refs)]], list(h = 5, v = 2005),
                     label = case$label)
    # ... and so does the last panel's place on the device.
    expect_identical(out$regions, out$last_regions, label = case$label)
    # The next plot starts on the device as the figure found it.
    expect_true(out$par_kept, label = case$label)
  }
  # A layout of the user's own, set after the figure, is kept, even one
  # that repeats the figure's grid of a panel and a legend.
  for (grid in list(c(1L, 2L), c(2L, 2L))) {
    png(tempfile(fileext = ".png"))
    plot(plotted_quant(2))
    par(mfrow = grid)
    plot(1:3)
    expect_identical(par("mfrow"), grid)
    dev.off()
  }
  # Two figures in a row: the second finds the device as the first did.
  twice <- drawn({
    plot(plotted_quant(2))
    plot(plotted_stock(plotted_quant(2)))
  })
  expect_true(twice$par_kept)
  expect_identical(twice$titles[[4L]], "Mean F (ages 1-3)")
  # One hook does it for every figure.
  expect_identical(sum(vapply(getHook("before.plot.new"), identical, NA,
                              MarTide:::.restoreFigure)), 1L)
})

test_that("reference lines go into every panel of a quant array and into the named panels of a stock", {
  stk <- plotted_stock(plotted_quant(3))
  cases <- list(
    list(label = "quant array: h and v", plot = function() plot(plotted_quant(1), h = 5, v = 2004),
         refs = list(list(h = 5, v = 2004))),
    list(label = "quant array, panels by unit",
         plot = function() plot(plotted_quant(1, unit = c("F", "M")), h = c(2, 4)),
         refs = rep(list(list(h = c(2, 4), v = NULL)), 2)),
    list(label = "stock: h by panel, v in all",
         plot = function() plot(stk, h = list(ssb = c(100, 200), fbar = 0.3), v = 2005),
         refs = list(list(h = NULL, v = 2005), list(h = NULL, v = 2005),
                     list(h = c(100, 200), v = 2005), list(h = 0.3, v = 2005))),
    list(label = "stock: a named vector, v by panel",
         plot = function() plot(stk, h = c(fbar = 0.3, fbar = 0.5), v = list(catch = 2003)),
         refs = list(list(h = NULL, v = 2003), list(h = c(0.3, 0.5), v = NULL))))
  for (case in cases) {
    out <- drawn(case$plot())
    expect_identical(out$refs, case$refs, label = case$label)
  }
  # A line beyond the values widens the axis, so that it is seen.
  high <- drawn(plot(plotted_quant(1), h = 40, v = 2015))
  expect_gte(high$usr[4L], 40)
  expect_gte(high$usr[2L], 2015)
  refusals <- list(
    list(label = "stock: h without panels", plot = function() plot(stk, h = 0.3),
         class = "martideInputError", message = "names the panel"),
    list(label = "stock: no such panel", plot = function() plot(stk, h = list(SSB = 1)),
         class = "martideNamesError", message = "\"SSB\".*\"catch\", \"recruitment\", \"ssb\", \"fbar\""),
    list(label = "not numbers", plot = function() plot(plotted_quant(1), h = "1"),
         class = "martideInputError", message = "finite numbers"),
    list(label = "NA", plot = function() plot(plotted_quant(1), v = NA_real_),
         class = "martideInputError", message = "finite numbers"),
    list(label = "stock: NA in a panel", plot = function() plot(stk, h = list(fbar = NA)),
         class = "martideInputError", message = "finite numbers"),
    list(label = "a y", plot = function() plot(plotted_quant(1), 1:3),
         class = "martideInputError", message = "takes no 'y'"))
  for (case in refusals) {
    file <- tempfile(fileext = ".png")
    png(file)
    expect_error(case$plot(), case$message, class = case$class, label = case$label)
    dev.off()
  }
})

test_that("more than five ages are drawn as a panel for each age", {
  at_ages <- function(n, iters = 3, unit = "unique") {
    plotted_quant(iters, ages = seq_len(n), unit = unit)
  }
  cases <- list(
    list(label = "5 ages: one panel and a legend", x = at_ages(5),
         plot_new = 2L, bands = 5L, titles = "", legend = c("age", 1:5)),
    list(label = "6 ages", x = at_ages(6), plot_new = 6L, bands = 6L,
         titles = paste("age", 1:6), legend = NULL),
    list(label = "15 ages", x = at_ages(15), plot_new = 15L, bands = 15L,
         titles = paste("age", 1:15), legend = NULL),
    list(label = "30 ages", x = at_ages(30), plot_new = 30L, bands = 30L,
         titles = paste("age", 1:30), legend = NULL),
    # Units are the lines of each age's panel, named in the legend.
    list(label = "15 ages of two units", x = at_ages(15, unit = c("F", "M")),
         plot_new = 16L, bands = 30L, titles = paste("age", 1:15),
         legend = c("unit F", "unit M")))
  for (case in cases) {
    out <- drawn(plot(case$x))
    expect_identical(out$count("C_plot_new"), case$plot_new, label = case$label)
    expect_identical(out$count("C_polygon"), case$bands, label = case$label)
    expect_identical(out$titles, case$titles, label = case$label)
    expect_identical(out$texts, case$legend, label = case$label)
    # Each line is the median of its own age (and unit), in order.
    x <- case$x
    medians <- apply(x@.Data, 1:5, median)
    expected <- lapply(seq_len(dim(x)[1L] * dim(x)[3L]), function(k) {
      age <- if (dim(x)[1L] > 5L) (k - 1L) %/% dim(x)[3L] + 1L else k
      unit <- if (dim(x)[1L] > 5L) (k - 1L) %% dim(x)[3L] + 1L else 1L
      as.vector(medians[age, , unit, 1, 1])
    })
    expect_equal(out$lines, expected, label = case$label)
  }
  # A panel for each age has its own axis: the oldest, of small numbers,
  # is not flattened by the youngest.
  x <- at_ages(12)
  x[12, ] <- x[12, ] / 1000
  small <- drawn(plot(x))
  expect_lt(small$usr[4L], 1)
  # The axis labels of the small panels go once into the outer margin.
  expect_true(all(c("year", "values (thousands)") %in% small$notes))
})

test_that("infinite values are marked on the panel's edge and named in the note, unlike NA", {
  cases <- list(
    list(label = "Inf in a line", x = by_iter(c(1, Inf, 3), "1", years = 2001:2003),
         pch = 24, at = 2002, edge = 4L, note = "Inf on the top edge"),
    list(label = "-Inf in a line", x = by_iter(c(1, -Inf, 3), "1", years = 2001:2003),
         pch = 25, at = 2002, edge = 3L, note = "-Inf on the bottom edge"),
    list(label = "NA in a line", x = by_iter(c(1, NA, 3), "1", years = 2001:2003),
         pch = NULL, note = NULL),
    # Inf in every iteration of a year: line and band are infinite there.
    list(label = "Inf in every iteration",
         x = by_iter(c(1, Inf, 3, 2, Inf, 4, 3, Inf, 5), c("1", "2", "3"),
                     years = 2001:2003),
         pch = 24, at = 2002, edge = 4L,
         note = "lines: median of 3 iterations; bands: 5% to 95%; Inf on the top edge"))
  for (case in cases) {
    out <- drawn(plot(case$x))
    marks <- Filter(function(p) any(p$pch %in% c(24, 25)), out$points)
    if (is.null(case$pch)) {
      expect_length(marks, 0)
      expect_false(any(grepl("Inf", out$notes)), label = case$label)
      next
    }
    expect_length(marks, 1)
    expect_identical(marks[[1L]]$pch, case$pch, label = case$label)
    expect_identical(marks[[1L]]$x, case$at, label = case$label)
    expect_identical(marks[[1L]]$y, out$usr[case$edge], label = case$label)
    expect_identical(out$notes, case$note, label = case$label)
  }
  # A band that runs to infinity runs to the top edge, and the note says so.
  up <- drawn(plot(by_iter(c(1, 2, 3, 4, 5, Inf), c("5%", "50%", "95%"))))
  expect_identical(max(unlist(up$bands)), up$usr[4L])
  expect_false(any(is.infinite(unlist(up$bands))))
  expect_identical(up$notes, paste0("lines: 50% quantile over iterations; ",
                                    "bands: 5% to 95%; Inf on the top edge"))
  # Both signs.
  both <- drawn(plot(by_iter(c(1, Inf, -Inf), "1", years = 2001:2003)))
  expect_identical(both$notes, "Inf on the top edge, -Inf on the bottom edge")
  marks <- Filter(function(p) any(p$pch %in% c(24, 25)), both$points)
  expect_identical(marks, list(list(x = c(2002, 2003), y = both$usr[4:3],
                                    pch = c(24, 25))))
  # The note of a stock says so too.
  x <- plotted_quant(1)
  x[1, 3] <- Inf
  stock <- drawn(plot(plotted_stock(x)))
  expect_true(any(grepl("Inf on the top edge", stock$notes)))
})

test_that("a stock's note says what lines and bands are in each panel when their iterations differ", {
  thirty <- plotted_quant(30)
  one_catch <- plotted_quant(1, ages = "all")
  thirty_catch <- plotted_quant(30, ages = "all")
  cases <- list(
    list(label = "catch of one iteration, the rest of 30",
         x = plotted_stock(thirty, catch = one_catch),
         note = paste0("lines: median of 30 iterations; bands: 5% to 95%; ",
                       "Catch: one iteration, no band")),
    list(label = "all of 30", x = plotted_stock(thirty, catch = thirty_catch),
         note = "lines: median of 30 iterations; bands: 5% to 95%"),
    list(label = "all of one", x = plotted_stock(plotted_quant(1), catch = one_catch),
         note = character()))
  for (case in cases) {
    out <- drawn(plot(case$x))
    expect_identical(out$notes, case$note, label = case$label)
  }
})

test_that("axes name units in words and write their ticks without scientific notation", {
  one <- function(units, values = c(0, 125000, 250000)) {
    MarQuant(matrix(values, 1), dimnames = list(age = 1, year = 2001:2003), units = units)
  }
  cases <- list(
    list(units = "1000 * kg", ylab = "values (t)"),
    list(units = "kt", ylab = "values (thousand t)"),
    list(units = "1000 * t", ylab = "values (thousand t)"),
    list(units = "Thousands", ylab = "values (thousands)"),
    list(units = "1e6", ylab = "values (millions)"),
    list(units = "tonnes", ylab = "values (t)"),
    list(units = "kg / (1000 * kg)", ylab = "values (kg / (1000 * kg))"),
    list(units = "f", ylab = "values (f)"),
    list(units = "NA", ylab = "values"))
  for (case in cases) {
    out <- drawn(plot(one(case$units)))
    expect_identical(out$ylabs, case$ylab, label = case$units)
  }
  ticks <- drawn(plot(one("1000")))$yticks[[1L]]
  expect_true("250,000" %in% ticks)
  expect_false(any(grepl("e\\+", ticks)))
  # Ticks too long to write out keep R's notation.
  expect_true(any(grepl("e\\+", drawn(plot(one("1", c(0, 1e15, 2e15))))$yticks[[1L]])))
})
