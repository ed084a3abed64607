# Times the catch-target forecast of the example package (examples/forecast)
# spread with iterApply() over 1, 2 and 4 workers of plan(multisession), as
# speedups over one worker measured in the same run, for the native forecast
# and for its plain R twin. It prints figures and asserts nothing.
#
#   make bench        (or, with MarTide and MarTideForecast installed in it:
#                      R_LIBS=<library> Rscript bench/iterations.R)
#
# The stock has 10 ages, 30 years and 10,000 iterations, and every year is
# forecast. Each plan cuts it into as many chunks as it has workers. A time
# is the median over repetitions of one whole iterApply() call: cutting the
# stock, sending the chunks to the workers, the forecasts there, sending
# the results back and binding them. The workers are started, and the
# packages loaded in them, before the clock runs.

suppressPackageStartupMessages({
  library(MarTide)
  library(MarTideForecast)
  library(future)
})
set.seed(20240602)

ages <- 1:10
years <- 1991:2020
iterations <- 10000L
workers <- c(1L, 2L, 4L)
reps <- 5L
target <- stats::setNames(rep(300, length(years)), years)

# Numbers at age and natural mortality vary by iteration; weights, maturity
# and the harvest pattern hold one iteration, serving all.
make_stock <- function() {
  na <- length(ages)
  ny <- length(years)
  dn <- list(age = ages, year = years)
  q <- function(v, k = 1L) MarQuant(array(v, c(na, ny, 1, 1, 1, k)), dimnames = dn)
  one <- function(v) MarQuant(array(v, c(1, ny)),
                              dimnames = list(age = "all", year = years))
  n <- 1000 * exp(-0.4 * (seq_len(na) - 1)) *
    stats::runif(na * ny * iterations, 0.7, 1.3)
  selectivity <- 1 / (1 + exp(-1.5 * (seq_len(na) - 2.5)))
  weight <- 0.1 * seq_len(na)^1.3
  MarStock(q(0), stock.n = q(n, iterations), catch.n = q(0),
           m = q(stats::runif(na * ny * iterations, 0.15, 0.3), iterations),
           harvest = q(0.4 * selectivity), catch.wt = q(weight * 1.1),
           stock.wt = q(weight),
           mat = q(1 / (1 + exp(-2 * (seq_len(na) - 2)))),
           harvest.spwn = q(0.25), m.spwn = q(0.25),
           catch = one(0), stock = one(0))
}

median_seconds <- function(f) {
  times <- vapply(seq_len(reps), function(r) {
    gc()
    system.time(f())[["elapsed"]]
  }, numeric(1))
  stats::median(times)
}

stk <- make_stock()
forecasts <- list(native = forecast, R = forecastR)

cat(sprintf("MarTide %s, MarTideForecast %s, %s, %s, %s\n",
            packageVersion("MarTide"), packageVersion("MarTideForecast"),
            R.version.string, Sys.info()[["machine"]], format(Sys.time())))
cat(sprintf("cores: %d detected, %d available to this process\n",
            parallel::detectCores(), availableCores()))
cat(sprintf(paste0("forecast of %d ages, %d years, %s iterations ",
                   "(%.0f MB of quant arrays), %d reps\n"),
            length(ages), length(years),
            formatC(iterations, format = "d", big.mark = ","),
            as.numeric(utils::object.size(stk)) / 2^20, reps))
for (f in names(forecasts))
  cat(sprintf("%-6s forecast in this process, without iterApply(): %.2f s\n",
              f, median_seconds(function() forecasts[[f]](stk, target))))
# future runs plan(multisession, workers = 1) in this process; one other
# process, plan(cluster, workers = 1), shows what moving the data costs.
plans <- list(
  list(label = "1", chunks = 1L, set = function() plan(multisession, workers = 1L)),
  list(label = "1 other", chunks = 1L, set = function() plan(cluster, workers = 1L)),
  list(label = "2", chunks = 2L, set = function() plan(multisession, workers = 2L)),
  list(label = "4", chunks = 4L, set = function() plan(multisession, workers = 4L)))

writeLines(c("speedup = time on one worker / time on this plan;",
             "identical: the result is identical() to the one-worker result;",
             "'1 other' is plan(cluster, workers = 1): one worker in another",
             "process (plan(multisession, workers = 1) runs in this one).",
             ""))
row <- "%-9s %-8s %-7s %10s %9s %10s"
cat(sprintf(row, "forecast", "workers", "chunks", "time", "speedup",
            "identical"), "\n", sep = "")
one_worker <- list()
reference <- list()
for (p in plans) {
  p$set()
  for (f in names(forecasts)) {
    run <- function() iterApply(stk, forecasts[[f]], target = target,
                                chunks = p$chunks)
    # Starts the workers and loads the packages there, on chunks of two
    # iterations.
    invisible(iterApply(iter(stk, seq_len(2L * p$chunks)), forecasts[[f]],
                        target = target, chunks = p$chunks))
    out <- run()
    if (is.null(reference[[f]])) reference[[f]] <- out
    seconds <- median_seconds(run)
    if (is.null(one_worker[[f]])) one_worker[[f]] <- seconds
    cat(sprintf(row, f, p$label, p$chunks, sprintf("%.2f s", seconds),
                sprintf("%.2f", one_worker[[f]] / seconds),
                identical(out, reference[[f]])), "\n", sep = "")
  }
}
plan(sequential)
