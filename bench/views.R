# The cost of reading and writing through quant array views, measured in
# one run: a loop over every element through mar::QuantView (a sum) and
# through mar::QuantView and mar::QuantResult (twice every element into a
# result), each against the same loop over plain pointers into R's arrays,
# with each element's place worked out from its six indices. The loops are
# compiled here against the installed MarTide (bench/view_loop.cpp) and
# timed inside the native code, so that only the loops are measured; the
# goal is a ratio of 1.1 or less. It prints figures and asserts nothing.
#
#   make bench   (or: R_LIBS=<library holding MarTide> Rscript bench/views.R)
#
# A time is the median over repetitions of the runs of one call; the calls
# of the view and of its peer alternate.

suppressPackageStartupMessages(library(MarTide))
set.seed(20240601)

# The loops, built into a temporary folder with R's own compiler settings
# and MarTide's headers alone, as a package built with LinkingTo is.
loops <- local({
  dir <- file.path(tempdir(), "view_loop")
  dir.create(dir, showWarnings = FALSE)
  src <- file.path(dir, "view_loop.cpp")
  here <- tryCatch(dirname(normalizePath(sys.frame(1)$ofile)),
                   error = function(e) "bench")
  file.copy(file.path(here, "view_loop.cpp"), src, overwrite = TRUE)
  lib <- file.path(dir, "view_loop.so")
  old <- Sys.getenv(c("PKG_CPPFLAGS", "PKG_LIBS"), unset = NA)
  Sys.setenv(PKG_CPPFLAGS = paste0("-I", shQuote(system.file("include", package = "MarTide"))),
             PKG_LIBS = "")
  out <- system2(file.path(R.home("bin"), "R"),
                 c("CMD", "SHLIB", "-o", shQuote(lib), shQuote(src)),
                 stdout = TRUE, stderr = TRUE)
  for (v in names(old))
    if (is.na(old[[v]])) Sys.unsetenv(v) else do.call(Sys.setenv, as.list(old[v]))
  if (!file.exists(lib)) stop("could not build the loops:\n", paste(out, collapse = "\n"))
  dyn.load(lib)
  names <- c("view_sum", "plain_sum", "view_scale", "plain_scale", "rows_scale",
             "local_scale")
  stats::setNames(lapply(names, getNativeSymbolInfo, PACKAGE = "view_loop"), names)
})

# Median seconds of one loop for each routine of `names`, over `calls`
# alternating calls of `runs` loops each (after a first call that warms the
# caches), and the checksums.
measure <- function(x, names, calls, runs) {
  for (n in names) .Call(loops[[n]], x, 2L)
  times <- matrix(NA_real_, calls, length(names), dimnames = list(NULL, names))
  sums <- numeric(length(names))
  for (k in seq_len(calls))
    for (j in seq_along(names)) {
      t <- .Call(loops[[names[j]]], x, as.integer(runs))
      times[k, j] <- stats::median(t[seq_len(runs)])
      sums[j] <- t[runs + 1L]
    }
  list(time = apply(times, 2L, median), sums = sums)
}

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else sprintf("%.2f ms", seconds * 1e3)
}

verdict <- function(ratio, goal) {
  sprintf("%s (goal %.2f)", if (ratio <= goal) "met" else "NOT met", goal)
}

cat(sprintf("MarTide %s, %s, %s, %d cores, load %s\n\n", packageVersion("MarTide"),
            R.version.string, Sys.info()[["machine"]], parallel::detectCores(),
            paste(tryCatch(scan("/proc/loadavg", what = "", n = 3, quiet = TRUE),
                           error = function(e) "?"), collapse = " ")))
cat("Loops over every element, age innermost, iteration outermost.\n",
    "sum: sum += view(age, year, unit, season, area, iter);\n",
    "scale: result(...) = 2 * view(...), into a mar::QuantResult, in the\n",
    "  function that makes both (an entry point's own loop);\n",
    "scale, by ref: the same loop in a function given both by reference, where\n",
    "  the compiler cannot keep the result's strides out of the loops, since it\n",
    "  may not read them before it knows a row is written;\n",
    "scale, rows: the same through the rows of ages that ages() gives;\n",
    "peer: the same loop over REAL() pointers; ratio = view / peer.\n\n", sep = "")

shapes <- list(c(10, 100, 1, 1, 1, 10), c(10, 25, 2, 2, 5, 10),
               c(10, 100, 1, 1, 1, 100), c(10, 100, 1, 1, 1, 1000))
row <- "%10s %-20s %-12s %11s %11s %7s  %s\n"
cat(sprintf(row, "elements", "shape", "loop", "view", "peer", "ratio", ""))
for (d in shapes) {
  x <- MarQuant(array(runif(prod(d)), d))
  n <- prod(d)
  runs <- max(3L, as.integer(2e7 / n))
  calls <- 15L
  loops_run <- list(sum = c("view_sum", "plain_sum"),
                    scale = c("local_scale", "plain_scale"),
                    "scale, by ref" = c("view_scale", "plain_scale"),
                    "scale, rows" = c("rows_scale", "plain_scale"))
  for (loop in names(loops_run)) {
    names <- loops_run[[loop]]
    m <- measure(x, names, calls, runs)
    ratio <- m$time[[1]] / m$time[[2]]
    agree <- if (isTRUE(all.equal(m$sums[1], m$sums[2]))) "" else "  (checksums differ)"
    cat(sprintf(row, format(n, big.mark = ",", scientific = FALSE),
                paste(d, collapse = "x"), loop, format_time(m$time[[1]]),
                format_time(m$time[[2]]), sprintf("%.3f", ratio),
                paste0(verdict(ratio, 1.1), agree)))
  }
}
