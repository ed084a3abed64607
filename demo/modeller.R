# What a modeller does with MarTide: read a stock and its surveys from the
# working group's text files, forecast the stock under catch targets on
# 1,000 iterations through native code (timed beside the same forecast in
# plain R), run a short management-strategy evaluation, and draw both.
#
# It needs the example packages MarTideForecast (examples/forecast) and
# MarTideMSE (examples/mse), which `make demo` installs. The figures go to
# the folder named by MARTIDE_DEMO_DIR, or to "martide-demo" here.
suppressPackageStartupMessages({
  library(MarTide)
  library(MarTideForecast)
  library(MarTideMSE)
})

out <- Sys.getenv("MARTIDE_DEMO_DIR", "martide-demo")
dir.create(out, recursive = TRUE, showWarnings = FALSE)
out <- normalizePath(out)
section <- function(title) cat("\n==", title, "==\n")

# --- 1. The file set: a stock and its surveys -------------------------------
section("Reading the bay file set")
bay <- system.file("extdata", "bay", package = "MarTide")
# The index file names eight files; the harvest and numbers come from files
# named by slot. The format holds no units, plus group or fbar ages: they
# are given here.
stk <- readVPAStock(index = file.path(bay, "index.txt"),
                    harvest = file.path(bay, "harvest.txt"),
                    stock.n = file.path(bay, "stock-n.txt"),
                    fbar = c(2, 4),
                    units = c(catch.n = "1000", stock.n = "1000", catch.wt = "kg",
                              stock.wt = "kg", landings = "t", harvest = "f"),
                    name = "bay")
surveys <- readVPAIndices(file.path(bay, "tuning.txt"))
summary(stk)
for (s in names(surveys)) {
  idx <- surveys[[s]]
  cat(sprintf("survey %-24s ages %s, years %s, alpha-beta %s\n", dQuote(s, FALSE),
              paste(range(dimnames(idx@index)$age), collapse = "-"),
              paste(range(dimnames(idx@index)$year), collapse = "-"),
              paste(idx@range[c("start", "end")], collapse = "-")))
}
cat("SSB (t), last five years:\n")
print(round(as.vector(ssb(stk)@.Data)[12:16]), quote = FALSE)

stock_png <- file.path(out, "stock.png")
png(stock_png, width = 900, height = 700, res = 110)
plot(stk)
invisible(dev.off())

# --- 2. A forecast on 1,000 iterations, native and in plain R ---------------
section("Forecast of 1,000 iterations under catch targets")
# The forecast starts in 2016, the last year of the assessment, with 2015's
# harvest pattern and catch weights, and runs to 2019: the biology of the
# projection years is that of 2016, and recruitment is the geometric mean
# of the last ten years, with a lognormal error of 0.5 in each iteration.
last <- "2016"
future <- as.character(2017:2019)
om <- window(stk, end = 2019)
om@harvest[, last] <- om@harvest[, "2015"]
om@catch.wt[, last] <- om@catch.wt[, "2015"]
for (s in c("m", "mat", "stock.wt", "catch.wt", "harvest.spwn", "m.spwn"))
  for (y in future) slot(om, s)[, y] <- slot(om, s)[, last]
niters <- 1000
om <- expandIters(om, niters)
set.seed(1)
recruits <- exp(mean(log(om@stock.n@.Data[1, as.character(2007:2016), , , , 1])))
om@stock.n@.Data[1, future, , , , ] <- recruits * rlnorm(length(future) * niters, 0, 0.5)
# Catch targets: the landings of 2015 each year.
landed <- sum(om@catch.n@.Data[, "2015", , , , 1] * om@catch.wt@.Data[, "2015", , , , 1])
target <- stats::setNames(rep(round(landed), 3), c(last, future[1:2]))
cat(sprintf("targets: %s t a year in %s\n", format(target[[1]]), paste(names(target), collapse = ", ")))

# Medians of three runs each, the two forecasts taken in turn.
times <- matrix(NA_real_, 3, 2, dimnames = list(NULL, c("native", "R")))
for (k in 1:3) {
  times[k, "native"] <- system.time(native <- forecast(om, target))[["elapsed"]]
  times[k, "R"] <- system.time(plain <- forecastR(om, target))[["elapsed"]]
}
t <- apply(times, 2, stats::median)
cat(sprintf("forecast()  (native, on views of the R arrays): %6.3f s\n", t[["native"]]))
cat(sprintf("forecastR() (the same forecast in plain R):     %6.3f s  (%.1f times the native time)\n",
            t[["R"]], t[["R"]] / t[["native"]]))
agree <- max(abs(native$ssb@.Data - plain$ssb@.Data) / plain$ssb@.Data, na.rm = TRUE)
cat(sprintf("largest relative difference in SSB between the two: %.1e\n", agree))
q <- apply(native$ssb@.Data[1, , 1, 1, 1, ], 1, stats::quantile, c(0.05, 0.5, 0.95))
cat("SSB (t) by forecast year, 5 %, median and 95 % over the iterations:\n")
print(round(q))

# --- 3. A short management-strategy evaluation ------------------------------
section("A management-strategy evaluation (examples/mse)")
p <- mseParams(nages = 15, nhist = 40, nproj = 20, niters = 1000, seed = 1)
elapsed <- system.time(run <- mseRun(p))[["elapsed"]]
cat(sprintf("mseRun(): 15 ages, 40 + 20 years, 1,000 iterations in %.2f s\n", elapsed))
print(summary(run))

mse_png <- file.path(out, "mse.png")
png(mse_png, width = 900, height = 600, res = 110)
plot(run)
invisible(dev.off())

section("Figures")
cat("the stock:                 ", stock_png, "\n")
cat("the MSE's SSB and Btrigger:", mse_png, "\n")
