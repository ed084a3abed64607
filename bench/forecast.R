# Times the example package's forecasts against a plain .Call forecast on
# R's own arrays, all measured in this run, on stocks of 10 ages and 30
# years with 100, 1,000 and 10,000 iterations, and measures the peak memory
# of each at 10,000 iterations. It prints figures and asserts nothing.
#
#   make bench    (or: R_LIBS=<library with MarTide and MarTideForecast> Rscript bench/forecast.R)
#
# The four, each timed as a user calls it:
#   view   forecast(): the native forecast on mar::QuantView and
#          mar::QuantResult;
#   tree   forecastTree(): the same algorithm on the storage tree (MarStock
#          read, widened, written back by MarStock::Return);
#   plain  the reference: bench/forecast_plain.cpp, plain C++ on REAL()
#          pointers with no class library, compiled here, called through the
#          same R code as forecast() (the package's input checks before the
#          call, the same assembly of the result after it);
#   R      forecastR(): the forecast in plain R, with the same checks.
# "checks" is the input checks alone, which all four include; "kernel" is
# forecast()'s own .Call alone, on input checked beforehand, and
# view / kernel what forecast()'s R code around it costs. A time is the
# median over the repetitions; the four alternate, each after gc().
#
# Peak memory: each function runs once in a fresh R process on a stock of
# 10,000 iterations built there; the figure is the growth of the process's
# peak resident size (VmHWM in /proc/self/status) over the call.

suppressPackageStartupMessages({
  library(MarTide)
  library(MarTideForecast)
})
set.seed(20240601)

here <- tryCatch(dirname(normalizePath(sys.frame(1)$ofile)), error = function(e) "bench")

# The plain reference, built into a temporary folder with R's own compiler
# settings.
plain_lib <- function(dir = file.path(tempdir(), "forecast_plain")) {
  dir.create(dir, showWarnings = FALSE)
  src <- file.path(dir, "forecast_plain.cpp")
  file.copy(file.path(here, "forecast_plain.cpp"), src, overwrite = TRUE)
  lib <- file.path(dir, "forecast_plain.so")
  out <- system2(file.path(R.home("bin"), "R"),
                 c("CMD", "SHLIB", "-o", shQuote(lib), shQuote(src)),
                 stdout = TRUE, stderr = TRUE)
  if (!file.exists(lib)) stop("could not build the plain forecast:\n", paste(out, collapse = "\n"))
  lib
}
lib <- plain_lib()
dyn.load(lib)
plain_routine <- getNativeSymbolInfo("plain_forecast", "forecast_plain")

# The plain forecast as a user calls it: the checks and the result's
# assembly of forecast(), around the plain routine.
plain <- function(stock, target, maxF = 5) {
  s <- MarTideForecast:::.forecastSetup(stock, target, maxF)
  MarTideForecast:::.forecastResult(s, .Call(plain_routine, s$stock, s$target, s$maxF),
                                    views = TRUE)
}

ages <- 1:10
years <- 1991:2020

# Numbers at age per iteration (recruitment varies by iteration); mortality,
# weights, maturity and the harvest pattern with one iteration for all.
bench_stock <- function(niters) {
  na <- length(ages)
  ny <- length(years)
  q <- function(v, k = 1L) {
    MarQuant(array(v, c(na, ny, 1, 1, 1, if (k > 1L) k)),
             dimnames = list(age = ages, year = years))
  }
  one <- function(v) MarQuant(matrix(v, 1, ny), dimnames = list(age = "all", year = years))
  n <- 1e6 * exp(-0.5 * (ages - 1)) * rlnorm(na * ny * niters, 0, 0.3)
  selectivity <- 1 / (1 + exp(-1.2 * (ages - 3)))
  weight <- 0.05 * ages^1.5
  MarStock(q(0), stock.n = q(n, niters), catch.n = q(0), m = q(0.2),
           harvest = q(0.5 * selectivity), catch.wt = q(weight),
           stock.wt = q(weight), mat = q(1 / (1 + exp(-2 * (ages - 3)))),
           harvest.spwn = q(0.2), m.spwn = q(0.2), catch = one(0), stock = one(0))
}

# A catch weight per year that the stocks yield at fishing mortalities near
# the pattern's.
target <- setNames(rep(8e4, length(years)), years)

time_once <- function(f) {
  gc()
  start <- proc.time()[["elapsed"]]
  f()
  proc.time()[["elapsed"]] - start
}

# Median seconds of each function over `reps` repetitions, each repetition
# `calls` calls long (for the clock's resolution).
measure <- function(fns, reps, calls) {
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps))
    for (k in seq_along(fns))
      times[r, k] <- time_once(function() for (i in seq_len(calls)) fns[[k]]()) / calls
  apply(times, 2L, median)
}

format_time <- function(seconds) {
  if (seconds < 1) sprintf("%.1f ms", seconds * 1e3) else sprintf("%.2f s", seconds)
}

verdict <- function(ratio, goal) {
  sprintf("%.3f %s", ratio, if (ratio <= goal) "met" else "NOT met")
}

# Largest relative difference of every value the forecasts give.
disagreement <- function(a, b) {
  parts <- function(fc) c(lapply(c("stock.n", "harvest", "catch.n", "catch", "stock"),
                                 function(s) as.vector(slot(fc$stock, s))),
                          list(as.vector(fc$ssb), as.vector(fc$multiplier)))
  x <- unlist(parts(a))
  y <- unlist(parts(b))
  ok <- !is.na(y) & y != 0
  max(abs(x[ok] - y[ok]) / abs(y[ok]))
}

cat(sprintf("MarTide %s, MarTideForecast %s, %s, %s, %d cores, load %s\n",
            packageVersion("MarTide"), packageVersion("MarTideForecast"),
            R.version.string, Sys.info()[["machine"]], parallel::detectCores(),
            paste(tryCatch(scan("/proc/loadavg", what = "", n = 3, quiet = TRUE),
                           error = function(e) "?"), collapse = " ")))
writeLines(c(
  sprintf("Forecast of %d ages over all %d years, one catch target per year.",
          length(ages), length(years)),
  "view = forecast(), tree = forecastTree(), plain = plain C++ on R's arrays",
  "through the same R code, R = forecastR(); checks = the input checks alone.",
  "Goals: view / plain <= 1.05 at every size; tree / plain <= 1.2 at 1,000 and",
  "10,000 iterations; view / R and tree / R <= 0.2 at 1,000; view / kernel",
  "<= 1.05 at 1,000 (kernel = forecast()'s .Call alone).",
  "reps = repetitions x calls in each; agree = largest relative difference",
  "from plain over every value.",
  ""))
row <- "%6s %8s %10s %10s %10s %10s %9s %10s  %-15s %-15s %-13s %-13s %-15s %8s\n"
cat(sprintf(row, "iter", "reps", "view", "tree", "plain", "R", "checks", "kernel",
            "view/plain", "tree/plain", "view/R", "tree/R", "view/kernel", "agree"))
for (niters in c(100L, 1000L, 10000L)) {
  stk <- bench_stock(niters)
  reps <- if (niters >= 10000L) 5L else 15L
  # Enough calls per repetition for 0.1 s of the fastest, against the
  # clock's resolution of a millisecond.
  calls <- max(1L, as.integer(round(0.1 / max(1e-3, time_once(function() plain(stk, target))))))
  checked <- MarTideForecast:::.forecastSetup(stk, target, 5)
  kernel_routine <- MarTideForecast:::C_forecastStock
  fns <- list(view = function() forecast(stk, target),
              tree = function() forecastTree(stk, target),
              plain = function() plain(stk, target),
              R = function() forecastR(stk, target),
              checks = function() MarTideForecast:::.forecastSetup(stk, target, 5),
              kernel = function() .Call(kernel_routine, checked$stock, checked$target,
                                        checked$maxF))
  t <- measure(fns, reps, calls)
  reference <- plain(stk, target)
  agree <- max(vapply(list(forecast(stk, target), forecastTree(stk, target),
                           forecastR(stk, target)), disagreement, 0, reference))
  r <- t[["R"]]
  tree_goal <- if (niters >= 1000L) verdict(t[["tree"]] / t[["plain"]], 1.2)
               else sprintf("%.3f", t[["tree"]] / t[["plain"]])
  to_r <- function(x) if (niters == 1000L) verdict(x / r, 0.2) else sprintf("%.3f", x / r)
  cat(sprintf(row, niters, sprintf("%dx%d", reps, calls), format_time(t[["view"]]),
              format_time(t[["tree"]]),
              format_time(t[["plain"]]), format_time(r),
              format_time(t[["checks"]]), format_time(t[["kernel"]]),
              verdict(t[["view"]] / t[["plain"]], 1.05), tree_goal,
              to_r(t[["view"]]), to_r(t[["tree"]]),
              if (niters == 1000L) verdict(t[["view"]] / t[["kernel"]], 1.05)
              else sprintf("%.3f", t[["view"]] / t[["kernel"]]),
              sprintf("%.1e", agree)))
}

# ---------------------------------------------------------------------------
cat("\nPeak memory at 10,000 iterations: growth of the peak resident size over one",
    "call,\neach in a fresh R process (the stock itself holds 10 x 30 x 10,000",
    "numbers at age, 24 MB).\n\n")
peak_growth <- function(fun) {
  callr::r(function(fun, lib, libpaths, seed) {
    .libPaths(libpaths)
    suppressPackageStartupMessages({
      library(MarTide)
      library(MarTideForecast)
    })
    dyn.load(lib)
    routine <- getNativeSymbolInfo("plain_forecast", "forecast_plain")
    hwm <- function() {
      line <- grep("^VmHWM:", readLines("/proc/self/status"), value = TRUE)
      as.numeric(gsub("[^0-9]", "", line)) / 1024
    }
    ages <- 1:10
    years <- 1991:2020
    set.seed(seed)
    n <- 1e6 * exp(-0.5 * (ages - 1)) * rlnorm(length(ages) * length(years) * 1e4, 0, 0.3)
    q <- function(v, k = 1L) MarQuant(array(v, c(10, 30, 1, 1, 1, if (k > 1L) k)),
                                      dimnames = list(age = ages, year = years))
    one <- function(v) MarQuant(matrix(v, 1, 30), dimnames = list(age = "all", year = years))
    weight <- 0.05 * ages^1.5
    stk <- MarStock(q(0), stock.n = q(n, 1e4L), catch.n = q(0), m = q(0.2),
                    harvest = q(0.5 / (1 + exp(-1.2 * (ages - 3)))), catch.wt = q(weight),
                    stock.wt = q(weight), mat = q(1 / (1 + exp(-2 * (ages - 3)))),
                    harvest.spwn = q(0.2), m.spwn = q(0.2), catch = one(0), stock = one(0))
    target <- setNames(rep(8e4, 30), years)
    calls <- list(
      view = function() forecast(stk, target),
      tree = function() forecastTree(stk, target),
      plain = function() {
        s <- MarTideForecast:::.forecastSetup(stk, target, 5)
        MarTideForecast:::.forecastResult(s, .Call(routine, s$stock, s$target, s$maxF),
                                          views = TRUE)
      },
      R = function() forecastR(stk, target))
    invisible(gc())
    before <- hwm()
    out <- calls[[fun]]()
    hwm() - before
  }, args = list(fun = fun, lib = lib, libpaths = .libPaths(), seed = 20240601))
}
row <- "%-6s %12s %12s\n"
cat(sprintf(row, "", "peak growth", "/ plain"))
memory <- vapply(c("view", "tree", "plain", "R"), peak_growth, 0)
for (k in names(memory))
  cat(sprintf(row, k, sprintf("%.0f MB", memory[[k]]),
              sprintf("%.2f", memory[[k]] / memory[["plain"]])))
