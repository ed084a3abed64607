# The routes that take iterApply()'s chunks past the future framework: bare
# forks under plan(multicore), with results' quant arrays coming back as raw
# blocks, and mirai daemons; and the warning for sockets that delay.

# Chunks' output and conditions as a list of what was printed and the
# classes and messages of what was signalled, in order.
relayed <- function(code) {
  signalled <- list()
  value <- NULL
  printed <- utils::capture.output(value <- withCallingHandlers(code,
    message = function(m) {
      signalled[[length(signalled) + 1L]] <<- c("message", conditionMessage(m))
      invokeRestart("muffleMessage")
    },
    warning = function(w) {
      signalled[[length(signalled) + 1L]] <<- c("warning", conditionMessage(w))
      invokeRestart("muffleWarning")
    }))
  list(value = value, printed = printed, signalled = signalled)
}

test_that("bare forks give what the plain futures give, results' quant arrays as raw blocks", {
  stk <- iter_stock(7)
  survive_by <- function(s, z) { s@stock.n <- s@stock.n * exp(-z); s }
  # A stock whose slots are of three types, one of them differing by chunk.
  typed <- function(s) {
    s@catch.n <- s@stock.n
    s@catch.n@.Data[] <- as.integer(round(s@stock.n@.Data))
    s@discards.n <- s@stock.n > 20
    if (1 %in% held_iters(s@stock.n)) s@landings.n <- s@stock.n
    else { s@landings.n <- s@stock.n; storage.mode(s@landings.n@.Data) <- "integer" }
    s
  }
  noisy <- function(s) {
    cat("chunk of", nIter(s), "\n")
    message("starting ", nIter(s))
    warning("few iterations")
    s
  }
  no_blocks <- function(s, dir) {
    unlink(Sys.glob(file.path(dir, "iterApply-*")), recursive = TRUE)
    list(n = s@stock.n, stock = s)
  }
  cases <- list(
    list(label = "a stock", x = stk, FUN = survive_by, args = list(z = 0.2), chunks = 3),
    list(label = "random draws", x = stk, FUN = draw_numbers, args = list(), chunks = 3),
    list(label = "a list of quantities", x = stk, args = list(), chunks = 3,
         FUN = function(s) list(n = s@stock.n * 2, harvest = s@harvest, m = s@m)),
    list(label = "slots of numbers, whole numbers and logicals", x = stk, FUN = typed,
         args = list(), chunks = 3),
    list(label = "chunks of one iteration", x = stk, FUN = survive_by,
         args = list(z = 0.1), chunks = 7),
    list(label = "a fleet and its catches", x = iter_fleet(5), args = list(), chunks = 2,
         FUN = function(f) { f@effort <- f@effort * 2; f }),
    list(label = "blocks that cannot be written come through the pipe", x = stk,
         FUN = no_blocks, args = list(dir = tempdir()), chunks = 3),
    list(label = "a failing chunk", x = stk, args = list(), chunks = 3,
         FUN = function(s) if (7 %in% held_iters(s@stock.n)) stop("no convergence") else s),
    list(label = "a result without its iterations", x = stk, args = list(), chunks = 3,
         FUN = function(s) iter(s, 1)),
    list(label = "output, messages and warnings", x = stk, FUN = noisy, args = list(),
         chunks = 2),
    list(label = "the plan FUN runs under", x = iter_quant(4), args = list(), chunks = 2,
         FUN = function(q) { q@.Data[] <- future::nbrOfWorkers(); q }))
  run <- function(make, case) {
    job <- MarTide:::.chunkJob(case$x, case$FUN, case$args, case$chunks, seed = 42)
    relayed(tryCatch(with_strategy(job, make), error = conditionMessage))
  }
  with_plan_args(list(future::multicore, workers = 2), {
    for (case in cases) {
      forks <- run(MarTide:::.forkStrategy, case)
      plain <- run(strategies$plain, case)
      expect_identical(forks, plain, label = case$label)
      chosen <- relayed(tryCatch(do.call(iterApply, c(list(case$x, case$FUN), case$args,
                                                      list(chunks = case$chunks, seed = 42))),
                                 error = conditionMessage))
      expect_identical(chosen, plain, label = paste(case$label, "as iterApply() chose"))
    }
    # The chunks ran in forked children, whose quant arrays came back raw.
    pids <- iterApply(iter_quant(2), function(q) { q@.Data[] <- Sys.getpid(); q }, chunks = 2)
    expect_false(Sys.getpid() %in% pids@.Data)
    expect_length(unique(as.vector(pids@.Data)), 2L)
  })
})

test_that("raw blocks of a result are read with one readBin per quant array", {
  stk <- iter_stock(6)
  reads <- new.env()
  reads$files <- character()
  suppressMessages(trace(".readRawBlock", where = asNamespace("MarTide"), print = FALSE,
    tracer = substitute(assign("files", c(e$files, basename(file)), envir = e), list(e = reads))))
  on.exit(suppressMessages(untrace(".readRawBlock", where = asNamespace("MarTide"))), add = TRUE)
  FUN <- function(s) list(stock = s, n = s@stock.n * 2)
  got <- with_plan_args(list(future::multicore, workers = 2), iterApply(stk, FUN, chunks = 3))
  expect_identical(got, FUN(stk))
  # stock.n and harvest of the stock (given back unchanged: taken from x, not
  # sent), and the list's n: one file each, read once.
  expect_setequal(reads$files, "e2.double")
  reads$files <- character()
  changed <- function(s) { s@stock.n <- s@stock.n + 1; s@harvest <- s@harvest * 2; s }
  got <- with_plan_args(list(future::multicore, workers = 2), iterApply(stk, changed, chunks = 3))
  expect_identical(got, changed(stk))
  expect_identical(sort(reads$files), c("r@harvest.double", "r@stock.n.double"))
})

test_that("a forked chunk that ends without a result stops iterApply() naming it", {
  stk <- iter_stock(6)
  cases <- list(
    list(label = "quit()", FUN = function(s) {
      if (3 %in% held_iters(s@stock.n)) quit(save = "no")
      s
    }),
    list(label = "killed", FUN = function(s) {
      if (3 %in% held_iters(s@stock.n)) tools::pskill(Sys.getpid(), tools::SIGKILL)
      s
    }))
  for (case in cases) {
    err <- with_plan_args(list(future::multicore, workers = 2),
                          tryCatch(iterApply(stk, case$FUN, chunks = 2), error = identity))
    expect_s3_class(err, "iterApplyError")
    expect_s3_class(err, "FutureError")
    expect_identical(err$chunk, 1L, label = case$label)
    expect_match(conditionMessage(err),
                 "iterApply chunk 1 \\(iterations 1 to 3\\): the forked worker \\(PID [0-9]+\\) ended without a result",
                 label = case$label)
    # Nothing is left running, the session's temporary directory is still
    # there, and the next call works.
    expect_length(parallel:::children(), 0L)
    expect_true(dir.exists(tempdir()), label = case$label)
    again <- with_plan_args(list(future::multicore, workers = 2),
                            iterApply(stk, function(s) s, chunks = 2))
    expect_identical(again, stk, label = case$label)
  }
})

test_that("chunks go to mirai daemons when they are set, with the single-process result", {
  if (!requireNamespace("mirai", quietly = TRUE)) {
    if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")) stop("mirai is not installed")
    skip("mirai is not installed")
  }
  mirai::daemons(2)
  on.exit(mirai::daemons(0), add = TRUE)
  libs <- .libPaths()
  mirai::everywhere(.libPaths(libs), libs = libs)
  stk <- iter_stock(7)
  survive_by <- function(s, z) { s@stock.n <- s@stock.n * exp(-z); s }
  expect_identical(MarTide:::.defaultChunks(), 2L)
  local_run <- with_plan(future::sequential, list(
    stock = iterApply(stk, survive_by, z = 0.2, chunks = 3),
    random = iterApply(stk, draw_numbers, chunks = 3, seed = 42)))
  # mirai's route is taken whatever the plan.
  expect_identical(iterApply(stk, survive_by, z = 0.2, chunks = 3), local_run$stock)
  expect_identical(iterApply(stk, draw_numbers, chunks = 3, seed = 42), local_run$random)
  expect_identical(relayed(iterApply(stk, function(s) { message("hi"); s }, chunks = 2)),
                   relayed(with_plan(future::sequential,
                                     iterApply(stk, function(s) { message("hi"); s }, chunks = 2))))
  pids <- iterApply(iter_quant(2), function(q) { q@.Data[] <- Sys.getpid(); q }, chunks = 2)
  expect_false(Sys.getpid() %in% pids@.Data)
  err <- tryCatch(iterApply(stk, function(s) if (7 %in% held_iters(s@stock.n)) stop("no") else s,
                            chunks = 3), error = identity)
  expect_s3_class(err, "iterApplyError")
  expect_identical(err$chunk, 3L)
  err <- tryCatch(iterApply(stk, function(s) if (1 %in% held_iters(s@stock.n)) quit(save = "no") else s,
                            chunks = 2), error = identity)
  expect_s3_class(err, "FutureError")
  expect_match(conditionMessage(err), "iterApply chunk 1 .*its mirai daemon ended without a result")
})

test_that("a cluster plan without no-delay sockets is warned of once a session", {
  old <- options(socketOptions = NULL)
  on.exit(options(old), add = TRUE)
  flag <- MarTide:::.noDelayWarned
  flag$done <- NULL
  on.exit(flag$done <- TRUE, add = TRUE)
  q <- iter_quant(2)
  with_plan_args(list(future::cluster, workers = shared_cluster()), {
    expect_warning(iterApply(q, function(p) p, chunks = 2),
                   "options\\(socketOptions = \"no-delay\"\\) before future::plan\\(\\)",
                   class = "martideWarning")
    expect_no_warning(iterApply(q, function(p) p, chunks = 2))
    flag$done <- NULL
    options(socketOptions = "no-delay")
    expect_no_warning(iterApply(q, function(p) p, chunks = 2))
  })
  # Plans without sockets are not warned of.
  flag$done <- NULL
  options(socketOptions = NULL)
  expect_no_warning(with_plan_args(list(future::multicore, workers = 2),
                                   iterApply(q, function(p) p, chunks = 2)))
})

stop_shared_cluster()
