# The cost of the storage tree and of the composites, measured in one run:
#
# - TestMarQuant against a floor: the same tree of one malloc per block
#   built for the same shape, filled from the R array, copied into a new R
#   array and freed, with no S4 object (bench/floor.cpp, compiled here);
# - TestMarStock against 17 TestMarQuant calls on the same arrays;
# - TestMarStock against the R user's own doubling of m's first year.
#
# A stock holds its seventeen trees at once where the seventeen quant round
# trips hold one at a time, so the allocator's reuse of freed memory, not the
# stock's own code, decides most of the difference between the two; expect
# run-to-run spread of several per cent on a busy machine.
#
#   make bench   (or: R_LIBS=<library holding MarTide> Rscript bench/composites.R)
#
# Entry points are called through .Call on their registered routines, so
# the R wrappers' class checks are not counted. A time is the median over
# repetitions of a batch of calls (long enough for the clock, after a gc())
# divided by its calls; the batches of the functions compared alternate.
# It prints figures and asserts nothing.

suppressPackageStartupMessages(library(MarTide))
set.seed(20240601)

# The floor, built into a temporary folder with R's own compiler settings.
floor_lib <- local({
  dir <- file.path(tempdir(), "floor")
  dir.create(dir, showWarnings = FALSE)
  src <- file.path(dir, "floor.cpp")
  here <- tryCatch(dirname(normalizePath(sys.frame(1)$ofile)),
                   error = function(e) "bench")
  file.copy(file.path(here, "floor.cpp"), src, overwrite = TRUE)
  out <- system2(file.path(R.home("bin"), "R"),
                 c("CMD", "SHLIB", "-o", shQuote(file.path(dir, "floor.so")),
                   shQuote(src)), stdout = TRUE, stderr = TRUE)
  lib <- file.path(dir, "floor.so")
  if (!file.exists(lib)) stop("could not build the floor:\n", paste(out, collapse = "\n"))
  dyn.load(lib)
})
floor_round_trip <- getNativeSymbolInfo("floor_round_trip", "floor")
test_quant <- MarTide:::C_TestMarQuant
test_stock <- MarTide:::C_TestMarStock

batch_seconds <- 0.05

time_batch <- function(f, calls) {
  start <- Sys.time()
  for (i in seq_len(calls)) f()
  as.numeric(Sys.time() - start, units = "secs")
}

calls_per_batch <- function(f) {
  calls <- 1L
  while (time_batch(f, calls) < batch_seconds && calls < 2^20) calls <- 2L * calls
  calls
}

# Median seconds per call of each function of the named list fns.
measure <- function(fns, reps) {
  calls <- vapply(fns, calls_per_batch, integer(1))
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps))
    for (k in seq_along(fns)) {
      gc()
      times[r, k] <- time_batch(fns[[k]], calls[[k]]) / calls[[k]]
    }
  apply(times, 2L, median)
}

reps_for <- function(elements) if (elements <= 1e4) 31L else 11L

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else if (seconds < 1) sprintf("%.2f ms", seconds * 1e3)
  else sprintf("%.2f s", seconds)
}

make_quant <- function(d) {
  MarQuant(array(runif(prod(d), 0.5, 1.5), dim = d),
           dimnames = list(age = seq_len(d[1]), year = 1970 + seq_len(d[2])))
}

cat(sprintf("MarTide %s, %s, %s, %s\n\n", packageVersion("MarTide"),
            R.version.string, Sys.info()[["machine"]], format(Sys.time())))

# ---------------------------------------------------------------------------
cat("TestMarQuant against the floor (malloc tree, fill, new R array, free).\n",
    "Elements count iterations; shape is age x year x unit x season x area x iter.\n\n",
    sep = "")
shapes <- list(c(10, 50, 1, 1, 1, 1), c(10, 50, 1, 4, 5, 1), c(25, 100, 2, 4, 50, 1),
               c(5, 1, 1, 1, 1, 100), c(10, 10, 1, 1, 1, 100), c(10, 50, 1, 4, 5, 100))
row <- "%10s %5s %-22s %11s %11s %7s\n"
cat(sprintf(row, "elements", "iter", "shape", "TestMarQuant", "floor", "ratio"))
for (d in shapes) {
  x <- make_quant(d)
  t <- measure(list(native = function() .Call(test_quant, x),
                    floor = function() .Call(floor_round_trip, x)),
               reps_for(prod(d)))
  cat(sprintf(row, format(prod(d), big.mark = ",", scientific = FALSE), d[6],
              paste(d, collapse = "x"), format_time(t[["native"]]),
              format_time(t[["floor"]]), sprintf("%.2f", t[["native"]] / t[["floor"]])))
}

# ---------------------------------------------------------------------------
cat("\nTestMarStock against 17 TestMarQuant calls on the same arrays, and",
    "against the R user's doubling\nof m's first year",
    "(s@m[, 1, 1, 1, 1] <- 2 * s@m[, 1, 1, 1, 1]).\n\n")
quant_slots <- names(Filter(function(cl) cl == "MarQuant", getSlots("MarStock")))
row <- "%-18s %12s %14s %7s %12s %7s\n"
cat(sprintf(row, "stock", "TestMarStock", "17 x TestMarQuant", "ratio", "R doubling", "ratio"))
for (iters in c(1, 1000)) {
  shape <- make_quant(c(10, 50, 1, 1, 1, iters))
  stk <- do.call(MarStock, c(list(shape), stats::setNames(
    lapply(quant_slots, function(s) make_quant(c(10, 50, 1, 1, 1, iters))), quant_slots)))
  members <- lapply(quant_slots, function(s) slot(stk, s))
  user <- function() {
    s <- stk
    if (iters > 1) s@m[, 1, 1, 1, 1, 1] <- 2 * s@m[, 1, 1, 1, 1, 1]
    else s@m[, 1, 1, 1, 1] <- 2 * s@m[, 1, 1, 1, 1]
    s
  }
  t <- measure(list(stock = function() .Call(test_stock, stk),
                    quants = function() for (q in members) .Call(test_quant, q),
                    user = user),
               if (iters > 1) 21L else 31L)
  cat(sprintf(row, sprintf("10x50, %d iter", iters), format_time(t[["stock"]]),
              format_time(t[["quants"]]), sprintf("%.2f", t[["stock"]] / t[["quants"]]),
              format_time(t[["user"]]), sprintf("%.2f", t[["stock"]] / t[["user"]])))
}
cat("\nratio = native / peer: above 1 the peer is faster.\n")
