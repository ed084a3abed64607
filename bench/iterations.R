# Times iterApply(), iter() and bindIter() on the catch-target forecast of
# the example package (examples/forecast), against peers measured in the
# same run, and prints each goal with "met" or "not met". It asserts
# nothing.
#
#   make bench        (or, with MarTide and MarTideForecast installed in it:
#                      R_LIBS=<library> Rscript bench/iterations.R)
#
# The stock has 10 ages, 30 years and 10,000 iterations; numbers and
# natural mortality vary by iteration. A time is the median over
# repetitions, each after gc(); a time and its peer alternate, so that a
# change in the machine's speed during the run reaches both alike. Worker
# processes are started, and the packages loaded in them, before the clock
# runs. The peak memory of the calling process is measured in fresh R
# processes, which this script starts with "--memory <run>".

suppressPackageStartupMessages({
  library(MarTide)
  library(MarTideForecast)
  library(future)
})

ages <- 1:10
years <- 1991:2020
iterations <- 10000L
target <- stats::setNames(rep(300, length(years)), years)

make_stock <- function() {
  set.seed(20240602)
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

set_plan <- function(name, workers = 4L) {
  switch(name,
    sequential = plan(sequential),
    multisession = plan(multisession, workers = workers),
    multicore = plan(multicore, workers = workers))
}

# -- Peak memory, in a process of its own ------------------------------------

args <- commandArgs(trailingOnly = TRUE)
if (length(args) == 2L && args[[1L]] == "--memory") {
  stk <- make_stock()
  run <- args[[2L]]
  if (run != "direct") {
    set_plan(sub(" .*", "", run))
    invisible(iterApply(iter(stk, 1:8), forecast, target = target, chunks = 4L))
  }
  invisible(gc())
  status <- function(field) {
    line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
    as.numeric(gsub("[^0-9]", "", line)) / 1024
  }
  # The high-water mark starts again from what the process holds now.
  cat("5", file = "/proc/self/clear_refs")
  before <- status("VmRSS")
  out <- if (run == "direct") forecast(stk, target)
         else iterApply(stk, forecast, target = target,
                        chunks = if (grepl("8", run)) 8L else 4L)
  cat(sprintf("%.1f %.1f\n", before, status("VmHWM")))
  plan(sequential)
  quit(save = "no")
}

# -- Timing -------------------------------------------------------------------

time_once <- function(f) {
  gc()
  start <- Sys.time()
  f()
  as.numeric(Sys.time() - start, units = "secs")
}

# Medians of the functions, run in turn in every repetition.
measure <- function(fns, reps) {
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps))
    for (k in seq_along(fns)) times[r, k] <- time_once(fns[[k]])
  apply(times, 2L, stats::median)
}

verdict <- function(ok) if (ok) "met" else "NOT MET"
fmt <- function(seconds) {
  if (seconds < 1) sprintf("%.1f ms", seconds * 1e3) else sprintf("%.2f s", seconds)
}

stk <- make_stock()
stock_mb <- as.numeric(utils::object.size(stk)) / 2^20
cores <- parallel::detectCores()
available <- parallelly::availableCores()
cat(sprintf("MarTide %s, MarTideForecast %s, %s, %s, %s\n",
            packageVersion("MarTide"), packageVersion("MarTideForecast"),
            R.version.string, Sys.info()[["machine"]], format(Sys.time())))
cat(sprintf("cores: %d detected, %d available to this process\n", cores, available))
if (available < 5L)
  cat("(fewer than five cores: four workers and this process share them,",
      "so the four-worker goals are not judged fairly here)\n")
cat(sprintf("stock: %d ages, %d years, %s iterations, %.0f MB\n\n",
            length(ages), length(years),
            formatC(iterations, format = "d", big.mark = ","), stock_mb))

# 1. Sequential: iterApply() against the direct call. The default is one
# chunk per worker, here one; eight chunks cut and bind the stock for
# nothing in one process, shown for what that costs.
plan(sequential)
direct <- function() forecast(stk, target)
seq_times <- measure(list(
  direct = direct,
  default = function() iterApply(stk, forecast, target = target),
  eight = function() iterApply(stk, forecast, target = target, chunks = 8L)), 5L)
seq_ratio <- seq_times[["default"]] / seq_times[["direct"]]
cat("1. plan(sequential), the forecast\n")
cat(sprintf("   forecast(stk, target)                        %s\n", fmt(seq_times[["direct"]])))
cat(sprintf("   iterApply(stk, forecast, target = target)    %s  %.2f times the direct call (goal at most 1.10: %s)\n",
            fmt(seq_times[["default"]]), seq_ratio, verdict(seq_ratio <= 1.1)))
cat(sprintf("   the same with chunks = 8                     %s  %.2f times (cutting and binding in one process)\n\n",
            fmt(seq_times[["eight"]]), seq_times[["eight"]] / seq_times[["direct"]]))

# 2. iter() and bindIter() of the whole stock, in eight pieces, against
# copying the values of every quant array once in R (each copy forced by a
# write, since R shares values until then).
groups <- split(seq_len(iterations), rep(1:8, each = iterations / 8))
pieces <- lapply(groups, function(i) iter(stk, i))
quants <- MarTide:::.quantSlots$MarStock
copy_values <- function() lapply(quants, function(s) {
  v <- slot(stk, s)@.Data
  v[1L] <- v[1L]
  v
})
cut_times <- measure(list(
  copy = copy_values,
  iter = function() lapply(groups, function(i) iter(stk, i)),
  bind = function() bindIter(pieces)), 31L)
identical_back <- identical(bindIter(pieces), stk)
cat("2. iter() and bindIter() of the whole stock, in 8 pieces\n")
cat(sprintf("   copying the values of its %d quant arrays once  %s\n",
            length(quants), fmt(cut_times[["copy"]])))
for (what in c("iter", "bind")) {
  r <- cut_times[[what]] / cut_times[["copy"]]
  cat(sprintf("   %-45s %s  %.2f times the copy (goal at most 1.5: %s)\n",
              if (what == "iter") "iter(stk, i) for the 8 pieces" else "bindIter(pieces)",
              fmt(cut_times[[what]]), r, verdict(r <= 1.5)))
}
cat(sprintf("   bindIter(pieces) is identical() to the stock: %s\n\n", identical_back))
rm(pieces)

# 3. Four workers, the forecast itself: speedup over the direct call.
reference <- forecast(stk, target)
cat("3. four workers, the forecast (speedup = direct time / time on the plan)\n")
goals <- c(multicore = 1.0, multisession = 0.8)
for (p in names(goals)) {
  set_plan(p)
  invisible(iterApply(iter(stk, 1:8), forecast, target = target, chunks = 4L))
  out <- iterApply(stk, forecast, target = target, chunks = 4L)
  t <- measure(list(direct = direct,
                    plan = function() iterApply(stk, forecast, target = target,
                                                chunks = 4L)), 5L)
  s <- t[["direct"]] / t[["plan"]]
  cat(sprintf("   plan(%s, workers = 4), chunks = 4  %s against %s: speedup %.2f (goal at least %.1f: %s); identical to the direct call: %s\n",
              p, fmt(t[["plan"]]), fmt(t[["direct"]]), s, goals[[p]],
              verdict(s >= goals[[p]]), identical(out, reference)))
}
# The same for a forecast of the last three years only, which moves as much
# data for a third of the work: how the plans fare for a faster forecast.
short <- stats::setNames(rep(300, 3L), utils::tail(years, 3L))
for (p in names(goals)) {
  set_plan(p)
  invisible(iterApply(iter(stk, 1:8), forecast, target = short, chunks = 4L))
  t <- measure(list(direct = function() forecast(stk, short),
                    plan = function() iterApply(stk, forecast, target = short,
                                                chunks = 4L)), 5L)
  cat(sprintf("   the last 3 years only: plan(%s)  %s against %s: speedup %.2f (no goal)\n",
              p, fmt(t[["plan"]]), fmt(t[["direct"]]), t[["direct"]] / t[["plan"]]))
}
# A cluster of four workers on this machine, addressed by host name as
# workers on other machines are: the chunks travel through sockets.
cl <- parallelly::makeClusterPSOCK(rep("localhost", 4L))
plan(cluster, workers = cl)
invisible(iterApply(iter(stk, 1:8), forecast, target = target, chunks = 4L))
t <- measure(list(direct = direct,
                  plan = function() iterApply(stk, forecast, target = target, chunks = 4L)), 5L)
cat(sprintf("   plan(cluster, workers = 4 x \"localhost\"), chunks = 4  %s against %s: speedup %.2f (no goal)\n",
            fmt(t[["plan"]]), fmt(t[["direct"]]), t[["direct"]] / t[["plan"]]))
plan(sequential)
parallel::stopCluster(cl)
rm(reference)
# What moving the data costs in one process: each chunk and each result
# serialized and read back, as a worker's channel does at least once.
chunks4 <- lapply(split(seq_len(iterations), rep(1:4, each = iterations / 4)),
                  function(i) iter(stk, i))
results4 <- lapply(chunks4, forecast, target = target)
roundtrip <- function(values) function() lapply(values, function(v)
  unserialize(serialize(v, NULL, xdr = FALSE)))
data_times <- measure(list(chunks = roundtrip(chunks4), results = roundtrip(results4),
                           compute = function() lapply(chunks4, forecast, target = target)), 3L)
cat(sprintf(paste0("   what bounds it: the 4 chunks (%.0f MB) take %s to serialize and read back,",
                   " the results (%.0f MB) %s; the forecasts of the 4 chunks take %s in one process,",
                   " %s each on a worker at best\n\n"),
            as.numeric(utils::object.size(chunks4)) / 2^20, fmt(data_times[["chunks"]]),
            as.numeric(utils::object.size(results4)) / 2^20, fmt(data_times[["results"]]),
            fmt(data_times[["compute"]]), fmt(data_times[["compute"]] / 4)))
rm(chunks4, results4)
invisible(gc())

# 4. A FUN with a few seconds of work: the spawning biomass of the last five
# years forecast under a range of catch targets, as many as make about
# three seconds in one process (16 at least).
last_years <- utils::tail(years, 5L)
one_forecast <- time_once(function() forecast(stk, stats::setNames(rep(300, 5L), last_years)))
ntargets <- max(16L, ceiling(3 / one_forecast))
targets <- seq(100, 500, length.out = ntargets)
scan_targets <- function(stock, targets) {
  out <- lapply(targets, function(catch)
    forecast(stock, stats::setNames(rep(catch, length(last_years)), last_years))$ssb)
  names(out) <- paste0("catch", round(targets))
  out
}
cat(sprintf("4. a FUN of about %s in one process: %d forecasts of the last 5 years at different catch targets\n",
            fmt(one_forecast * ntargets), ntargets))
scan_reference <- scan_targets(stk, targets)
for (p in c("multicore", "multisession")) {
  set_plan(p)
  invisible(iterApply(iter(stk, 1:8), scan_targets, targets = targets[1:2], chunks = 4L))
  out <- iterApply(stk, scan_targets, targets = targets, chunks = 4L)
  t <- measure(list(direct = function() scan_targets(stk, targets),
                    plan = function() iterApply(stk, scan_targets, targets = targets,
                                                chunks = 4L)), 3L)
  s <- t[["direct"]] / t[["plan"]]
  cat(sprintf("   plan(%s, workers = 4), chunks = 4  %s against %s: speedup %.2f (goal at least 3.5: %s); identical: %s\n",
              p, fmt(t[["plan"]]), fmt(t[["direct"]]), s, verdict(s >= 3.5),
              identical(out, scan_reference)))
}
# The bound of any plan on this machine: the same four chunks forked by
# parallel::mclapply, with no iterApply around them, and one chunk alone.
pieces <- lapply(seq_len(4L), function(k) iter(stk, seq.int((k - 1L) * iterations / 4L + 1L,
                                                           length.out = iterations / 4L)))
t <- measure(list(direct = function() scan_targets(stk, targets),
                  forked = function() parallel::mclapply(pieces, scan_targets,
                                                         targets = targets, mc.cores = 4L),
                  one = function() scan_targets(pieces[[1L]], targets)), 3L)
cat(sprintf(paste0("   what bounds it: the same 4 chunks by parallel::mclapply alone take %s",
                   " against %s (speedup %.2f); one chunk alone takes %s, so 4 workers",
                   " at best give %.2f\n"),
            fmt(t[["forked"]]), fmt(t[["direct"]]), t[["direct"]] / t[["forked"]],
            fmt(t[["one"]]), t[["direct"]] / t[["one"]]))
rm(pieces)
plan(sequential)
cat("\n")

# 5. Peak memory of the calling process, in fresh processes.
cat("5. peak memory of the calling process (VmHWM from the call on, fresh processes)\n")
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
runs <- c("direct", "sequential 8", "multisession 4", "multicore 4")
peaks <- list()
for (run in runs) {
  line <- tryCatch(system2(file.path(R.home("bin"), "Rscript"),
                           c(shQuote(script), "--memory", shQuote(run)),
                           stdout = TRUE, stderr = FALSE),
                   error = function(e) character())
  values <- suppressWarnings(as.numeric(strsplit(utils::tail(line, 1L), " ")[[1L]]))
  if (length(values) != 2L || anyNA(values)) {
    cat(sprintf("   %-16s could not be measured\n", run))
    next
  }
  peaks[[run]] <- values
  label <- if (run == "direct") "forecast(stk, target)" else
    sprintf("iterApply, plan(%s), chunks = %s", sub(" .*", "", run), sub(".* ", "", run))
  if (run == "direct") {
    cat(sprintf("   %-45s peak %6.0f MB (%.0f MB held before the call)\n",
                label, values[[2L]], values[[1L]]))
  } else if (!is.null(peaks$direct)) {
    r <- values[[2L]] / peaks$direct[[2L]]
    cat(sprintf("   %-45s peak %6.0f MB (%.0f MB before): %.2f times the direct call (goal at most 2: %s)\n",
                label, values[[2L]], values[[1L]], r, verdict(r <= 2)))
  }
}

# 6. Queries to a batch scheduler while waiting: 4 chunks of 3 s on 2
# workers of batchtools_custom (jobs forked on this machine), against
# value() on four plain futures of the same work, taken in turn and as one
# list. A query is a call of the cluster functions' listJobsRunning, which
# is squeue on Slurm; it is counted in this process, which makes them all.
if (requireNamespace("future.batchtools", quietly = TRUE) &&
    requireNamespace("batchtools", quietly = TRUE)) {
  options(future.cache.path = file.path(tempdir(), "future-registries"))
  queries <- new.env()
  queries$n <- 0L
  cf <- batchtools::makeClusterFunctionsMulticore(2)
  list_running <- cf$listJobsRunning
  cf$listJobsRunning <- function(reg) {
    queries$n <- queries$n + 1L
    list_running(reg)
  }
  plan(future.batchtools::batchtools_custom, cluster.functions = cf, workers = 2)
  q4 <- MarQuant(array(1:24, c(2, 3, 1, 1, 1, 4)))
  slow <- function(p, secs) { Sys.sleep(secs); p }
  plain_futures <- function() lapply(1:4, function(k)
    future({ Sys.sleep(3); k }, globals = list(k = k)))
  count <- function(f) {
    queries$n <- 0L
    f()
    queries$n
  }
  runs <- list(
    iterApply = function() iterApply(q4, slow, secs = 3, chunks = 4),
    in_turn = function() lapply(plain_futures(), value),
    as_list = function() value(plain_futures()))
  counts <- sapply(runs, function(f) vapply(1:3, function(r) count(f), integer(1)))
  med <- apply(counts, 2L, stats::median)
  cat("\n6. scheduler queries while waiting: 4 chunks of 3 s, batchtools_custom, 2 workers (medians of 3)\n")
  cat(sprintf("   iterApply(q, slow, secs = 3, chunks = 4)     %3.0f queries (runs: %s)\n",
              med[["iterApply"]], paste(counts[, "iterApply"], collapse = ", ")))
  cat(sprintf("   value() of 4 plain futures, in turn          %3.0f queries (runs: %s)\n",
              med[["in_turn"]], paste(counts[, "in_turn"], collapse = ", ")))
  cat(sprintf("   value() of the 4 futures as one list         %3.0f queries (runs: %s)\n",
              med[["as_list"]], paste(counts[, "as_list"], collapse = ", ")))
  r <- med[["iterApply"]] / med[["in_turn"]]
  cat(sprintf("   iterApply makes %.2f times the queries of value() in turn (goal at most 1: %s)\n",
              r, verdict(r <= 1)))
  plan(sequential)
}
