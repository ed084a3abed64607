# Times iterApply() of the worked management-strategy evaluation
# (examples/mse's mseRun()) on 4 and 8 workers against one process, with
# the bare-fork floor beside each figure, all measured in this run. It
# prints each goal beside its figure and asserts nothing.
#
#   make bench    (or: R_LIBS=<library with MarTide and MarTideMSE> Rscript bench/workers.R)
#   Rscript bench/workers.R --quick    (10,000 iterations only)
#
# The work: mseRun() on mseParams()'s stock (15 ages, 40 historical and 20
# projection years) at 10,000 and 100,000 iterations, its recruitment and
# observation deviations cut with the iterations. A chunk returns the
# quantities (spawning biomass, mean F and catch by year and iteration), or
# the stock as well.
#
# one process: the same FUN on every iteration at once, in this process.
# iterApply:   iterApply(x, FUN, chunks = workers) on the plan named.
# floor:       the best plain code for the same chunks on this machine: one
#              bare fork per chunk (parallel::mcparallel()), each cutting
#              its own piece of x, running FUN and sending its result back
#              through the fork's pipe (parallel::mccollect()), the results
#              then bound with bindIter(). No globals, no files, no checks.
#
# Speedup = one process / the route. A time is the median over
# repetitions, each after gc() and a pause; the routes of a case alternate, so that a
# change in the machine's load reaches them alike. The machine may be
# shared: the load average is printed before each case.

suppressPackageStartupMessages({
  library(MarTide)
  library(MarTideMSE)
  library(future)
})

args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args

# The one-process run alone, in a process of its own that this script
# starts with and without GLIBC_TUNABLES=glibc.malloc.hugetlb=1: prints the
# median time of mseRun() at 10,000 iterations.
if ("--one" %in% args) {
  p <- mseParams(niters = 10000L, seed = 20240917)
  invisible(mseRun(p))
  t <- replicate(7L, {
    gc()
    start <- proc.time()[["elapsed"]]
    r <- mseRun(p)
    rm(r)
    proc.time()[["elapsed"]] - start
  })
  cat(stats::median(t), "\n")
  quit(save = "no")
}
options(socketOptions = "no-delay")

# The per-iteration inputs as quant arrays of one age, and the rest of p.
inputs <- function(n) {
  p <- mseParams(niters = n, seed = 20240917)
  as_quant <- function(m) {
    v <- m
    dim(v) <- c(1L, nrow(m), 1L, 1L, 1L, ncol(m))
    MarQuant(v, dimnames = list(age = "all", year = rownames(m)))
  }
  x <- list(rdev = as_quant(p$rdev), odev = as_quant(p$odev))
  p$rdev <- p$odev <- NULL
  list(x = x, p = p)
}

# A chunk's run: p with the chunk's deviations, as years x iterations.
with_devs <- function(d, p) {
  back <- function(q) {
    dn <- dimnames(q)
    matrix(q@.Data, length(dn$year), length(dn$iter),
           dimnames = list(year = dn$year, iter = dn$iter))
  }
  p$rdev <- back(d$rdev)
  p$odev <- back(d$odev)
  p
}
quantities <- function(d, p) {
  r <- mseRun(with_devs(d, p))
  list(ssb = r$ssb, fbar = r$fbar, catch = r$catch)
}
with_stock <- function(d, p) {
  r <- mseRun(with_devs(d, p))
  list(stock = r$stock, ssb = r$ssb, fbar = r$fbar, catch = r$catch)
}

# The floor: bare forks of the same chunks, results through the pipes.
bare_forks <- function(x, FUN, p, workers) {
  n <- nIter(x)
  groups <- split(seq_len(n), rep(seq_len(workers), diff(round(seq(0, n, length.out = workers + 1L)))))
  children <- lapply(groups, function(i) parallel::mcparallel(FUN(iter(x, i), p)))
  bindIter(unname(parallel::mccollect(children)))
}

# Each run starts after gc() and a pause in which the processes of the run
# before (forks tearing down their memory) are gone.
time_once <- function(f) {
  gc()
  Sys.sleep(0.3)
  start <- proc.time()[["elapsed"]]
  f()
  proc.time()[["elapsed"]] - start
}

# Medians, and the ranges, of the functions run in turn.
measure <- function(fns, reps) {
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps))
    for (k in seq_along(fns)) times[r, k] <- time_once(fns[[k]])
  times
}

load_now <- function() {
  l <- tryCatch(scan("/proc/loadavg", n = 1L, quiet = TRUE), error = function(e) NA)
  sprintf("load %.1f", l)
}

verdict <- function(ok) if (ok) "met" else "NOT MET"

cat(sprintf("MarTide %s, MarTideMSE %s, %s, %s\n", packageVersion("MarTide"),
            packageVersion("MarTideMSE"), R.version.string, format(Sys.time())))
cat(sprintf("cores: %d; GLIBC_TUNABLES=%s\n", parallel::detectCores(),
            Sys.getenv("GLIBC_TUNABLES", "(unset)")))

# One case: one process, the routes on `workers` workers, and the floor.
run_case <- function(label, data, FUN, workers, reps, goal, routes) {
  x <- data$x
  p <- data$p
  one <- function() FUN(x, p)
  reference <- one()
  fns <- list(one = one, floor = function() bare_forks(x, FUN, p, workers))
  for (r in names(routes)) fns[[r]] <- routes[[r]](x, FUN, p, workers)
  # Warm up every route once (workers started, packages loaded), checking
  # that each gives the one-process result.
  same <- vapply(names(fns)[-1L], function(r) identical(fns[[r]](), reference), logical(1))
  cat(sprintf("\n%s, %d workers (%s)\n", label, workers, load_now()))
  times <- measure(fns, reps)
  med <- apply(times, 2L, stats::median)
  span <- function(r) {
    s <- range(times[, "one"] / times[, r])
    sprintf("%.2f to %.2f", s[[1L]], s[[2L]])
  }
  cat(sprintf("   one process                 %7.3f s\n", med[["one"]]))
  floor_speedup <- med[["one"]] / med[["floor"]]
  cat(sprintf("   bare-fork floor             %7.3f s  speedup %.2f (runs %s)%s\n", med[["floor"]],
              floor_speedup, span("floor"), if (!same[["floor"]]) "  NOT identical" else ""))
  for (r in names(routes)) {
    s <- med[["one"]] / med[[r]]
    cat(sprintf("   %-27s %7.3f s  speedup %.2f (runs %s), %.2f of the floor%s%s\n", r, med[[r]],
                s, span(r), s / floor_speedup,
                if (!is.null(goal) && r == names(routes)[[1L]])
                  sprintf("; goal at least %.1f: %s", goal, verdict(s >= goal)) else "",
                if (!same[[r]]) "; NOT identical to one process" else ""))
  }
  invisible(med)
}

# Routes: iterApply() on a plan, or on mirai daemons.
on_plan <- function(strategy) function(x, FUN, p, workers) {
  function() {
    old <- plan(strategy, workers = workers)
    on.exit(plan(old))
    iterApply(x, FUN, p = p, chunks = workers)
  }
}
on_daemons <- function(x, FUN, p, workers) {
  function() iterApply(x, FUN, p = p, chunks = workers)
}
# Daemons are started once, before the clock, and stopped after the case:
# while they are set every iterApply() goes to them.
with_daemons <- function(workers, code) {
  mirai::daemons(workers)
  on.exit(mirai::daemons(0))
  libs <- .libPaths()
  mirai::everywhere({ .libPaths(libs); library(MarTideMSE) }, libs = libs)
  code
}

# multisession workers are started once per worker count and kept.
sessions <- new.env()
on_sessions <- function(x, FUN, p, workers) {
  function() {
    key <- as.character(workers)
    if (is.null(sessions[[key]])) {
      if (length(ls(sessions))) for (k in ls(sessions)) parallel::stopCluster(sessions[[k]])
      rm(list = ls(sessions), envir = sessions)
      sessions[[key]] <- parallelly::makeClusterPSOCK(workers)
    }
    old <- plan(cluster, workers = sessions[[key]])
    on.exit(plan(old))
    iterApply(x, FUN, p = p, chunks = workers)
  }
}

small <- inputs(10000L)
routes <- list("iterApply, multicore" = on_plan(multicore))
plan_routes <- c(routes, list("iterApply, multisession" = on_sessions))
have_mirai <- requireNamespace("mirai", quietly = TRUE)
mirai_case <- function(label, data, FUN, workers, reps) {
  if (have_mirai) with_daemons(workers, run_case(label, data, FUN, workers, reps, NULL,
                                                 list("iterApply, mirai daemons" = on_daemons)))
}

cat("\nQuantities returned (ssb, fbar, catch by year and iteration)")
run_case("10,000 iterations", small, quantities, 4L, 7L, 2.6, plan_routes)
mirai_case("10,000 iterations", small, quantities, 4L, 7L)
run_case("10,000 iterations", small, quantities, 8L, 7L, 3.5, plan_routes)
mirai_case("10,000 iterations", small, quantities, 8L, 7L)
cat("\nThe stock returned as well")
run_case("10,000 iterations", small, with_stock, 4L, 5L, 1.0, plan_routes)
mirai_case("10,000 iterations", small, with_stock, 4L, 5L)
# What bounds it: reading the bound arrays back into the calling process,
# one readBin() each from files already written, against the one-process run.
local({
  out <- with_stock(small$x, small$p)
  q <- Filter(function(v) length(v) > 1e6, lapply(methods::slotNames(out$stock),
                                                  function(s) methods::slot(out$stock, s)))
  files <- vapply(seq_along(q), function(j) {
    f <- tempfile(fileext = ".double")
    writeBin(as.vector(q[[j]]@.Data), f)
    f
  }, "")
  t <- measure(list(one = function() with_stock(small$x, small$p),
                    read = function() for (j in seq_along(q)) readBin(files[[j]], "double", length(q[[j]]))), 5L)
  unlink(files)
  med <- apply(t, 2L, stats::median)
  cat(sprintf(paste0("   what bounds it: reading the %d large arrays of the bound stock (%.0f MB) takes %.3f s,",
                     " %.2f of the one-process run (%.3f s), before any chunk is computed\n"),
              length(q), sum(lengths(q)) * 8 / 2^20, med[["read"]], med[["read"]] / med[["one"]],
              med[["one"]]))
})
rm(small)
invisible(gc())
if (!quick) {
  large <- inputs(100000L)
  cat("\nQuantities returned, 100,000 iterations")
  run_case("100,000 iterations", large, quantities, 4L, 3L, 2.6, routes)
  run_case("100,000 iterations", large, quantities, 8L, 3L, 4.5, routes)
}
for (k in ls(sessions)) parallel::stopCluster(sessions[[k]])

# What the C library's huge pages give the one-process run: fresh processes,
# in turn, with the tunable set before R starts and without.
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
one_run <- function(tunables) {
  env <- c(if (nzchar(tunables)) paste0("GLIBC_TUNABLES=", tunables) else "GLIBC_TUNABLES=",
           paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  out <- tryCatch(system2(file.path(R.home("bin"), "Rscript"), c(shQuote(script), "--one"),
                          stdout = TRUE, stderr = FALSE, env = env), error = function(e) NA)
  suppressWarnings(as.numeric(utils::tail(out, 1L)))
}
pairs <- t(replicate(3L, c(plain = one_run(""), huge = one_run("glibc.malloc.hugetlb=1"))))
ratios <- pairs[, "plain"] / pairs[, "huge"]
cat(sprintf(paste0("\nOne process, mseRun() at 10,000 iterations, fresh processes (%s):\n",
                   "   without GLIBC_TUNABLES %.3f s, with glibc.malloc.hugetlb=1 %.3f s:",
                   " %.2f times faster (runs %.2f to %.2f)\n"),
            load_now(), stats::median(pairs[, "plain"]), stats::median(pairs[, "huge"]),
            stats::median(ratios), min(ratios), max(ratios)))
