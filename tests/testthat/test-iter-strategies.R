# The ways iterApply()'s chunks travel, the plans they are taken on, how
# finished chunks are waited for, and results taken in out of order.

test_that("the plain and the local-file strategies give identical results", {
  stk <- iter_stock(7)
  fleet <- iter_fleet(5)
  fit <- rows_fit(6)
  survive_by <- function(s, z) { s@stock.n <- s@stock.n * exp(-z); s }
  draw <- function(s) { s@stock.n@.Data[] <- stats::runif(length(s@stock.n)); s }
  cases <- list(
    list(label = "a stock", x = stk, FUN = survive_by, args = list(z = 0.2), chunks = 3),
    list(label = "random draws", x = stk, FUN = draw, args = list(), chunks = 3),
    list(label = "a fleet, one chunk per iteration", x = fleet,
         FUN = function(f) { f@effort <- f@effort * 2; f }, args = list(), chunks = 5),
    list(label = "a fit's rows", x = fit, FUN = function(f) { f@params <- f@params + 1; f },
         args = list(), chunks = 2),
    list(label = "a list in, a list out", x = list(stock = stk, devs = iter_quant(7, 5000)),
         FUN = function(p) list(stock = p$stock, n = p$devs * 2), args = list(), chunks = 3),
    list(label = "a failing chunk", x = stk, args = list(), chunks = 3,
         FUN = function(s) if (7 %in% held_iters(s@stock.n)) stop("no convergence") else s))
  run <- function(f) tryCatch(f(), error = conditionMessage)
  original <- future::plan()
  on.exit(future::plan(original), add = TRUE)
  for (plan in c("multisession", "multicore")) {
    old <- future::plan(plan, workers = 2)
    for (case in cases) {
      label <- paste(plan, case$label)
      job <- function() MarTide:::.chunkJob(case$x, case$FUN, case$args, case$chunks, seed = 42)
      plain <- run(function() with_strategy(job(), strategies$plain))
      files <- run(function() with_strategy(job(), strategies$files))
      chosen <- run(function() do.call(iterApply, c(list(case$x, case$FUN), case$args,
                                                    list(chunks = case$chunks, seed = 42))))
      expect_identical(files, plain, label = label)
      expect_identical(chosen, plain, label = label)
      if (!is.character(plain)) {
        groups <- MarTide:::.chunkIterations(nIter(case$x), case$chunks)
        pieces <- lapply(groups, function(i) iter(case$x, i))
        composed <- bindIter(do.call(future.apply::future_lapply,
                                     c(list(pieces, case$FUN), case$args, list(future.seed = 42))))
        expect_identical(plain, composed, label = paste(label, "and future_lapply()"))
      }
    }
    future::plan(old)
  }
})

test_that("iterApply() gives the single-process result under batch-scheduler plans", {
  plans <- batchtools_plans()
  if (!length(plans)) {
    if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true"))
      stop("future.batchtools and batchtools are not installed")
    skip("future.batchtools is not installed")
  }
  stk <- iter_stock(4)
  halve <- function(s) { s@stock.n <- s@stock.n / 2; s }
  fails_on_3 <- function(s) {
    if (3 %in% held_iters(s@stock.n)) stop("no convergence") else s
  }
  expected <- with_plan(future::sequential, iterApply(stk, halve, chunks = 2, seed = 42))
  for (plan in names(plans)) {
    with_plan_args(plans[[plan]], {
      expect_identical(iterApply(stk, halve, chunks = 2, seed = 42), expected, label = plan)
      err <- tryCatch(iterApply(stk, fails_on_3, chunks = 2), error = identity)
      expect_s3_class(err, "iterApplyError")
      expect_identical(err$chunk, 2L, label = plan)
      expect_match(conditionMessage(err), "chunk 2 of 2 \\(iterations 3 to 4\\): no convergence",
                   label = plan)
    })
  }
})

test_that("the default number of chunks is one per worker, and 100 without a bound", {
  plans <- c(list(
    sequential = list(list(future::sequential), 1),
    multisession = list(list(future::multisession, workers = 2), 2),
    cluster = list(list(future::cluster, workers = shared_cluster()), 2)),
    if (length(batchtools_plans())) list(
      batchtools_local = list(batchtools_plans()$batchtools_local, 1),
      batchtools_custom = list(batchtools_plans()$batchtools_custom, 2),
      unbounded = list(list(future.batchtools::batchtools_custom, workers = Inf), 100)))
  for (plan in names(plans)) {
    got <- with_plan_args(plans[[plan]][[1L]], MarTide:::.defaultChunks())
    expect_equal(got, plans[[plan]][[2L]], label = plan)
  }
  # Each iteration holds the length of the chunk it was in.
  chunk_length <- function(q) { q@.Data[] <- nIter(q); q }
  runs <- list(sequential = rep(7, 7), multisession = c(4, 4, 4, 4, 3, 3, 3))
  for (plan in names(runs)) {
    out <- with_plan_args(plans[[plan]][[1L]], iterApply(iter_quant(7), chunk_length))
    expect_identical(as.vector(out@.Data[1, 1, 1, 1, 1, ]), runs[[plan]], label = plan)
  }
})

test_that("waiting for local workers looks for signal files and asks the framework seldom", {
  # A future that is resolved from a given time on, and counts how often it
  # was asked.
  registerS3method("resolved", "CountingFuture", function(x, ...) {
    x$asked <- x$asked + 1L
    proc.time()[["elapsed"]] >= x$due
  }, envir = asNamespace("future"))
  counting <- function(after) {
    f <- new.env()
    f$due <- proc.time()[["elapsed"]] + after
    f$asked <- 0L
    class(f) <- c("CountingFuture", "Future")
    f
  }
  signal <- tempfile()
  file.create(signal)
  on.exit(unlink(signal), add = TRUE)
  absent <- tempfile()
  cases <- list(
    list(label = "a signal file there", futures = list(counting(60), counting(60)),
         signals = c(absent, signal), position = 2L, asked_at_most = 0L),
    list(label = "a worker that dies without one", futures = list(counting(60), counting(0.6)),
         signals = c(absent, absent), position = 2L, asked_at_most = 60L))
  for (case in cases) {
    j <- MarTide:::.awaitSignal(case$futures, case$signals)
    expect_identical(j, case$position, label = case$label)
    asked <- sum(vapply(case$futures, function(f) f$asked, integer(1)))
    # Asking both in every 2 ms turn would make some 600 queries.
    expect_lte(asked, case$asked_at_most, label = case$label)
  }
})

test_that("a result file that is gone before it is read is an iterApplyError naming its chunk", {
  # Under plan(multisession) chunk 2 removes the directories that carry the
  # chunks once chunk 3 has written its result; this process takes nothing
  # more in until they are gone, so chunk 3's file is missing when it is
  # read. Under plan(multicore) the forked chunks write their results' quant
  # arrays as raw blocks into one file per array, which chunk 3 (iterations
  # 5 and 6) removes before it ends: the blocks of a chunk before are gone
  # when the file is read.
  q <- iter_quant(3)
  transport <- function(dir, pattern) Sys.glob(file.path(dir, "iterApply-*", pattern))
  removes_transport <- function(p, dir) {
    if (2 %in% held_iters(p)) {
      deadline <- proc.time()[["elapsed"]] + 20
      while (!length(transport(dir, "3.out")) && proc.time()[["elapsed"]] < deadline)
        Sys.sleep(0.01)
      unlink(transport(dir, ""), recursive = TRUE)
    }
    p
  }
  removes_blocks <- function(p, dir) {
    if (5 %in% held_iters(p)) unlink(transport(dir, ""), recursive = TRUE)
    list(q = p)
  }
  wait_until_removed <- function(p) {
    if (!identical(p$type, "update") || p$message != "chunk 1 of 3") return()
    deadline <- proc.time()[["elapsed"]] + 20
    while (length(Sys.glob(file.path(tempdir(), "iterApply-*"))) &&
           proc.time()[["elapsed"]] < deadline)
      Sys.sleep(0.01)
  }
  cases <- list(
    list(plan = "multisession", x = q, FUN = removes_transport, chunks = 3L,
         error = "the result of chunk 3 \\(iteration 3\\) was written to .*3\\.out, which is gone"),
    list(plan = "multicore", x = iter_quant(6), FUN = removes_blocks, chunks = 1:2,
         error = "the result of chunk [12] was written to .*e1\\.double, which is gone"))
  for (case in cases) {
    err <- with_plan_args(list(case$plan, workers = 2), tryCatch(
      progressr::with_progress(
        withCallingHandlers(iterApply(case$x, case$FUN, dir = tempdir(), chunks = 3),
                            progression = wait_until_removed),
        handlers = progressr::handler_void(), enable = TRUE),
      error = identity))
    expect_s3_class(err, "iterApplyError")
    expect_true(err$chunk %in% case$chunks, label = case$plan)
    expect_match(conditionMessage(err), case$error, label = case$plan)
  }
})

test_that("a fit's rows and slots are bound in chunk order when the chunks finish out of order", {
  fit <- rows_fit(4)
  # The first chunk finishes last.
  late_first <- function(f) {
    if (1 %in% held_iters(f@rec, 600)) Sys.sleep(1)
    f
  }
  changed <- function(f) {
    f <- late_first(f)
    f@rec <- f@rec * 2
    f@params <- f@params + 1
    f
  }
  cases <- list(
    list(label = "given back unchanged", FUN = late_first, expected = fit),
    list(label = "rows and a quant slot changed", FUN = changed,
         expected = { e <- fit; e@rec <- e@rec * 2; e@params <- e@params + 1; e }))
  for (case in cases) {
    order <- character()
    out <- with_plan_args(list(future::multisession, workers = 2),
      progressr::with_progress(
        withCallingHandlers(iterApply(fit, case$FUN, chunks = 2),
                            progression = function(p)
                              if (identical(p$type, "update")) order <<- c(order, p$message)),
        handlers = progressr::handler_void(), enable = TRUE))
    expect_identical(order, c("chunk 2 of 2", "chunk 1 of 2"), label = case$label)
    expect_identical(out@params, case$expected@params, label = case$label)
    expect_identical(out, case$expected, label = case$label)
  }
})

stop_shared_cluster()
