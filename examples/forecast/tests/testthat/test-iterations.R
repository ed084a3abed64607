# The forecast spread over worker processes with MarTide::iterApply().

test_that("the forecast in chunks on two workers is the forecast of the whole stock", {
  stk <- stock_fixture(niters = 7L)
  target <- c(`2021` = 150, `2022` = 170, `2023` = 0, `2024` = 1e5)
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  funs <- list(native = forecast, tree = forecastTree, R = forecastR)
  for (name in names(funs)) {
    fun <- funs[[name]]
    whole <- fun(stk, target)
    for (chunks in c(2L, 3L)) {
      expect_identical(MarTide::iterApply(stk, fun, target = target, chunks = chunks),
                       whole, label = paste(name, "in", chunks, "chunks"))
    }
  }
})

test_that("a one-iteration chunk that keeps its iteration dimension forecasts as its stock", {
  stk <- MarTide::iter(stock_fixture(niters = 3L), 2L)
  expect_length(dim(stk@stock.n), 6L)
  target <- c(`2021` = 150, `2022` = 170, `2023` = 0, `2024` = 1e5)
  reference <- forecastR(stk, target)
  for (fun in list(forecast = forecast, forecastTree = forecastTree)) {
    native <- fun(stk, target)
    expect_length(dim(native$stock@stock.n), 6L)
    expect_equal(native, reference, tolerance = 1e-9)
  }
})
