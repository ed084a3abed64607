test_that("the summary gives the quantiles of each projection year over the iterations", {
  p <- mseParams(5, 6, 4, 40, seed = 11)
  run <- mseRun(p)
  s <- summary(run)
  expect_s3_class(s, "summary.mseResult")
  expect_identical(unique(s$quantity), c("ssb", "fbar", "catch"))
  expect_identical(s$year[s$quantity == "ssb"], p$pyears)
  ref <- reference_mse(p)
  rows <- match(p$pyears, p$years)
  for (what in c("ssb", "fbar", "catch")) {
    by_hand <- apply(ref[[what]][rows, ], 1, quantile, c(0.05, 0.5, 0.95), names = FALSE)
    got <- s[s$quantity == what, ]
    expect_equal(rbind(got$low, got$median, got$high), by_hand, tolerance = 1e-12,
                 label = what)
  }
  expect_equal(s$belowTrigger[s$quantity == "ssb"],
               rowMeans(ref$ssb[rows, ] < p$Btrigger), tolerance = 1e-15)
  expect_true(all(is.na(s$belowTrigger[s$quantity != "ssb"])))
  expect_output(print(s), "quantiles 5%, 50%, 95%")
  expect_error(summary(run, probs = c(0.9, 0.5, 0.1)), "ascending", class = "mseError")
})

test_that("the plot of a run draws without error", {
  run <- mseRun(mseParams(5, 10, 5, 20, seed = 12))
  file <- tempfile(fileext = ".png")
  on.exit(unlink(file))
  grDevices::png(file, width = 700, height = 450)
  expect_identical(plot(run), run)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
})

test_that("the summary keeps its shape for one projection year and for one iteration", {
  cases <- list(
    list(label = "one projection year", p = mseParams(4, 5, 1, 30, seed = 14)),
    list(label = "one iteration", p = mseParams(4, 5, 3, 1, seed = 15)),
    list(label = "one projection year and one iteration", p = mseParams(3, 4, 1, 1, seed = 16)))
  for (case in cases) {
    p <- case$p
    s <- summary(mseRun(p))
    ref <- reference_mse(p)
    rows <- match(p$pyears, p$years)
    expect_identical(nrow(s), 3L * length(p$pyears), label = case$label)
    for (what in c("ssb", "fbar", "catch")) {
      v <- ref[[what]][rows, , drop = FALSE]
      by_hand <- apply(v, 1, quantile, c(0.05, 0.5, 0.95), names = FALSE)
      got <- s[s$quantity == what, ]
      expect_identical(got$year, p$pyears, label = paste(case$label, what))
      expect_equal(rbind(got$low, got$median, got$high), matrix(by_hand, 3),
                   tolerance = 1e-12, label = paste(case$label, what))
    }
    expect_equal(s$belowTrigger[s$quantity == "ssb"],
                 rowMeans(ref$ssb[rows, , drop = FALSE] < p$Btrigger), tolerance = 1e-15,
                 label = case$label)
  }
})
