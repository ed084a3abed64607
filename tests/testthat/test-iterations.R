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

test_that("bindIter() binds lists of objects element by element and gives the list back", {
  q <- iter_quant(4)
  stk <- iter_stock(4)
  m <- iter_quant(1, 2000)
  other_m <- iter_quant(1, 9000)
  halves <- function(x) list(iter(x, 1:2), iter(x, 3:4))
  cases <- list(
    list(label = "one quant array", pieces = halves(list(n = q)), expected = list(n = q)),
    list(label = "an element of one iteration, the same in every piece",
         pieces = halves(list(n = q, m = m)), expected = list(n = q, m = m)),
    list(label = "a stock and its deviations, one by one",
         pieces = lapply(1:4, function(i) iter(list(stock = stk, devs = q), i)),
         expected = list(stock = stk, devs = q)),
    list(label = "an element of one iteration that differs between pieces",
         pieces = list(list(n = iter(q, 1:2), m = m), list(n = iter(q, 3:4), m = other_m)),
         expected = list(n = q, m = bindIter(m, m, other_m, other_m))))
  if (has_example("MarTideForecast")) {
    fs <- forecast_stock(4)
    target <- c(`2001` = 40, `2002` = 35)
    forecast <- example_fun("MarTideForecast", "forecast")
    cases[[length(cases) + 1L]] <- list(
      label = "forecast() results",
      pieces = lapply(list(1:2, 3:4), function(i) forecast(iter(fs, i), target)),
      expected = forecast(fs, target))
  }
  for (case in cases) {
    back <- do.call(bindIter, case$pieces)
    expect_identical(back, case$expected, label = case$label)
    expect_identical(nIter(back), nIter(case$expected), label = case$label)
    expect_identical(bindIter(case$pieces), case$expected, label = paste(case$label, "as one list"))
  }
  refusals <- list(
    list(label = "other names", pieces = list(list(n = iter(q, 1)), list(m = iter(q, 2))),
         error = "names of"),
    list(label = "another number of elements",
         pieces = list(list(n = iter(q, 1), m = m), list(n = iter(q, 2))),
         error = "holds 2, 1 objects"),
    list(label = "another class in one element",
         pieces = list(list(n = iter(q, 1)), list(n = iter(stk, 2))),
         error = "different classes"))
  for (case in refusals)
    expect_error(bindIter(case$pieces), case$error, class = "martideError", label = case$label)
})

test_that("errors of iter(), bindIter() and iterApply() can be caught by their kind", {
  stk <- iter_stock(4)
  q <- iter_quant(2)
  bad <- stk
  bad@harvest <- iter_quant(3)
  cases <- list(
    list(label = "chunks that are not a whole number",
         call = quote(iterApply(stk, identity, chunks = 2.5)), class = "martideInputError"),
    list(label = "a seed of text", call = quote(iterApply(stk, identity, seed = "1")),
         class = "martideInputError"),
    list(label = "iterations out of range", call = quote(iter(stk, 9)),
         class = "martideInputError"),
    list(label = "parts of different lengths", call = quote(nIter(bad)),
         class = "martideShapeError"),
    list(label = "objects of two classes", call = quote(bindIter(stk, q)),
         class = "martideInputError"),
    list(label = "other ages",
         call = quote(bindIter(q, MarQuant(array(1, c(3, 3, 1, 1, 1, 2))))),
         class = "martideShapeError"),
    list(label = "the same extents, other years",
         call = quote(bindIter(q, MarQuant(array(1, c(2, 3, 1, 1, 1, 2)),
                                           dimnames = list(age = 1:2, year = 2011:2013)))),
         class = "martideNamesError"),
    list(label = "other units", call = quote(bindIter(q, MarQuant(q, units = "kg"))),
         class = "martideUnitsError"),
    list(label = "results that do not bind",
         call = quote(with_plan(future::sequential, iterApply(stk, function(s) {
           s@name <- as.character(nIter(s) + stats::runif(1))
           s
         }, chunks = 2))),
         class = "martideInputError"),
    list(label = "FUN failing", call = quote(with_plan(future::sequential,
                                                  iterApply(stk, function(s) stop("no"), chunks = 2))),
         class = "iterApplyError"),
    list(label = "a number for FUN", call = quote(iterApply(stk, 42)),
         class = "martideInputError", message = "'FUN' is a function, or the name of one, not"),
    list(label = "FUN naming no function",
         call = quote(iterApply(stk, "iter_test_no_such_function")),
         class = "martideInputError", message = "'FUN' names no function: \"iter_test_no_such_function\""),
    list(label = "chunks giving a quant array and a stock",
         call = quote(with_plan(future::sequential, iterApply(stk, function(s)
           if (1 %in% held_iters(s@stock.n)) s@stock.n else s, chunks = 2))),
         class = "martideInputError",
         message = "objects of different classes \\(\"MarQuant\", \"MarStock\"\\)"))
  for (case in cases) {
    caught <- tryCatch(eval(case$call), martideError = function(e) e)
    expect_true(inherits(caught, case$class), label = paste(case$label, "is a", case$class))
    expect_null(conditionCall(caught), label = case$label)
    if (!is.null(case$message))
      expect_match(conditionMessage(caught), case$message, label = case$label)
  }
  # A function's name is looked up from the caller.
  double_it <- function(q) q * 2
  expect_identical(with_plan(future::sequential, iterApply(q, "double_it", chunks = 2)), q * 2)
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
  # Quant arrays whose dim attribute was set to 4 and 7 dimensions.
  reshaped <- function(q, d) { attr(q, "dim") <- as.integer(d); q }
  four <- reshaped(iter_quant(1), c(2, 3, 1, 1))
  seven <- reshaped(iter_quant(3), c(2, 3, 1, 1, 1, 1, 3))
  in_stock <- stk
  attr(in_stock, "m") <- four
  fleet <- MarFleet(iter_quant(1), catches = list(MarCatch(iter_quant(1)), MarCatch(iter_quant(1))))
  attr(fleet@catches[[2]], "landings.n") <- seven
  dims <- function(arg, n) paste0("'", arg, "' is a quant array of ", n,
                                  " dimensions; a \"MarQuant\" has five .* or six")
  cases <- list(
    list(label = "nIter() of 7 dimensions", call = quote(nIter(seven)), error = dims("x", 7)),
    list(label = "iter() of 7 dimensions", call = quote(iter(seven, 1)), error = dims("x", 7)),
    list(label = "bindIter() of 4 dimensions", call = quote(bindIter(four, four)),
         error = dims("piece 1", 4)),
    list(label = "iterApply() of 4 dimensions", call = quote(iterApply(four, identity)),
         error = dims("x", 4)),
    list(label = "a slot of 4 dimensions", call = quote(nIter(in_stock)), error = dims("x@m", 4)),
    list(label = "a catch's slot of 7 dimensions", call = quote(nIter(fleet)),
         error = dims("x@catches\\[\\[2\\]\\]@landings.n", 7)),
    list(label = "an element of a list", call = quote(nIter(list(a = stk, b = seven))),
         error = dims("x\\$b", 7)),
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
  # A function of the global environment that calls another one there, as
  # the functions of a script do.
  assign("iter_test_double", function(s) { s@stock.n <- s@stock.n * 2; s },
         envir = globalenv())
  on.exit(rm("iter_test_double", envir = globalenv()), add = TRUE)
  top_level <- function(s) iter_test_double(s)
  environment(top_level) <- globalenv()
  # Inputs split together: the numbers cut with the stock, m (one
  # iteration) whole.
  inputs <- list(stock = stk, n = stk@stock.n, m = stk@m)
  from_inputs <- function(p) {
    stopifnot(identical(p$m, stk@m))
    p$stock@stock.n <- p$n * 2
    p$stock
  }
  local_run <- list(
    stock = with_plan(future::sequential, iterApply(stk, survive, z = 0.2, chunks = 3)),
    fleet = with_plan(future::sequential, iterApply(fleet, scale_effort, by = 2, chunks = 2)),
    random = with_plan(future::sequential, { set.seed(7); iterApply(stk, draw, chunks = 3) }))
  for (plan in names(worker_plans())) {
    worker_run <- with_plan_args(worker_plans()[[plan]], list(
      stock = iterApply(stk, survive, z = 0.2, chunks = 3),
      fleet = iterApply(fleet, scale_effort, by = 2, chunks = 2),
      random = { set.seed(7); iterApply(stk, draw, chunks = 3) },
      seeded = iterApply(stk, draw, chunks = 3, seed = 42),
      one_chunk_each = iterApply(stk, survive, z = 0.2, chunks = 7),
      calls_a_global = iterApply(stk, function(s) survive(s, 0.2), chunks = 2),
      top_level = iterApply(stk, top_level, chunks = 2),
      inputs = iterApply(inputs, from_inputs, chunks = 3),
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
      expect_identical(worker_run[[what]], local_run[[what]], label = paste(plan, what))
    expect_identical(worker_run$one_chunk_each, survive(stk, 0.2), label = plan)
    expect_identical(worker_run$calls_a_global, survive(stk, 0.2), label = plan)
    expect_identical(worker_run$top_level, iter_test_double(stk), label = plan)
    doubled <- stk
    doubled@stock.n <- stk@stock.n * 2
    expect_identical(worker_run$inputs, doubled, label = plan)
    expect_identical(worker_run$seeded,
                     expected_draws(stk, draw, list(1:2, 3:5, 6:7), 42), label = plan)
    expect_identical(worker_run$as_list, list(stock = survive(stk, 0.2), n = stk@stock.n),
                     label = plan)
    q <- iter_quant(7)
    expect_identical(worker_run$native, catchesWtByMetier(q, q, q), label = plan)
    expect_identical(worker_run$native_one_each, catchesWtByMetier(q, q, q), label = plan)
    expect_identical(worker_run$random@m, stk@m, label = plan)
    # The chunks did run in two other processes.
    pids <- unique(as.vector(worker_run$pids@.Data))
    expect_length(pids, 2L)
    expect_false(Sys.getpid() %in% pids, label = plan)
  }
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
    if (any(held_iters(s@stock.n) %in% bad)) stop("no convergence")
    s
  }
  for (plan in names(worker_plans())) {
    err <- with_plan_args(worker_plans()[[plan]],
                          tryCatch(iterApply(stk, fails_on(c(4, 6)), chunks = 3),
                                   error = identity))
    expect_s3_class(err, "iterApplyError")
    expect_identical(conditionMessage(err), paste(
      "FUN failed on chunk 2 of 3 (iterations 3 to 4) (chunk 3 failed too):",
      "no convergence"), label = plan)
    expect_identical(err$chunk, 2L, label = plan)
    expect_identical(err$iterations, 3:4, label = plan)
    expect_identical(conditionMessage(err$parent), "no convergence", label = plan)
  }

  # A worker process that dies takes no error value back; the framework's
  # own error names the chunk's future.
  dies_on_3 <- function(s) {
    if (3 %in% held_iters(s@stock.n)) quit(save = "no")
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
         FUN = function(s) stats::setNames(list(s), held_iters(s@stock.n)[1]),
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
  plans <- c(list(sequential = list(future::sequential)), worker_plans())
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

test_that("a list of inputs is cut at the same iterations, elements of one iteration whole", {
  stk <- iter_stock(6)
  devs <- iter_quant(6, 5000)
  fit <- iter_fit(6)
  weights <- iter_quant(1, 7000)
  inputs <- list(stock = stk, devs = devs, sr = fit, weights = weights)
  expect_identical(nIter(inputs), 6L)
  got <- iter(inputs, c(5, 2))
  expect_identical(names(got), names(inputs))
  expect_identical(got$stock, iter(stk, c(5, 2)))
  expect_identical(got$devs, iter(devs, c(5, 2)))
  expect_identical(got$sr@params, fit@params[c(5, 2), , drop = FALSE])
  expect_identical(got$weights, weights)
  expect_identical(iter(inputs, 1:6), inputs)

  # FUN gets the list of pieces; the pieces of every chunk hold the same
  # iterations.
  shift <- function(p) {
    stopifnot(identical(dimnames(p$stock@stock.n)$iter, dimnames(p$devs)$iter),
              NROW(p$sr@params) == nIter(p$stock), identical(p$weights, weights))
    p$stock@stock.n <- p$stock@stock.n + p$devs
    list(stock = p$stock, rows = p$sr)
  }
  out <- with_plan(future::sequential, iterApply(inputs, shift, chunks = 4))
  expect_identical(out, shift(inputs))

  cases <- list(
    list(label = "two counts",
         x = list(stock = stk, devs = iter_quant(4), sr = fit),
         error = "elements of 'x' hold different numbers of iterations \\(6 in stock, sr; 4 in devs\\)"),
    list(label = "unnamed elements",
         x = list(stk, iter_quant(3)),
         error = "\\(6 in \\[\\[1\\]\\]; 3 in \\[\\[2\\]\\]\\)"),
    # Validity refuses such a fit; one built without the check still gets
    # a message that names it.
    list(label = "an element at odds with itself",
         x = list(stock = stk, sr = with_slot(iter_fit(6, param_rows = 1), "params",
                                              matrix(1:6, 2, 3))),
         error = "parts of 'x\\$sr' hold different numbers of iterations"))
  for (case in cases) {
    for (call in list(function(x) nIter(x), function(x) iter(x, 1),
                      function(x) iterApply(x, identity, chunks = 2)))
      expect_error(call(case$x), case$error, label = case$label)
  }
})

test_that("subclasses defined outside the package go through iter(), bindIter() and iterApply()", {
  # Classes of the user's own, as a script or another package defines them.
  where <- new.env(parent = globalenv())
  setClass("OwnStock", contains = "MarStock", slots = c(note = "character"),
           where = where)
  setClass("OwnQuant", contains = "MarQuant", slots = c(origin = "character"),
           where = where)
  on.exit({
    removeClass("OwnStock", where = where)
    removeClass("OwnQuant", where = where)
  }, add = TRUE)
  stk <- iter_stock(5)
  own <- new("OwnStock", stk, note = "survey")
  own@harvest <- new("OwnQuant", iter_quant(5, 1000), origin = "model")
  expect_identical(attr(class(own), "package"), ".GlobalEnv")
  expect_identical(nIter(own), 5L)
  part <- iter(own, 2:3)
  expect_s4_class(part, "OwnStock")
  expect_identical(part@note, "survey")
  expect_s4_class(part@harvest, "OwnQuant")
  expect_identical(part@harvest@origin, "model")
  expect_identical(part@harvest@.Data, own@harvest@.Data[, , , , , 2:3, drop = FALSE])
  expect_identical(bindIter(iter(own, 1:2), iter(own, 3:5)), own)
  expect_identical(bindIter(iter(own@harvest, 1), iter(own@harvest, 2:5)), own@harvest)
  double_n <- function(s) { s@stock.n <- s@stock.n * 2; s }
  expect_identical(with_plan(future::sequential, iterApply(own, double_n, chunks = 2)),
                   double_n(own))
  other <- part
  other@note <- "logbook"
  expect_error(bindIter(iter(own, 1), other), "'note' differs between piece 1 and piece 2")
})

test_that("a five-dimensional quant array is one iteration wherever iterations are indexed", {
  q5 <- iter_quant(1)
  expect_length(dim(q5), 5L)
  expect_identical(nIter(q5), 1L)
  expect_identical(iter(q5, 1), q5)
  twice <- iter(q5, c(1, 1))
  expect_identical(dim(twice), c(2L, 3L, 1L, 1L, 1L, 2L))
  expect_identical(as.vector(twice@.Data), rep(as.double(1:6), 2))
  # A six-dimensional array of one iteration is indexed alike.
  q6 <- iter_quant(3)[, , , , , 2]
  expect_identical(nIter(iter(q6, c(1, 1, 1))), 3L)
  bound <- bindIter(q5, iter_quant(1, 10))
  expect_identical(dim(bound), c(2L, 3L, 1L, 1L, 1L, 2L))
  expect_identical(as.vector(bound@.Data), as.double(c(1:6, 11:16)))
  plus_one <- function(q) q + 1
  expect_identical(with_plan(future::sequential, iterApply(q5, plus_one)), plus_one(q5))
  expect_identical(with_plan(future::sequential, iterApply(iter_stock(1), survive, z = 1)),
                   survive(iter_stock(1), 1))
})

test_that("bindIter() gives the type that c() gives to pieces of numbers and logicals", {
  q <- function(values) MarQuant(array(values, c(1, 2, 1, 1, 1, 1)))
  cases <- list(
    list(label = "integer, double", pieces = list(q(1:2), q(c(0.5, 1.5))),
         expected = c(1, 2, 0.5, 1.5)),
    list(label = "logical, integer", pieces = list(q(c(TRUE, NA)), q(3:4)),
         expected = c(1L, NA, 3L, 4L)),
    list(label = "double, logical", pieces = list(q(c(2.5, 3)), q(c(FALSE, TRUE))),
         expected = c(2.5, 3, 0, 1)),
    list(label = "integer, integer", pieces = list(q(1:2), q(5:6)), expected = c(1L, 2L, 5L, 6L)))
  for (case in cases) {
    bound <- bindIter(case$pieces)
    expect_identical(as.vector(bound@.Data), case$expected, label = case$label)
  }
})

test_that("an integer seed sets the chunks' random streams whatever the session's state", {
  stk <- iter_stock(7)
  groups <- list(1:2, 3:5, 6:7)
  run <- function(seed) with_plan(future::sequential, iterApply(stk, draw_numbers, chunks = 3,
                                                                 seed = seed))
  set.seed(1)
  first <- run(42)
  set.seed(2)
  second <- run(42)
  kind <- RNGkind()
  on.exit(RNGkind(kind[[1L]], kind[[2L]], kind[[3L]]), add = TRUE)
  RNGkind("L'Ecuyer-CMRG")
  set.seed(3)
  third <- run(42)
  RNGkind("default")
  expect_identical(second, first)
  expect_identical(third, first)
  expect_identical(first, expected_draws(stk, draw_numbers, groups, 42))
  # The same streams as future.apply gives its elements for the seed.
  pieces <- lapply(groups, function(i) iter(stk, i))
  expect_identical(first, bindIter(with_plan(future::sequential,
    future.apply::future_lapply(pieces, draw_numbers, future.seed = 42))))
  other <- run(43)
  expect_false(isTRUE(all.equal(other@stock.n, first@stock.n)))
  # seed = TRUE takes the streams from the session's random state.
  set.seed(5)
  from_state <- with_plan(future::sequential, iterApply(stk, draw_numbers, chunks = 3))
  set.seed(5)
  expect_identical(with_plan(future::sequential, iterApply(stk, draw_numbers, chunks = 3)),
                   from_state)
  expect_false(isTRUE(all.equal(from_state@stock.n, first@stock.n)))
  expect_error(iterApply(stk, draw_numbers, chunks = 3, seed = list(1L)),
               "one L'Ecuyer-CMRG seed per chunk \\(3\\)")
  for (bad in list("42", 1.5, 2^31, -2^31, NA_integer_, c(1, 2)))
    expect_error(iterApply(stk, draw_numbers, seed = bad),
                 "'seed' must be .*a single whole number from -2147483647 to 2147483647",
                 label = deparse(bad))
})

test_that("the session's random stream goes on after iterApply() as after future_lapply()", {
  stk <- iter_stock(7)
  pieces <- lapply(list(1:2, 3:5, 6:7), function(i) iter(stk, i))
  after <- function(call, seed) {
    set.seed(9)
    with_plan(future::sequential, call(seed))
    stats::runif(3)
  }
  for (seed in list(TRUE, 42L)) {
    applied <- after(function(seed) iterApply(stk, draw_numbers, chunks = 3, seed = seed), seed)
    lapplied <- after(function(seed) future.apply::future_lapply(pieces, draw_numbers,
                                                                 future.seed = seed), seed)
    set.seed(9)
    untouched <- stats::runif(3)
    expect_identical(applied, lapplied, label = paste("seed =", seed))
    expect_false(identical(applied, untouched), label = paste("seed =", seed))
  }
})

test_that("seeds give the same streams whatever kinds of generator the session uses", {
  stk <- iter_stock(7)
  groups <- list(1:2, 3:5, 6:7)
  run <- function(...) with_plan(future::sequential,
                                 iterApply(stk, draw_numbers, chunks = 3, ...))
  # Runs `code` under the given kinds, and gives its value with the kinds
  # and seed the session had after it.
  under_kinds <- function(kinds, code) {
    old <- RNGkind()
    on.exit(suppressWarnings(RNGkind(old[[1L]], old[[2L]], old[[3L]])))
    suppressWarnings(do.call(RNGkind, as.list(kinds)))
    set.seed(11)
    before <- .Random.seed
    value <- code
    list(value = value, kinds = RNGkind(), same_state = identical(.Random.seed, before))
  }
  seeded <- expected_draws(stk, draw_numbers, groups, 42)
  cases <- list(
    list(label = "Box-Muller", kinds = c("Mersenne-Twister", "Box-Muller", "Rejection")),
    list(label = "Ahrens-Dieter", kinds = c("Mersenne-Twister", "Ahrens-Dieter", "Rejection")),
    list(label = "L'Ecuyer-CMRG, Ahrens-Dieter",
         kinds = c("L'Ecuyer-CMRG", "Ahrens-Dieter", "Rejection")),
    list(label = "Kinderman-Ramage, Rounding",
         kinds = c("Mersenne-Twister", "Kinderman-Ramage", "Rounding")))
  for (case in cases) {
    with_seed <- under_kinds(case$kinds, run(seed = 42))
    expect_identical(with_seed$value, seeded, label = case$label)
    expect_identical(with_seed$kinds, case$kinds, label = case$label)
    # The session moves on by the draws that pick the streams, as always.
    expect_false(with_seed$same_state, label = case$label)
    # seed = TRUE: streams from the session's state, the same on every run.
    from_state <- under_kinds(case$kinds, run())
    expect_identical(under_kinds(case$kinds, run())$value, from_state$value,
                     label = case$label)
    expect_identical(from_state$kinds, case$kinds, label = case$label)
  }
  # A L'Ecuyer-CMRG state is its own stream, whatever its normal kind.
  ahrens <- under_kinds(c("L'Ecuyer-CMRG", "Ahrens-Dieter", "Rejection"), run())$value
  inversion <- under_kinds(c("L'Ecuyer-CMRG", "Inversion", "Rejection"), run())$value
  expect_identical(ahrens, inversion)
})

test_that("iterApply() cuts a chunk when it is launched and holds at most one per worker", {
  # Chunks cut so far, and results taken in (one progress step each).
  counts <- new.env()
  suppressMessages(trace(".takeIter", where = asNamespace("MarTide"), print = FALSE,
        tracer = substitute(assign("cut", e$cut + 1L, envir = e), list(e = counts))))
  on.exit(suppressMessages(untrace(".takeIter", where = asNamespace("MarTide"))), add = TRUE)
  held_at_most <- function(plan_args) {
    counts$cut <- 0L
    counts$held <- 0L
    taken <- 0L
    progressr::with_progress(
      withCallingHandlers(
        with_plan_args(plan_args, iterApply(iter_stock(6), survive, z = 0.1, chunks = 6)),
        progression = function(p) {
          if (identical(p$type, "update")) {
            taken <<- taken + 1L
            counts$held <- max(counts$held, counts$cut - taken + 1L)
          }
        }),
      handlers = progressr::handler_void(), enable = TRUE)
    c(cut = counts$cut, held = counts$held)
  }
  expect_identical(held_at_most(list(future::sequential)), c(cut = 6L, held = 1L))
  # Two workers busy and the chunk just taken in.
  on_workers <- held_at_most(list(future::cluster, workers = shared_cluster()))
  expect_identical(on_workers[["cut"]], 6L)
  expect_lte(on_workers[["held"]], 3L)
  # A forked worker cuts its own chunk from the memory it shares with this
  # process, which cuts none.
  expect_identical(held_at_most(list(future::multicore, workers = 2))[["cut"]], 0L)
})

test_that("the files that carry chunks to local workers are gone after the call", {
  leftovers <- function() list.files(tempdir(), pattern = "^iterApply-")
  before <- leftovers()
  stk <- iter_stock(4)
  fails <- function(s) stop("no convergence")
  with_plan_args(list(future::multicore, workers = 2), {
    expect_identical(iterApply(stk, survive, z = 0.5, chunks = 2), survive(stk, 0.5))
    expect_error(iterApply(stk, fails, chunks = 2), class = "iterApplyError")
  })
  expect_identical(leftovers(), before)
})

test_that("the native block copies check their arguments and balance R's protection stack", {
  values <- as.double(1:12)           # four iterations of three values
  for (dll in test_dlls()) {
    res <- entry_depth(dll, "quantTakeIters", values, 3, c(4L, 2L))
    expect_identical(res$value, c(10, 11, 12, 4, 5, 6), label = dll)
    expect_identical(res$after, res$before, label = dll)
    ints <- entry(dll, "quantTakeIters", 1:12, 3L, 2:3)
    expect_identical(ints, 4:9, label = dll)
    res <- entry_depth(dll, "quantAllocIters", TRUE, 5)
    expect_identical(c(typeof(res$value), length(res$value)), c("logical", "5"), label = dll)
    expect_identical(res$after, res$before, label = dll)
    # Written in place into a vector whose one reference is its binding.
    buffer <- new.env()
    buffer$dest <- entry(dll, "quantAllocIters", 0, 6)
    res <- entry_depth(dll, "quantPutIters", buffer, "dest", 3, c(7, 8, 9))
    expect_identical(res$after, res$before, label = dll)
    entry(dll, "quantPutIters", buffer, "dest", 0, c(1, 2, 3))
    expect_identical(buffer$dest, c(1, 2, 3, 7, 8, 9), label = dll)
    # Blocks written into one file, the later first, keep each other.
    file <- tempfile()
    res <- entry_depth(dll, "quantWriteBlock", file, 3, c(7, 8, 9))
    expect_identical(res$after, res$before, label = dll)
    entry(dll, "quantWriteBlock", file, 0, c(1, 2, 3))
    expect_identical(readBin(file, "double", 10), c(1, 2, 3, 7, 8, 9), label = dll)
    unlink(file)
    expect_null(entry(dll, "heapTrim"), label = dll)
    # Logicals after a hole that nothing wrote, which reads as zeros.
    entry(dll, "quantWriteBlock", file, 1, c(TRUE, NA))
    expect_identical(readBin(file, "logical", 4, size = 4), c(FALSE, TRUE, NA), label = dll)
    unlink(file)
  }
  # Vectors that other objects see too, though their binding may not show
  # it: each must stay as it is.
  shared <- c(1, 2, 3, 4, 5, 6)
  also <- shared
  held <- new.env()
  held$shared <- shared
  listed <- list(a = c(1, 2))
  copy_of_listed <- listed
  held$element <- listed$a
  held$fresh <- c(1, 2)
  delayedAssign("promised", c(1, 2), assign.env = held)
  makeActiveBinding("active", function() stop("the active binding ran"), held)
  bad_binding <- "not through a promise or an active binding"
  refusals <- list(
    list(label = "strings", entry = "quantTakeIters", args = list(letters, 1, 1L),
         error = "taken from numbers or logicals"),
    list(label = "a block that does not divide", entry = "quantTakeIters",
         args = list(values, 5, 1L), error = "divides the number of values"),
    list(label = "a block of none", entry = "quantTakeIters", args = list(values, 0, 1L),
         error = "divides the number of values"),
    list(label = "an iteration past the last", entry = "quantTakeIters",
         args = list(values, 3, 5L), error = "out of range"),
    list(label = "iteration NA", entry = "quantTakeIters", args = list(values, 3, NA_integer_),
         error = "out of range"),
    list(label = "iteration 0", entry = "quantTakeIters", args = list(values, 3, c(1L, 0L)),
         error = "out of range"),
    list(label = "iterations as doubles", entry = "quantTakeIters", args = list(values, 3, 1),
         error = "must be integers"),
    list(label = "a list to allocate like", entry = "quantAllocIters", args = list(list(1), 2),
         error = "numbers or logicals"),
    list(label = "a negative length", entry = "quantAllocIters", args = list(1, -1),
         error = "whole number"),
    list(label = "a vector bound twice", entry = "quantPutIters",
         args = list(held, "shared", 0, c(9, 9)), error = "referred to from elsewhere"),
    list(label = "an element of a copied list", entry = "quantPutIters",
         args = list(held, "element", 0, c(9, 9)), error = "referred to from elsewhere"),
    list(label = "a promise", entry = "quantPutIters",
         args = list(held, "promised", 0, c(9, 9)), error = bad_binding),
    list(label = "an active binding", entry = "quantPutIters",
         args = list(held, "active", 0, c(9, 9)), error = bad_binding),
    list(label = "no such binding", entry = "quantPutIters",
         args = list(held, "absent", 0, c(9, 9)), error = bad_binding),
    list(label = "a vector in place of the environment", entry = "quantPutIters",
         args = list(shared, "shared", 0, c(9, 9)), error = bad_binding),
    list(label = "a name of two strings", entry = "quantPutIters",
         args = list(held, c("fresh", "shared"), 0, c(9, 9)), error = "one string"),
    list(label = "another type", entry = "quantPutIters", args = list(held, "fresh", 0, 1L),
         error = "of the type of the vector"),
    list(label = "past the end", entry = "quantPutIters", args = list(held, "fresh", 1, c(9, 9)),
         error = "do not fit"),
    list(label = "strings into a file", entry = "quantWriteBlock",
         args = list(tempfile(), 0, letters), error = "from numbers or logicals"),
    list(label = "a file named NA", entry = "quantWriteBlock",
         args = list(NA_character_, 0, 1), error = "named by one string"),
    list(label = "a negative offset", entry = "quantWriteBlock",
         args = list(tempfile(), -1, 1), error = "whole number"),
    list(label = "a folder that is not there", entry = "quantWriteBlock",
         args = list(file.path(tempfile(), "x"), 0, 1), error = "cannot open .*No such file"))
  for (dll in test_dlls()) {
    for (case in refusals) {
      expect_error(do.call(entry, c(list(dll, case$entry), case$args)), case$error,
                   label = paste(dll, case$label))
    }
  }
  expect_identical(shared, c(1, 2, 3, 4, 5, 6))
  expect_identical(also, c(1, 2, 3, 4, 5, 6))
  expect_identical(held$shared, c(1, 2, 3, 4, 5, 6))
  expect_identical(copy_of_listed$a, c(1, 2))
  expect_identical(held$fresh, c(1, 2))
  # A compact sequence is refused even when its binding is its one holder.
  held$compact <- seq_len(4)
  for (dll in test_dlls())
    expect_error(entry(dll, "quantPutIters", held, "compact", 0, 9:10),
                 "an ordinary vector", label = dll)
})


test_that("slots a chunk gives back unchanged come from x, in any mix with changed ones", {
  stk <- iter_stock(6)
  # Doubles the numbers of the chunks holding iteration `which`, and gives
  # the others back as they came.
  double_where <- function(which) function(s) {
    if (which %in% held_iters(s@stock.n)) s@stock.n <- s@stock.n * 2
    s
  }
  groups <- list(1:2, 3:4, 5:6)
  by_hand <- function(FUN) bindIter(lapply(groups, function(i) FUN(iter(stk, i))))
  plans <- list(sequential = list(future::sequential),
                multicore = list(future::multicore, workers = 2))
  for (plan in names(plans)) {
    for (which in c(1, 3, 6)) {
      FUN <- double_where(which)
      got <- with_plan_args(plans[[plan]], iterApply(stk, FUN, chunks = 3))
      expect_identical(got, by_hand(FUN), label = paste(plan, "doubling the chunk of", which))
    }
    untouched <- with_plan_args(plans[[plan]], iterApply(stk, function(s) s, chunks = 3))
    expect_identical(untouched, stk, label = plan)
    both <- with_plan_args(plans[[plan]],
                           iterApply(stk, function(s) list(same = s, numbers = s@stock.n), chunks = 3))
    expect_identical(both, list(same = stk, numbers = stk@stock.n), label = plan)
  }
})

test_that("a FUN that works on a whole run works on every chunk of it", {
  # A modeller's run: a stock of one iteration and deviations of many, the
  # stock given as many iterations by what FUN makes with plain numbers,
  # whose iterations are numbered from 1.
  n <- 6
  dn <- list(age = 1:2, year = 2001:2003)
  devs <- MarQuant(array(exp(seq_len(6 * n) / 50), c(2, 3, 1, 1, 1, n)), dimnames = dn)
  inputs <- list(stock = iter_stock(1), devs = devs)
  numbers_of <- function(k) MarQuant(array(rep(c(100, 50), 3 * k), c(2, 3, 1, 1, 1, k)),
                                     dimnames = dn)
  runs <- list(
    "a working stock widened by numbers of its own" = function(p) {
      k <- nIter(p$devs)
      ws <- workingStock(p$stock)
      writeYears(ws, "stock.n", 2001, iter(numbers_of(k), seq_len(k))[, "2001"])
      for (y in 2002:2003) {
        before <- as.character(y - 1)
        survivors <- readYears(ws, "stock.n", y - 1) * exp(-0.2) * p$devs[, before]
        writeYears(ws, "stock.n", y, as.vector(survivors@.Data))
      }
      releaseStock(ws)
    },
    "a stock expanded to the deviations' iterations" = function(p) {
      s <- expandIters(p$stock, nIter(p$devs))
      s@stock.n <- s@stock.n * p$devs
      s
    },
    "a quant array made from plain numbers" = function(p)
      list(numbers = numbers_of(nIter(p$devs)) * p$devs, devs = p$devs))
  plans <- list(sequential = list(future::sequential),
                multicore = list(future::multicore, workers = 2))
  for (label in names(runs)) {
    FUN <- runs[[label]]
    whole <- FUN(inputs)
    for (plan in names(plans)) for (chunks in c(2, 3)) {
      got <- with_plan_args(plans[[plan]], iterApply(inputs, FUN, chunks = chunks))
      expect_identical(got, whole, label = sprintf("%s, %s, %d chunks", label, plan, chunks))
    }
  }

  # Iterations named otherwise reach FUN with their names.
  named <- iter_quant(4, iter_names = c("a", "b", "c", "d"))
  seen <- function(q) {
    stopifnot(all(dimnames(q)$iter %in% c("a", "b", "c", "d")))
    q * 2
  }
  expect_identical(with_plan(future::sequential, iterApply(named, seen, chunks = 2)),
                   named * 2)
})

stop_shared_cluster()
