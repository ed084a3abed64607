skip_if_not_installed("ggplot2")

# The facets and layers of a ggplot as built.
built <- function(p) {
  b <- ggplot2::ggplot_build(p)
  list(panels = nrow(b$layout$layout),
       layers = vapply(p$layers, function(l) class(l$geom)[1L], ""),
       data = b$data)
}

test_that("autoplot() of a stock gives the four panels of plot() with its numbers", {
  x <- plotted_quant(iters = 20, ages = 1:3, years = 2001:2005)
  stk <- plotted_stock(x)
  p <- ggplot2::autoplot(stk)
  b <- built(p)
  expect_equal(b$panels, 4L)
  expect_true(all(c("GeomRibbon", "GeomLine") %in% b$layers))
  frame <- ggplot2::fortify(stk)
  expect_identical(levels(frame$panel), c("Catch", "Recruitment", "SSB", "Mean F"))
  ssb_median <- apply(ssb(stk)@.Data, 2, stats::median)
  expect_equal(frame$data[frame$panel == "SSB"], unname(ssb_median))
  expect_match(attr(frame, "note"), "median of 20 iterations")
  # Each panel is titled with its units, as plot() labels its axes.
  units(stk) <- c(stock.n = "1000", stock.wt = "kg")
  strips <- ggplot2::autoplot(stk)$facet$params$labeller(data.frame(panel = levels(frame$panel)))
  expect_identical(strips$panel[3], "SSB (t)")
})

test_that("autoplot() draws ages as lines, or as facets of their own beyond five ages and for indices", {
  cases <- list(
    list(label = "three ages", x = plotted_quant(ages = 1:3), panels = 1L),
    list(label = "eight ages", x = plotted_quant(ages = 1:8), panels = 8L),
    list(label = "an index", x = survey_fixture(1:3, 2001:2004), panels = 3L),
    list(label = "a list of indices", x = mixed_indices(), panels = 3L))
  for (case in cases) {
    b <- built(ggplot2::autoplot(case$x))
    expect_equal(b$panels, case$panels, label = case$label)
  }
})

test_that("fortify() gives the band that plot() draws, one row per cell", {
  x <- by_iter(as.vector(rbind(1:9, 101:109)), iters = 1:9, years = 2001:2002)
  frame <- ggplot2::fortify(x)
  expect_identical(names(frame), c("age", "year", "unit", "season", "area",
                                   "lower", "data", "upper"))
  expect_equal(frame$data, c(5, 105))
  expect_equal(frame$lower, unname(c(stats::quantile(1:9, 0.05),
                                     stats::quantile(101:109, 0.05))))
  d <- drawn(plot(x))
  expect_equal(d$lines[[1L]], frame$data)
})

test_that("autoplot() and fortify() refuse what plot() refuses, as the package's errors", {
  short <- survey_fixture(1:2, 2001:2003, name = "short")
  short@index <- short@index[, "2002"]
  cases <- list(
    list(label = "autoplot of an empty list", code = quote(ggplot2::autoplot(MarIndices())),
         class = "martideInputError", pattern = "list of indices is empty"),
    list(label = "fortify of an empty list", code = quote(ggplot2::fortify(MarIndices())),
         class = "martideInputError", pattern = "list of indices is empty"),
    list(label = "an index whose years are not its range's",
         code = quote(ggplot2::autoplot(short)),
         class = "martideInputError", pattern = "range runs from year 2001 to 2003"))
  for (case in cases) {
    err <- tryCatch(eval(case$code), error = identity)
    expect_s3_class(err, case$class)
    expect_match(conditionMessage(err), case$pattern, label = case$label)
  }
})

test_that("autoplot() of a catch, a fleet and a fit draws the panels and numbers of plot()", {
  n <- MarQuant(matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003))
  wt <- MarQuant(n * 0 + 2)
  caught <- MarCatch(n, catch.n = n, catch.wt = wt, name = "trawl")
  effort <- MarQuant(matrix(c(10, 20, 30), 1), dimnames = list(age = "all", year = 2001:2003))
  fleet <- MarFleet(effort, effort = effort, catches = list(trawl = caught, seine = caught))
  years <- list(age = "all", year = 2001:2004)
  ssb <- MarQuant(matrix(c(300, 100, 400, 200), 1), dimnames = years, units = "t")
  fit <- MarSR(ssb = ssb, rec = MarQuant(matrix(c(9, 4, 13, 6), 1), dimnames = years),
               rechat = MarQuant(ssb * 0.03),
               residuals = MarQuant(matrix(c(0, 0.3, 0.1, -0.2), 1), dimnames = years))
  cases <- list(
    list(label = "a catch", x = caught, panels = 3L,
         levels = c("Catch", "Landings", "Discards")),
    list(label = "a fleet", x = fleet, panels = 3L,
         levels = c("Effort", "Catch: trawl", "Catch: seine")))
  for (case in cases) {
    b <- built(ggplot2::autoplot(case$x))
    expect_equal(b$panels, case$panels, label = case$label)
    frame <- ggplot2::fortify(case$x)
    expect_identical(levels(frame$panel), case$levels, label = case$label)
    base <- drawn(plot(case$x))
    expect_equal(lapply(split(frame$data, frame$panel), unname),
                 stats::setNames(base$lines, case$levels), label = case$label)
  }
  frame <- ggplot2::fortify(fit)
  expect_equal(frame$ssb, c(300, 100, 400, 200))
  expect_equal(frame$residuals, c(0, 0.3, 0.1, -0.2))
  b <- built(ggplot2::autoplot(fit))
  expect_equal(b$panels, 2L)
  expect_true(all(c("GeomPoint", "GeomLine", "GeomHline") %in% b$layers))
  # The fitted line runs through the SSB in order.
  line <- b$data[[which(b$layers == "GeomLine")]]
  expect_equal(line$y, c(3, 6, 9, 12))

  twice <- MarFleet(effort, effort = effort, catches = list(a = caught, a = caught))
  expect_error(ggplot2::autoplot(twice), '"a" names more than one', class = "martideNamesError")
})

test_that("autoplot() draws an infinite value as a gap and a triangle on the edge, as plot() does", {
  x <- MarQuant(matrix(c(1, Inf, 3, 4, 2, 5, -Inf, 1), 2),
                dimnames = list(age = 1:2, year = 2001:2004))
  cases <- list(list(label = "a quant array", x = x),
                list(label = "an index", x = MarIndices(q = MarIndex(index = x))))
  for (case in cases) {
    p <- ggplot2::autoplot(case$x)
    b <- built(p)
    line <- b$data[[which(b$layers == "GeomLine")]]
    expect_false(any(is.infinite(line$y)), label = case$label)
    expect_equal(sum(is.na(line$y)), 2L, label = case$label)
    edges <- b$data[[which(b$layers == "GeomPoint")]]
    expect_equal(sort(edges$shape), c(24, 25), label = case$label)
    # Each triangle takes its age's colour: Inf is age 2's, -Inf age 1's.
    colour_of <- function(age) unique(line$colour[line$group == age])
    expect_identical(edges$colour[order(edges$shape)], c(colour_of(2L), colour_of(1L)),
                     label = case$label)
    expect_match(p$labels$caption, "Inf on the top edge, -Inf on the bottom edge",
                 label = case$label)
  }
})

test_that("autoplot() draws a value with no neighbour in its series as a point", {
  cases <- list(
    list(label = "one year", x = MarQuant(matrix(c(3, 5), 2), dimnames = list(age = 1:2, year = 2005)),
         points = c(3, 5), line = FALSE),
    list(label = "a value between gaps",
         x = MarQuant(matrix(c(1, 2, NA, 4, NA), 1), dimnames = list(age = 1, year = 2001:2005)),
         points = 4, line = TRUE))
  for (case in cases) {
    b <- built(ggplot2::autoplot(case$x))
    expect_equal(b$data[[which(b$layers == "GeomPoint")]]$y, case$points, label = case$label)
    expect_identical("GeomLine" %in% b$layers, case$line, label = case$label)
  }
})
