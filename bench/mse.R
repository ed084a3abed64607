# Times the worked management-strategy evaluation of the example package
# examples/mse against its plain reference, and iterApply() of a run on four
# workers against one process, all measured in this run, at 15 ages x 60
# years (40 historical, 20 projection) with 1,000 and 10,000 iterations. It
# prints each goal beside its figure and asserts nothing.
#
#   make bench    (or: R_LIBS=<library with MarTide and MarTideMSE> Rscript bench/mse.R)
#
# mseRun(p), as a user calls it: its input checks, the operating model's
# stock and survey (kept from the run before, which had the same biology)
# made working and widened where the step writes, the year loop with the
# management procedure in R and one native step a year writing into the
# working stock and survey, and the result.
#
# plain, the reference: the same model on an R list of plain arrays (ages x
# years x iterations) written in place, with the same management procedure
# in R and the same yearly step as plain C++ on REAL() pointers
# (bench/mse_plain.cpp, compiled here with R's own settings).
#
# Both run on the same draws; "agree" is the largest relative difference
# between them over the numbers, F, catch at age, the survey's index, SSB,
# mean F and catch.
# A time is the median over repetitions; the two alternate, each after gc().

suppressPackageStartupMessages({
  library(MarTide)
  library(MarTideMSE)
  library(future)
})

here <- tryCatch(dirname(normalizePath(sys.frame(1)$ofile)), error = function(e) "bench")

plain_lib <- function(dir = file.path(tempdir(), "mse_plain")) {
  dir.create(dir, showWarnings = FALSE)
  src <- file.path(dir, "mse_plain.cpp")
  file.copy(file.path(here, "mse_plain.cpp"), src, overwrite = TRUE)
  lib <- file.path(dir, "mse_plain.so")
  out <- system2(file.path(R.home("bin"), "R"),
                 c("CMD", "SHLIB", "-o", shQuote(lib), shQuote(src)),
                 stdout = TRUE, stderr = TRUE)
  if (!file.exists(lib)) stop("could not build the plain MSE step:\n", paste(out, collapse = "\n"))
  lib
}
dyn.load(plain_lib())
plain_step <- getNativeSymbolInfo("plain_mse_step", "mse_plain")

# The model on plain arrays: a list whose elements are each referenced
# once, so that the step writes them where they lie.
plain_mse <- function(p) {
  na <- length(p$ages)
  ny <- length(p$years)
  ni <- ncol(p$rdev)
  nh <- ny - length(p$pyears)
  ns <- length(p$q)
  x <- list(N = array(NA_real_, c(na, ny, ni)), F = array(NA_real_, c(na, ny, ni)),
            C = array(NA_real_, c(na, ny, ni)), I = array(NA_real_, c(ns, ny, ni)),
            catch = matrix(NA_real_, ny, ni),
            ssb = matrix(NA_real_, ny, ni), fbar = matrix(NA_real_, ny, ni),
            rdev = p$rdev)
  x$N[, 1, ] <- p$n1
  x$ssb[1, ] <- sum(p$n1 * p$wt * p$mat)
  pars <- c(p$M, p$sr[[1]], p$sr[[2]], match(p$fbar, p$ages), match(p$survey, p$ages),
            p$wt, p$mat, p$q)
  for (j in seq_len(ny)) {
    f <- if (j > nh) {
      obs <- x$ssb[j, ] * p$odev[j - nh, ]
      outer(p$sel, p$Ftarget * pmin(1, obs / p$Btrigger))
    } else {
      p$sel * p$fhist[j]
    }
    .Call(plain_step, x, j, f, pars, p$sdev[, j, ])
  }
  x$rdev <- NULL
  x
}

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
  apply(times, 2L, stats::median)
}

fmt <- function(seconds) {
  if (seconds < 1) sprintf("%.1f ms", seconds * 1e3) else sprintf("%.2f s", seconds)
}
verdict <- function(ok) if (ok) "met" else "NOT met"

disagreement <- function(run, ref) {
  got <- list(N = run$stock@stock.n, F = run$stock@harvest, C = run$stock@catch.n,
              I = run$survey@index, ssb = run$ssb, fbar = run$fbar, catch = run$catch)
  max(vapply(names(got), function(k) {
    x <- as.vector(got[[k]]@.Data)
    y <- as.vector(ref[[k]])
    if (!identical(is.na(x), is.na(y))) return(Inf)
    ok <- !is.na(y) & y != 0
    max(abs(x[ok] - y[ok]) / abs(y[ok]))
  }, 0))
}

cat(sprintf("MarTide %s, MarTideMSE %s, %s, %s, %d cores (%d available), load %s\n",
            packageVersion("MarTide"), packageVersion("MarTideMSE"),
            R.version.string, Sys.info()[["machine"]], parallel::detectCores(),
            parallelly::availableCores(),
            paste(tryCatch(scan("/proc/loadavg", what = "", n = 3, quiet = TRUE),
                           error = function(e) "?"), collapse = " ")))
cat("15 ages, 40 historical and 20 projection years.\n\n")

cat("1. mseRun(p) against the plain reference on the same draws\n",
    "   (goal: at most 1.2 times, relative difference at most 1e-12)\n", sep = "")
row <- "%8s %8s %10s %10s  %-14s %-16s\n"
cat(sprintf(row, "iter", "reps", "mseRun", "plain", "mseRun/plain", "agree"))
for (niters in c(1000L, 10000L)) {
  p <- mseParams(nages = 15, nhist = 40, nproj = 20, niters = niters, seed = 20240603)
  reps <- if (niters >= 10000L) 9L else 25L
  t <- measure(list(mse = function() mseRun(p), plain = function() plain_mse(p)), reps)
  agree <- disagreement(mseRun(p), plain_mse(p))
  ratio <- t[["mse"]] / t[["plain"]]
  cat(sprintf(row, formatC(niters, format = "d", big.mark = ","), reps, fmt(t[["mse"]]),
              fmt(t[["plain"]]), sprintf("%.3f %s", ratio, verdict(ratio <= 1.2)),
              sprintf("%.1e %s", agree, verdict(agree <= 1e-12))))
}

# ---------------------------------------------------------------------------
# iterApply(): the recruitment, observation and survey errors are the
# per-iteration inputs, cut by iterApply() into chunks; the rest of p goes whole to every
# chunk. One process is the same function called on every iteration at once.
niters <- 10000L
p <- mseParams(nages = 15, nhist = 40, nproj = 20, niters = niters, seed = 20240604)
byYearIter <- function(m) {
  MarQuant(array(m, c(1L, nrow(m), 1L, 1L, 1L, ncol(m))),
           dimnames = list(age = "all", year = rownames(m)))
}
devs <- list(rdev = byYearIter(p$rdev), odev = byYearIter(p$odev),
             sdev = MarQuant(array(p$sdev, c(dim(p$sdev)[1:2], 1L, 1L, 1L, niters)),
                             dimnames = dimnames(p$sdev)[1:2]))
base <- p[setdiff(names(p), c("rdev", "odev", "sdev"))]

# The run of a chunk: its stock and the three quantities, as mseRun()
# returns them, or the quantities alone, which is what an evaluation keeps
# of most runs (a fifth of the data: the stock's numbers, F and catch at
# age are 15 values per year and iteration each).
run_chunk <- function(devs, base, keep = c("stock", "ssb", "fbar", "catch")) {
  as_matrix <- function(q) matrix(q@.Data, dim(q)[[2L]], length(q) %/% dim(q)[[2L]])
  d <- dim(devs$sdev)
  p <- c(base, list(rdev = as_matrix(devs$rdev), odev = as_matrix(devs$odev),
                    sdev = array(devs$sdev@.Data, c(d[1:2], length(devs$sdev) %/% prod(d[1:2])))))
  unclass(MarTideMSE::mseRun(p))[keep]
}
quantities <- c("ssb", "fbar", "catch")

# The three quantities of a run's result, and the numbers at age if it
# holds the stock.
numbers <- function(r) {
  lapply(r, function(part) as.vector(if (is(part, "MarStock")) part@stock.n@.Data else part@.Data))
}

cat("\n2. iterApply() of a run at 10,000 iterations on four workers, chunks = 4,\n",
    "   against one process (goal: at least 3 times as fast)\n", sep = "")
set_plan <- function(name) {
  switch(name, multicore = plan(multicore, workers = 4L),
         multisession = plan(multisession, workers = 4L))
}
for (keep in list(quantities, c("stock", quantities))) {
  what <- if ("stock" %in% keep) "the stock and the quantities" else "the quantities"
  reference <- run_chunk(devs, base, keep)
  for (name in c("multicore", "multisession")) {
    set_plan(name)
    # Workers started and the packages loaded in them before the clock runs.
    invisible(iterApply(lapply(devs, iter, 1:8), run_chunk, base = base, keep = keep,
                        chunks = 4L))
    out <- iterApply(devs, run_chunk, base = base, keep = keep, chunks = 4L)
    t <- measure(list(one = function() run_chunk(devs, base, keep),
                      plan = function() iterApply(devs, run_chunk, base = base,
                                                  keep = keep, chunks = 4L)), 5L)
    speedup <- t[["one"]] / t[["plan"]]
    cat(sprintf("   %s, plan(%s, workers = 4)  %s against %s: speedup %.2f (%s); same numbers: %s\n",
                what, name, fmt(t[["plan"]]), fmt(t[["one"]]), speedup,
                verdict(speedup >= 3), identical(numbers(out), numbers(reference))))
  }
  plan(sequential)
}
