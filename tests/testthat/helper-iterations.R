# Objects with some parts holding every iteration and some holding one, so
# that taking and binding iterations is checked on both kinds of part.

# Ages 1:2, years 2001:2003, `iters` iterations (five dimensions for one),
# values distinct from any other call's through `from`.
iter_quant <- function(iters, from = 0, iter_names = NULL) {
  d <- c(2, 3, 1, 1, 1, iters)
  q <- MarQuant(array(from + seq_len(prod(d)), d),
                dimnames = list(age = 1:2, year = 2001:2003))
  if (!is.null(iter_names)) dimnames(q@.Data)[[6L]] <- iter_names
  q
}

# The iterations of the whole that a piece of iter_quant(n, from) holds,
# told from its values: iterApply() hands FUN its chunk's iterations
# numbered from 1, as in a run of their own.
held_iters <- function(q, from = 0) {
  (as.vector(q@.Data[1, 1, 1, 1, 1, ]) - from - 1) %/% 6 + 1
}

iter_stock <- function(n, iter_names = NULL) {
  many <- iter_quant(n, iter_names = iter_names)
  MarStock(many, name = "cod", stock.n = many,
           harvest = iter_quant(n, 1000, iter_names),
           m = iter_quant(1, 2000), mat = iter_quant(1, 3000))
}

iter_fleet <- function(n) {
  MarFleet(iter_quant(n), name = "trawl", effort = iter_quant(n, 100),
           catches = list(
             cod = MarCatch(iter_quant(n), catch.n = iter_quant(n, 200)),
             hake = MarCatch(iter_quant(1, 300))))
}

iter_indices <- function(n) {
  MarIndices(survey = MarIndexSurvey(iter_quant(n), index = iter_quant(n, 400)),
             acoustic = MarIndexAcoustic(iter_quant(1, 500)))
}

iter_fit <- function(n, param_rows = n) {
  MarSR(iter_quant(n), rec = iter_quant(n, 600),
        params = matrix(seq_len(3 * param_rows), param_rows, 3))
}

# Every kind of object, with n iterations.
iter_objects <- function(n) {
  list(quant = iter_quant(n), stock = iter_stock(n), fleet = iter_fleet(n),
       biol = MarBiol(iter_quant(1), n = iter_quant(n, 700)),
       catch = MarCatch(iter_quant(n, 800), catch.n = iter_quant(n, 800),
                        price = iter_quant(1, 900)),
       indices = iter_indices(n), fit = iter_fit(n),
       `fit with one row of params` = iter_fit(n, param_rows = 1))
}

# Worker processes started by the tests talk to this session through
# sockets that send small messages at once, as the package advises (and
# warns of otherwise); the setting is restored when the tests end.
local({
  old <- options(socketOptions = "no-delay")
  withr::defer(options(old), envir = testthat::teardown_env())
})

# Runs code under a plan and restores the plan that was set before.
with_plan <- function(strategy, code, ...) {
  old <- future::plan(strategy, ...)
  on.exit(future::plan(old), add = TRUE)
  code
}

# Two local worker processes addressed as a cluster of hosts
# ("localhost" twice), started once for the tests that use them and stopped
# by stop_shared_cluster() at the end of the file: worker processes take
# seconds to start.
.shared <- new.env()
shared_cluster <- function() {
  if (is.null(.shared$cluster))
    .shared$cluster <- parallelly::makeClusterPSOCK(c("localhost", "localhost"),
                                                    rscript_libs = .libPaths())
  .shared$cluster
}
stop_shared_cluster <- function() {
  if (!is.null(.shared$cluster)) parallel::stopCluster(.shared$cluster)
  .shared$cluster <- NULL
}

# The plans that run chunks in other processes, two workers each, as
# arguments of future::plan().
worker_plans <- function() {
  list(multisession = list(future::multisession, workers = 2),
       multicore = list(future::multicore, workers = 2),
       cluster = list(future::cluster, workers = shared_cluster()))
}

# Runs code under the plan given as a list of plan() arguments. A batch
# scheduler's registries go to the session's temporary directory.
with_plan_args <- function(args, code) {
  old_options <- options(future.cache.path = file.path(tempdir(), "future-registries"))
  on.exit(options(old_options), add = TRUE)
  old <- do.call(future::plan, args)
  on.exit(future::plan(old), add = TRUE)
  code
}

# The draws that iterApply() must give with an integer seed, computed here
# from the documented streams: chunk k (iterations groups[[k]]) runs with
# the first substream of the k-th L'Ecuyer-CMRG stream after set.seed(seed).
expected_draws <- function(x, FUN, groups, seed) {
  genv <- globalenv()
  old_kind <- RNGkind()[[1L]]
  old_seed <- genv$.Random.seed
  on.exit({
    RNGkind(old_kind)
    if (is.null(old_seed)) rm(".Random.seed", envir = genv)
    else assign(".Random.seed", old_seed, envir = genv)
  })
  RNGkind("L'Ecuyer-CMRG")
  set.seed(seed)
  stream <- genv$.Random.seed
  pieces <- lapply(groups, function(i) {
    assign(".Random.seed", parallel::nextRNGSubStream(stream), envir = genv)
    stream <<- parallel::nextRNGStream(stream)
    FUN(iter(x, i))
  })
  bindIter(pieces)
}

# Iteration-wise random draws into the numbers at age.
draw_numbers <- function(s) {
  s@stock.n@.Data[] <- stats::runif(length(s@stock.n))
  s
}

# Batch-scheduler plans of future.batchtools, as arguments of
# future::plan(), when it is installed: jobs run one at a time in this
# machine's processes (batchtools_local), or two at a time on forked
# workers (batchtools_custom); with_plan_args() puts their registries in
# the session's temporary directory.
batchtools_plans <- function() {
  if (!requireNamespace("future.batchtools", quietly = TRUE) ||
      !requireNamespace("batchtools", quietly = TRUE)) return(list())
  list(batchtools_local = list(future.batchtools::batchtools_local),
       batchtools_custom = list(future.batchtools::batchtools_custom, workers = 2,
                                cluster.functions = batchtools::makeClusterFunctionsMulticore(2)))
}

# Runs `job` (from MarTide:::.chunkJob()) through the strategy made by
# `make`, one of the two that iterApply() chooses between.
with_strategy <- function(job, make) {
  MarTide:::.applyChunks(job, make(job))
}
strategies <- list(
  plain = function(job) MarTide:::.plainStrategy(job, packed = future::nbrOfWorkers() > 1),
  files = function(job) MarTide:::.fileStrategy(job, fork = inherits(future::plan(), "multicore")))

# A fit with one row of parameters per iteration, each row telling its
# iteration apart.
rows_fit <- function(n) {
  MarSR(iter_quant(n), rec = iter_quant(n, 600),
        params = matrix(seq_len(3 * n) * 10, n, 3))
}

# A stock of `n` iterations that MarTideForecast::forecast() projects,
# numbers at age differing by iteration.
forecast_stock <- function(n) {
  ages <- 1:3
  years <- 2001:2003
  dn <- list(age = ages, year = years)
  q <- function(v, k = 1) MarQuant(array(v, c(3, 3, 1, 1, 1, k)), dimnames = dn)
  one <- function(v) MarQuant(matrix(v, 1, 3), dimnames = list(age = "all", year = years))
  MarStock(q(0), stock.n = q(c(100, 60, 30) * rep(seq_len(n), each = 9), n),
           catch.n = q(0), m = q(0.2), harvest = q(c(0.1, 0.4, 0.4)),
           catch.wt = q(c(1, 2, 3)), stock.wt = q(c(1, 2, 3)), mat = q(c(0, 1, 1)),
           harvest.spwn = q(0), m.spwn = q(0), catch = one(0), stock = one(0))
}
