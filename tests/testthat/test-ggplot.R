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
