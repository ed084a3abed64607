# The cost of the storage tree and of the composites, measured in one run,
# each against its goal:
#
# - TestMarQuant against a floor: the same tree of one malloc per block
#   built for the same shape, filled from the R array, copied into a new R
#   array and freed, with no S4 object (bench/floor.cpp, compiled here, which
#   copies as well as this tree allows); goal at most 1.15 at every size,
#   with one iteration and with many;
# - TestMarStock against 17 TestMarQuant calls on the same arrays (goal at
#   most 1.10), and against the R user's own doubling of m's first year;
# - TestMarQuant2 and TestMarFleet against the floor of the arrays they
#   hold, all held at once as the list and the fleet hold them (goal at most
#   1.15), with the cost per element from 1 to 100 elements (goal: within
#   1.25 times). The floor round trips of the same arrays one at a time,
#   each tree freed before the next is built, are printed beside them.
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
floor_list_round_trip <- getNativeSymbolInfo("floor_list_round_trip", "floor")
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

# Median seconds per call of each function of the named list fns, with the
# mean seconds per call that R's garbage collector took within the batches
# (a collection comes every few batches) as attribute "gc".
invisible(gc.time(TRUE))
measure <- function(fns, reps) {
  calls <- vapply(fns, calls_per_batch, integer(1))
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  collecting <- times
  for (r in seq_len(reps))
    for (k in seq_along(fns)) {
      gc()
      before <- gc.time()[1]
      times[r, k] <- time_batch(fns[[k]], calls[[k]]) / calls[[k]]
      collecting[r, k] <- (gc.time()[1] - before) / calls[[k]]
    }
  structure(apply(times, 2L, median), gc = colMeans(collecting))
}

reps_for <- function(elements) if (elements <= 1e4) 31L else 11L

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else if (seconds < 1) sprintf("%.2f ms", seconds * 1e3)
  else sprintf("%.2f s", seconds)
}

# "ratio <= goal met" or "... NOT MET".
verdict <- function(ratio, goal) {
  sprintf("%5.2f <= %.2f %s", ratio, goal, if (ratio <= goal) "met" else "NOT MET")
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
row <- "%10s %5s %-18s %12s %11s  %s\n"
cat(sprintf(row, "elements", "iter", "shape", "TestMarQuant", "floor", "ratio <= goal"))
for (d in shapes) {
  x <- make_quant(d)
  t <- measure(list(native = function() .Call(test_quant, x),
                    floor = function() .Call(floor_round_trip, x)),
               reps_for(prod(d)))
  cat(sprintf(row, format(prod(d), big.mark = ",", scientific = FALSE), d[6],
              paste(d, collapse = "x"), format_time(t[["native"]]),
              format_time(t[["floor"]]), verdict(t[["native"]] / t[["floor"]], 1.15)))
}

# ---------------------------------------------------------------------------
cat("\nTestMarStock against 17 TestMarQuant calls on the same arrays, and",
    "against the R user's doubling\nof m's first year",
    "(s@m[, 1, 1, 1, 1] <- 2 * s@m[, 1, 1, 1, 1]).\n\n")
quant_slots <- names(Filter(function(cl) cl == "MarQuant", getSlots("MarStock")))
row <- "%-18s %12s %17s  %-20s %11s %8s %18s\n"
cat(sprintf(row, "stock", "TestMarStock", "17 x TestMarQuant", "ratio <= goal", "R doubling",
            "ratio", "GC: stock, quants"))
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
  collected <- attr(t, "gc")
  cat(sprintf(row, sprintf("10x50, %d iter", iters), format_time(t[["stock"]]),
              format_time(t[["quants"]]), verdict(t[["stock"]] / t[["quants"]], 1.10),
              format_time(t[["user"]]), sprintf("%.2f", t[["stock"]] / t[["user"]]),
              paste(format_time(collected[["stock"]]), format_time(collected[["quants"]]),
                    sep = ", ")))
}
cat("\nGC: the time R's garbage collector took within the calls, per call; every",
    "batch of calls starts\nafter a full collection.\n")
cat("\nratio = native / peer: above 1 the peer is faster.\n")

# ---------------------------------------------------------------------------
# The list classes against the same floor, element by element: a quant array
# list of n arrays against the floor round trip of its n arrays, and a fleet
# of n catches (fourteen arrays each, plus the fleet's five) against the floor
# round trip of all its arrays. The floor holds the arrays at once, as the
# list and the fleet do; "one at a time" frees each tree before it builds the
# next, so that the allocator hands the same memory back, warm in cache. The
# time per array (list) or per catch (fleet) shows whether the cost grows
# linearly with the number of elements.
test_quant2 <- MarTide:::C_TestMarQuant2
test_fleet <- MarTide:::C_TestMarFleet
floor_each <- function(arrays) function() for (a in arrays) .Call(floor_round_trip, a)

cat("\nTestMarQuant2 on lists of 10x50 arrays, and TestMarFleet on fleets of",
    "catches of 10x50 arrays,\nagainst the floor round trip of every array they",
    "hold.\n\n")
row <- "%-14s %8s %7s %11s %11s %12s  %-20s %8s\n"
cat(sprintf(row, "call", "elements", "arrays", "native", "floor", "per element",
            "ratio <= goal", "one at a time"))
report <- function(label, n, arrays, native) {
  t <- measure(list(native = native,
                    floor = function() .Call(floor_list_round_trip, arrays),
                    each = floor_each(arrays)),
               if (length(arrays) > 200) 11L else 21L)
  cat(sprintf(row, label, n, length(arrays), format_time(t[["native"]]),
              format_time(t[["floor"]]), format_time(t[["native"]] / n),
              verdict(t[["native"]] / t[["floor"]], 1.15),
              sprintf("%.2f", t[["native"]] / t[["each"]])))
  c(native = t[["native"]], floor = t[["floor"]]) / n
}
# Cost per element at each count, and its largest over its smallest, with
# the same for the floor.
spread <- function(label, per_element) {
  grows <- function(x) max(x) / min(x)
  cat(sprintf("%-14s per element from %s to %s elements: largest / smallest %s (floor %.2f)\n",
              label, colnames(per_element)[1], colnames(per_element)[ncol(per_element)],
              verdict(grows(per_element["native", ]), 1.25),
              grows(per_element["floor", ])))
}
counts <- c(1, 10, 100)
per_array <- sapply(counts, function(n) {
  arrays <- lapply(seq_len(n), function(k) make_quant(c(10, 50, 1, 1, 1, 1)))
  report("TestMarQuant2", n, arrays, function() .Call(test_quant2, arrays))
})
catch_slots <- names(Filter(function(cl) cl == "MarQuant", getSlots("MarCatch")))
fleet_slots <- names(Filter(function(cl) cl == "MarQuant", getSlots("MarFleet")))
per_catch <- sapply(counts, function(n) {
  catches <- lapply(seq_len(n), function(k) {
    do.call(MarCatch, stats::setNames(
      lapply(catch_slots, function(s) make_quant(c(10, 50, 1, 1, 1, 1))), catch_slots))
  })
  fleet <- do.call(MarFleet, c(list(catches = catches), stats::setNames(
    lapply(fleet_slots, function(s) make_quant(c(10, 50, 1, 1, 1, 1))), fleet_slots)))
  arrays <- c(lapply(fleet_slots, function(s) slot(fleet, s)),
              do.call(c, lapply(catches, function(k) lapply(catch_slots, function(s) slot(k, s)))))
  report("TestMarFleet", n, arrays, function() .Call(test_fleet, fleet))
})
cat("\n")
colnames(per_array) <- colnames(per_catch) <- counts
spread("TestMarQuant2", per_array)
spread("TestMarFleet", per_catch)
cat("\nper element: native time per array of the list, or per catch of the",
    "fleet.\nratio = native / floor; one at a time = native / floor of the arrays",
    "one at a time.\n")
