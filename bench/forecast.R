# Times the example package's native forecast against its R implementation,
# both measured in this run, on stocks of 10 ages and 30 years with 1 to
# 1,000 iterations. It prints figures and asserts nothing.
#
#   make bench    (or: R_LIBS=<library with MarTide and MarTideForecast> Rscript bench/forecast.R)
#
# The native time is the whole call of forecast(): its input checks, the
# stock read into native objects, the forecast, and the new R objects. The
# R time is forecastR() with the same checks. A time is the median over the
# repetitions; the two functions alternate, each repetition after gc().

suppressPackageStartupMessages({
  library(MarTide)
  library(MarTideForecast)
})
set.seed(20240601)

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
  start <- Sys.time()
  f()
  as.numeric(Sys.time() - start, units = "secs")
}

measure <- function(fns, reps) {
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps))
    for (k in seq_along(fns)) times[r, k] <- time_once(fns[[k]])
  apply(times, 2L, median)
}

format_time <- function(seconds) {
  if (seconds < 1) sprintf("%.2f ms", seconds * 1e3) else sprintf("%.2f s", seconds)
}

cat(sprintf("MarTide %s, MarTideForecast %s, %s, %s, %d cores\n",
            packageVersion("MarTide"), packageVersion("MarTideForecast"),
            R.version.string, Sys.info()[["machine"]], parallel::detectCores()))
writeLines(c(
  sprintf("Forecast of %d ages over all %d years, one catch target per year.",
          length(ages), length(years)),
  "native = forecast(), round trips included; R = forecastR();",
  "checks = the input checks both share, alone;",
  "round trip = TestMarStock() on the stock as the forecast writes it",
  "(every iteration in its five written slots): the share of the native",
  "time that reading and writing the stock takes.",
  "ratio = native / R: the goal is 0.2 or less.",
  "agree = largest relative difference of the forecast values.",
  ""))
row <- "%6s %5s %11s %11s %11s %11s %7s %9s"
cat(sprintf(row, "iter", "reps", "native", "R", "checks", "round trip", "ratio", "agree"), "\n")
setup <- MarTideForecast:::.forecastSetup
for (niters in c(1L, 10L, 100L, 1000L)) {
  stk <- bench_stock(niters)
  reps <- if (niters >= 1000L) 11L else 21L
  a <- forecast(stk, target)
  written <- a$stock
  t <- measure(list(native = function() forecast(stk, target),
                    R = function() forecastR(stk, target),
                    checks = function() setup(stk, target, 5),
                    roundtrip = function() TestMarStock(written)), reps)
  b <- forecastR(stk, target)
  x <- unlist(lapply(c("stock.n", "harvest", "catch.n"),
                     function(s) as.vector(slot(a$stock, s))))
  y <- unlist(lapply(c("stock.n", "harvest", "catch.n"),
                     function(s) as.vector(slot(b$stock, s))))
  ok <- y != 0
  cat(sprintf(row, niters, reps, format_time(t[["native"]]), format_time(t[["R"]]),
              format_time(t[["checks"]]), format_time(t[["roundtrip"]]),
              sprintf("%.3f", t[["native"]] / t[["R"]]),
              sprintf("%.1e", max(abs(x[ok] - y[ok]) / abs(y[ok])))), "\n")
}
