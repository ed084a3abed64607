# Taking iterations, binding them back, and running chunks on workers.

test_that("binding the pieces of a split gives back the object itself", {
  splits <- list(
    "two and the rest" = function(n) list(1:2, 3:n),
    "one and the rest" = function(n) list(1, 2:n),
    "one by one" = function(n) as.list(seq_len(n)),
    "the rest and one" = function(n) list(1:(n - 1), n))
  for (n in c(3, 5)) {
    for (what in names(iter_objects(n))) {
      x <- iter_objects(n)[[what]]
      for (split in names(splits)) {
        pieces <- lapply(splits[[split]](n), function(i) iter(x, i))
        expect_identical(bindIter(pieces), x,
                         label = paste(what, n, "iterations,", split))
      }
      expect_identical(bindIter(iter(x, 1:2), iter(x, 3:n)), x,
                       label = paste(what, n, "iterations, as arguments"))
    }
  }
  named <- iter_stock(4, iter_names = c("a", "b", "c", "d"))
  expect_identical(bindIter(iter(named, 1:3), iter(named, 4)), named)
})

test_that("iter() takes the iterations asked for and keeps one-iteration parts", {
  stk <- iter_stock(4)
  got <- iter(stk, c(4, 2))
  expect_identical(got@stock.n@.Data, stk@stock.n@.Data[, , , , , c(4, 2), drop = FALSE])
  expect_identical(dimnames(got@harvest)$iter, c("4", "2"))
  expect_identical(got@m, stk@m)
  expect_identical(got@mat, stk@mat)
  expect_identical(got@range, stk@range)
  expect_identical(got@name, "cod")

  one <- iter(stk, 3)
  expect_identical(dim(one@stock.n), c(2L, 3L, 1L, 1L, 1L, 1L))
  expect_identical(nIter(one), 1L)

  fleet <- iter(iter_fleet(4), 2:3)
  expect_identical(dim(fleet@catches$cod@catch.n)[6], 2L)
  expect_identical(fleet@catches$hake, iter_fleet(4)@catches$hake)
  expect_identical(iter(iter_indices(4), 2)$acoustic, iter_indices(4)$acoustic)
  expect_identical(iter(iter_fit(4), c(1, 3))@params,
                   matrix(1:12, 4, 3)[c(1, 3), , drop = FALSE])
  expect_identical(iter(iter_fit(4, param_rows = 1), 2)@params, matrix(1:3, 1, 3))

  q5 <- iter_quant(1)
  expect_identical(iter(q5, 1), q5)
  expect_identical(iter(iter_stock(1), 1), iter_stock(1))
})

test_that("bindIter() binds quant arrays and shares one-iteration parts by the rules", {
  q5 <- iter_quant(1)
  bound <- bindIter(q5, q5, iter_quant(1, 50))
  expect_identical(dim(bound), c(2L, 3L, 1L, 1L, 1L, 3L))
  expect_identical(dimnames(bound)$iter, c("1", "2", "3"))
  expect_identical(as.vector(bound@.Data), as.double(c(1:6, 1:6, 51:56)))

  # Repeated iteration names are numbered afresh.
  q <- iter_quant(4)
  again <- bindIter(iter(q, 1:2), iter(q, 2:3))
  expect_identical(dimnames(again)$iter, c("1", "2", "3", "4"))
  expect_identical(as.vector(again@.Data), as.vector(q@.Data[, , , , , c(1, 2, 2, 3)]))

  # A one-iteration slot identical in every piece stays one iteration.
  stk <- iter_stock(5)
  kept <- bindIter(iter(stk, 1:2), iter(stk, 3:5))
  expect_identical(kept@m, stk@m)

  # One that differs is repeated over its piece's iterations, then bound.
  second <- iter(stk, 3:5)
  second@m <- iter_quant(1, 9000)
  mixed <- bindIter(iter(stk, 1:2), second)
  expect_identical(dim(mixed@m), c(2L, 3L, 1L, 1L, 1L, 5L))
  expect_identical(as.vector(mixed@m@.Data),
                   c(rep(2000 + 1:6, 2), rep(9000 + 1:6, 3)))
  expect_identical(mixed@stock.n, stk@stock.n)
  expect_identical(nIter(mixed), 5L)

  fit <- iter_fit(4, param_rows = 1)
  other <- iter(fit, 3:4)
  other@params <- matrix(7, 1, 3)
  rows <- bindIter(iter(fit, 1:2), other)@params
  expect_identical(rows, rbind(matrix(1:3, 2, 3, byrow = TRUE), matrix(7, 2, 3)))
})

test_that("bindIter() refuses pieces that differ in more than their iterations", {
  stk <- iter_stock(4)
  a <- iter(stk, 1:2)
  b <- iter(stk, 3:4)
  changed <- function(object, f) f(object)
  cases <- list(
    list(label = "different classes", pieces = list(a, iter_fleet(2)),
         error = "different classes"),
    list(label = "other ages",
         pieces = list(iter_quant(2), MarQuant(array(1, c(3, 3, 1, 1, 1, 2)),
                                               dimnames = list(age = 1:3, year = 2001:2003))),
         error = "other ages"),
    list(label = "other years",
         pieces = list(iter_quant(2), MarQuant(array(1, c(2, 3, 1, 1, 1, 2)),
                                               dimnames = list(age = 1:2, year = 2002:2004))),
         error = "other years"),
    list(label = "other units of measurement",
         pieces = list(iter_quant(2), MarQuant(iter_quant(2), units = "kg")),
         error = "units"),
    list(label = "another name",
         pieces = list(a, changed(b, function(x) { x@name <- "hake"; x })),
         error = "'name' differs between piece 1 and piece 2"),
    list(label = "another range",
         pieces = list(a, changed(b, function(x) { x@range["plusgroup"] <- 1; x })),
         error = "'range' differs"),
    list(label = "other years in one slot",
         pieces = list(a, changed(b, function(x) {
           dimnames(x@harvest@.Data)$year <- c("1", "2", "3")
           x
         })),
         error = "in 'harvest': piece 2 has other years"),
    list(label = "another number of catches",
         pieces = list(iter(iter_fleet(2), 1), changed(iter(iter_fleet(2), 2), function(x) { x@catches <- x@catches[1]; x })),
         error = "'catches' holds 2, 1 objects"),
    list(label = "a fit's single numbers",
         pieces = list(iter(iter_fit(2), 1), changed(iter(iter_fit(2), 2), function(x) { x@aic <- 1; x })),
         error = "'aic' differs"),
    list(label = "an object of another package", pieces = list(a, 1:3),
         error = "piece 2.*MarTide object"))
  for (case in cases) {
    expect_error(bindIter(case$pieces), case$error, label = case$label)
  }
})

test_that("iter() and nIter() refuse what holds no such iterations", {
  stk <- iter_stock(4)
  bad <- stk
  for (s in c("catch", "catch.n", "catch.wt", "discards", "landings"))
    slot(bad, s) <- iter_quant(4)
  bad@harvest <- iter_quant(3)
  cases <- list(
    list(label = "past the last", call = quote(iter(stk, 2:5)), error = "has 4 iterations.*5"),
    list(label = "zero", call = quote(iter(stk, 0)), error = "asks for 0"),
    list(label = "missing", call = quote(iter(stk, c(1, NA))), error = "without NA"),
    list(label = "fractional", call = quote(iter(stk, 1.5)), error = "whole numbers"),
    list(label = "none", call = quote(iter(stk, integer())), error = "whole numbers"),
    list(label = "a one-iteration quant", call = quote(iter(iter_quant(1), 2)), error = "has 1 iteration;"),
    list(label = "parts of different lengths", call = quote(nIter(bad)),
         error = "different numbers of iterations \\(4 in catch, catch.n, catch.wt and 3 more; 3 in harvest\\)"),
    list(label = "not a package object", call = quote(iter(array(1, c(2, 2)), 1)),
         error = "must be a MarTide object"))
  for (case in cases) {
    expect_error(eval(case$call), case$error, label = case$label)
  }
})

# Iteration by iteration, so that a chunked run must give FUN(x) exactly.
survive <- function(s, z) {
  s@stock.n <- s@stock.n * exp(-z)
  s@catch.n@.Data <- s@stock.n@.Data * s@harvest@.Data
  s
}

test_that("iterApply() on two worker processes gives the single-process result", {
  stk <- iter_stock(7)
  fleet <- iter_fleet(5)
  scale_effort <- function(f, by) { f@effort <- f@effort * by; f }
  draw <- function(s) { s@stock.n@.Data[] <- stats::runif(length(s@stock.n)); s }
  local_run <- list(
    stock = with_plan(future::sequential, iterApply(stk, survive, z = 0.2, chunks = 3)),
    fleet = with_plan(future::sequential, iterApply(fleet, scale_effort, by = 2, chunks = 2)),
    random = with_plan(future::sequential, { set.seed(7); iterApply(stk, draw, chunks = 3) }))
  worker_run <- with_plan(future::multisession, workers = 2, list(
    stock = iterApply(stk, survive, z = 0.2, chunks = 3),
    fleet = iterApply(fleet, scale_effort, by = 2, chunks = 2),
    random = { set.seed(7); iterApply(stk, draw, chunks = 3) },
    one_chunk_each = iterApply(stk, survive, z = 0.2, chunks = 7),
    calls_a_global = iterApply(stk, function(s) survive(s, 0.2), chunks = 2),
    as_list = iterApply(stk, function(s) list(stock = survive(s, 0.2), n = s@stock.n),
                        chunks = 3),
    # Native results number their iterations from 1 and drop the sixth
    # dimension of one iteration.
    native = iterApply(iter_quant(7), function(q) catchesWtByMetier(q, q, q), chunks = 3),
    native_one_each = iterApply(iter_quant(7), function(q) catchesWtByMetier(q, q, q),
                                chunks = 7),
    pids = iterApply(iter_quant(2), function(q) { q@.Data[] <- Sys.getpid(); q }, chunks = 2)))
  expect_identical(local_run$stock, survive(stk, 0.2))
  expect_identical(local_run$fleet, scale_effort(fleet, 2))
  for (what in names(local_run))
    expect_identical(worker_run[[what]], local_run[[what]], label = what)
  expect_identical(worker_run$one_chunk_each, survive(stk, 0.2))
  expect_identical(worker_run$calls_a_global, survive(stk, 0.2))
  expect_identical(worker_run$as_list, list(stock = survive(stk, 0.2), n = stk@stock.n))
  q <- iter_quant(7)
  expect_identical(worker_run$native, catchesWtByMetier(q, q, q))
  expect_identical(worker_run$native_one_each, catchesWtByMetier(q, q, q))
  expect_identical(worker_run$random@m, stk@m)
  # The chunks did run in two other processes.
  pids <- unique(as.vector(worker_run$pids@.Data))
  expect_length(pids, 2L)
  expect_false(Sys.getpid() %in% pids)
})

test_that("iterApply() cuts the iterations into runs of nearly equal length", {
  # Each iteration of the result holds the length of the chunk it was in.
  chunk_length <- function(q) { q@.Data[] <- nIter(q); q }
  cases <- list(
    list(chunks = 1, lengths = rep(7, 7)),
    list(chunks = 3, lengths = c(2, 2, 3, 3, 3, 2, 2)),
    list(chunks = 7, lengths = rep(1, 7)),
    list(chunks = 50, lengths = rep(1, 7)),
    list(chunks = Inf, lengths = rep(1, 7)))
  q <- iter_quant(7)
  for (case in cases) {
    out <- with_plan(future::sequential, iterApply(q, chunk_length, chunks = case$chunks))
    expect_identical(as.vector(out@.Data[1, 1, 1, 1, 1, ]), as.double(case$lengths),
                     label = paste(case$chunks, "chunks"))
    expect_identical(dimnames(out), dimnames(q), label = paste(case$chunks, "chunks"))
  }
})

test_that("a failing chunk stops iterApply() with its chunk and iterations", {
  stk <- iter_stock(6)
  fails_on <- function(bad) function(s) {
    if (any(dimnames(s@stock.n)$iter %in% bad)) stop("no convergence")
    s
  }
  err <- with_plan(future::multisession, workers = 2,
                   tryCatch(iterApply(stk, fails_on(c("4", "6")), chunks = 3),
                            error = identity))
  expect_s3_class(err, "iterApplyError")
  expect_identical(conditionMessage(err), paste(
    "FUN failed on chunk 2 of 3 (iterations 3 to 4) (chunks 3 failed too):",
    "no convergence"))
  expect_identical(err$chunk, 2L)
  expect_identical(err$iterations, 3:4)
  expect_identical(conditionMessage(err$parent), "no convergence")

  # A worker process that dies takes no error value back; the framework's
  # own error names the chunk's future.
  dies_on_3 <- function(s) {
    if ("3" %in% dimnames(s@stock.n)$iter) quit(save = "no")
    s
  }
  expect_error(with_plan(future::multisession, workers = 2,
                         iterApply(stk, dies_on_3, chunks = 2)),
               "iterApply chunk 1", class = "FutureError")

  cases <- list(
    list(label = "an iteration dropped",
         FUN = function(s) iter(s, 1), error = "chunk 1 \\(iterations 1 to 3\\) returned 1 iteration for 3"),
    list(label = "not a package object",
         FUN = function(s) s@range, error = "chunk 1 .*returned a \"numeric\""),
    list(label = "a list element without its iterations",
         FUN = function(s) list(stock = s, first = iter(s@stock.n, 1)),
         error = "returned 1 iteration for 3"),
    list(label = "lists named differently",
         FUN = function(s) stats::setNames(list(s), dimnames(s@stock.n)$iter[1]),
         error = "names of the result"),
    list(label = "results that do not bind",
         FUN = function(s) { s@name <- as.character(nIter(s) + runif(1)); s },
         error = "could not bind.*'name' differs"))
  for (case in cases) {
    expect_error(with_plan(future::sequential, iterApply(stk, case$FUN, chunks = 2)),
                 case$error, label = case$label)
  }
  for (chunks in list(0, 2.5, NA, c(1, 2), "2"))
    expect_error(iterApply(stk, survive, z = 1, chunks = chunks), "'chunks' must be",
                 label = deparse(chunks))
})

test_that("iterApply() reports one progress step per chunk, from any plan", {
  plans <- list(sequential = list(future::sequential),
                multisession = list(future::multisession, workers = 2))
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  for (plan in names(plans)) {
    do.call(future::plan, plans[[plan]])
    steps <- list()
    record <- function(p) steps[[length(steps) + 1L]] <<- p
    progressr::with_progress(
      withCallingHandlers(iterApply(iter_stock(5), survive, z = 0.1, chunks = 3),
                          progression = record),
      handlers = progressr::handler_void(), enable = TRUE)
    types <- vapply(steps, function(p) p$type, "")
    expect_identical(types, c("initiate", "update", "update", "update", "finish"),
                     label = plan)
    expect_identical(steps[[1]]$steps, 3L, label = plan)
    updates <- vapply(steps[types == "update"], function(p) p$message, "")
    expect_setequal(updates, sprintf("chunk %d of 3", 1:3))
  }
})
