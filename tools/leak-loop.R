# Failing and successful calls through the native entry points, in a loop,
# for tools/valgrind.sh to run under valgrind. A failing call raises R's own
# error in the middle of a read, in catchesWtByMetier after the arrays before
# the bad one hold their storage: unwinding must release it, so that a leak
# shows as hundreds of lost blocks. Two kinds of error are raised: a
# conversion R cannot make, and the expansion of a compact sequence (1:n) that
# R's vector heap, limited for the call, has no room for. Both native libraries are driven when the
# standalone one is built (MARTIDE_CORE_LIB; with MARTIDE_REQUIRE_ALL=true it
# must be). Stops with an error when a call does not give what it must.
#
#   Rscript tools/leak-loop.R [iterations]

suppressPackageStartupMessages(library(MarTide))

args <- commandArgs(trailingOnly = TRUE)
iterations <- if (length(args)) as.integer(args[1]) else 200L
stopifnot(!is.na(iterations), iterations > 0L)

dlls <- "MarTide"
core <- Sys.getenv("MARTIDE_CORE_LIB")
if (nzchar(core) && file.exists(core)) {
  dyn.load(core)
  dlls <- c(dlls, "MarCoreClasses")
} else if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")) {
  stop("the standalone library is not built (MARTIDE_CORE_LIB = '", core, "')")
} else {
  message("leak-loop: MarCoreClasses is not built; driving MarTide only")
}

shape <- c(4, 5, 1, 1, 2, 3)
good <- MarQuant(array(seq_len(prod(shape)) / 2, shape),
                 dimnames = list(age = 1:4, year = 2001:2005))
bad <- structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant")
coercion_message <- tryCatch(as.double(unclass(bad)),
                             error = function(e) conditionMessage(e))

# A quant array of n iterations whose values are the compact sequence 1:n,
# which R expands on first access.
compact_quant <- function(n) {
  # structure() keeps the sequence compact; a replacement function in
  # compiled code may expand it.
  x <- structure(seq_len(n), dim = c(1L, 1L, 1L, 1L, 1L, as.integer(n)))
  asS4(structure(x, class = structure("MarQuant", package = "MarTide")))
}

# f(x) for such an array too long to expand with R's vector heap limited to
# 1 Mb above its size (R refuses a lower limit): the value, or the message of
# the error.
with_memory_limit <- function(f) {
  invisible(gc())
  limit <- ceiling(gc()[2, 4]) + 1
  x <- compact_quant(as.integer((limit + 8) * 2^18))  # 2^18 integers a megabyte
  old <- mem.maxVSize()
  on.exit(mem.maxVSize(old))
  if (mem.maxVSize(limit) != limit) stop("R refused the memory limit", call. = FALSE)
  tryCatch(f(x), error = function(e) conditionMessage(e))
}
exhausted_message <- with_memory_limit(function(x) integer(length(x)))
stopifnot(grepl("vector memory exhausted", exhausted_message, fixed = TRUE))

# The message of the error expr raises, or "no error".
outcome <- function(expr) {
  tryCatch({
    expr
    "no error"
  }, error = function(e) conditionMessage(e))
}

# Each failing call, giving its outcome, with the message R gives for it.
failing <- list(
  "TestMarQuant(bad)" = list(message = coercion_message, call = function(dll)
    outcome(.Call("TestMarQuant", bad, PACKAGE = dll))),
  "catchesWtByMetier(good, bad, good)" = list(message = coercion_message,
    call = function(dll)
      outcome(.Call("catchesWtByMetier", good, bad, good, PACKAGE = dll))),
  "catchesWtByMetier(good, good, bad)" = list(message = coercion_message,
    call = function(dll)
      outcome(.Call("catchesWtByMetier", good, good, bad, PACKAGE = dll))),
  "TestMarQuant(compact) with limited memory" = list(message = exhausted_message,
    call = function(dll) with_memory_limit(function(x)
      outcome(.Call("TestMarQuant", x, PACKAGE = dll)))),
  "catchesWtByMetier(good, good, compact) with limited memory" = list(
    message = exhausted_message, call = function(dll) with_memory_limit(function(x)
      outcome(.Call("catchesWtByMetier", good, good, x, PACKAGE = dll)))),
  # Taking iterations: the values expand after the result is allocated.
  "quantTakeIters(compact, 1, 1L) with limited memory" = list(
    message = exhausted_message, call = function(dll) with_memory_limit(function(x)
      outcome(.Call("quantTakeIters", x, 1, 1L, PACKAGE = dll)))),
  "quantTakeIters(good, 40, 4L)" = list(
    message = "an iteration number is out of range", call = function(dll)
      outcome(.Call("quantTakeIters", good, 40, 4L, PACKAGE = dll)))
)
# Composites whose read fails halfway: the members before the bad slot hold
# storage when R raises.
shape2 <- MarQuant(array(seq_len(4 * 5 * 3) / 4, c(4, 5, 1, 1, 1, 3)),
                   dimnames = list(age = 1:4, year = 2001:2005))
good_stock <- MarStock(shape2)
bad_stock <- good_stock
slot(bad_stock, "stock", check = FALSE) <- bad
good_biol <- MarBiol(shape2)
bad_biol <- good_biol
slot(bad_biol, "fec", check = FALSE) <- bad
good_catch <- MarCatch(shape2)
bad_catch <- good_catch
slot(bad_catch, "landings", check = FALSE) <- bad
failing_call <- function(message, fun) {
  list(message = message, call = function(dll) outcome(fun(dll)))
}
failing <- c(failing, list(
  "TestMarStock(bad 'stock' slot)" = failing_call(coercion_message, function(dll)
    .Call("TestMarStock", bad_stock, PACKAGE = dll)),
  "TestMarCatch(bad 'landings' slot)" = failing_call(coercion_message, function(dll)
    .Call("TestMarCatch", bad_catch, PACKAGE = dll)),
  "TestMarBiol(bad 'fec' slot)" = failing_call(coercion_message, function(dll)
    .Call("TestMarBiol", bad_biol, PACKAGE = dll))
))

# A quant array list whose failing element comes after elements that hold
# their storage, and a fleet whose third catch has a bad "price", its last
# slot: the lists hold the first two catches and most of the third when R
# raises.
good_fleet <- MarFleet(shape2, catches = list(good_catch, good_catch, good_catch))
bad_price <- good_catch
slot(bad_price, "price", check = FALSE) <- bad
bad_fleet <- good_fleet
slot(bad_fleet, "catches", check = FALSE) <- list(good_catch, good_catch, bad_price)
failing <- c(failing, list(
  "TestMarQuant2(list(good, good, bad))" = failing_call(coercion_message, function(dll)
    .Call("TestMarQuant2", list(good, good, bad), PACKAGE = dll)),
  "TestMarFleet(bad 'price' in the third catch)" = failing_call(coercion_message,
    function(dll) .Call("TestMarFleet", bad_fleet, PACKAGE = dll))
))

# The index classes and the fit have no entry point of their own: the native
# test harness (MARTIDE_HARNESS_LIB, built against the standalone library)
# drives them when it is built.
harness_lib <- Sys.getenv("MARTIDE_HARNESS_LIB")
if ("MarCoreClasses" %in% dlls && nzchar(harness_lib) && file.exists(harness_lib)) {
  dyn.load(harness_lib)
  bad_survey <- MarIndexSurvey(shape2)
  slot(bad_survey, "index", check = FALSE) <- bad
  bad_acoustic <- MarIndexAcoustic(shape2)
  slot(bad_acoustic, "index.var", check = FALSE) <- bad
  bad_fit <- MarSR(shape2)
  slot(bad_fit, "rechat", check = FALSE) <- bad
  good_fit <- MarSR(shape2)
  # The index list's third index has a bad "index.var", the last slot read.
  good_index <- MarIndex(shape2)
  bad_index <- good_index
  slot(bad_index, "index.var", check = FALSE) <- bad
  bad_indices <- MarIndices(good_index, good_index, good_index)
  bad_indices[[3]] <- bad_index
  failing <- c(failing, list(
    "MarIndexSurvey(bad 'index' slot)" = failing_call(coercion_message, function(dll)
      .Call("harness_indexsurvey", bad_survey, "construct", NULL,
            PACKAGE = "MarTideHarness")),
    "MarIndexAcoustic(bad 'index.var' slot)" = failing_call(coercion_message,
      function(dll) .Call("harness_indexacoustic", bad_acoustic, "construct", NULL,
                          PACKAGE = "MarTideHarness")),
    "MarSR(bad 'rechat' slot)" = failing_call(coercion_message, function(dll)
      .Call("harness_sr", bad_fit, 1, NULL, PACKAGE = "MarTideHarness")),
    "MarSR::Return(-1)" = failing_call("negative extents to matrix", function(dll)
      .Call("harness_sr", good_fit, -1, NULL, PACKAGE = "MarTideHarness")),
    "MarIndices(bad 'index.var' in the third index)" = failing_call(coercion_message,
      function(dll) .Call("harness_indices", bad_indices, NULL,
                          PACKAGE = "MarTideHarness"))
  ))
} else if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")) {
  stop("the native test harness is not built (MARTIDE_HARNESS_LIB = '",
       harness_lib, "')")
}

succeeding <- list(
  "TestMarQuant(good)" = function(dll)
    .Call("TestMarQuant", good, PACKAGE = dll),
  "catchesWtByMetier(good, good, good)" = function(dll)
    .Call("catchesWtByMetier", good, good, good, PACKAGE = dll),
  "TestMarStock(good_stock)" = function(dll)
    .Call("TestMarStock", good_stock, PACKAGE = dll),
  "TestMarCatch(good_catch)" = function(dll)
    .Call("TestMarCatch", good_catch, PACKAGE = dll),
  "TestMarBiol(good_biol)" = function(dll)
    .Call("TestMarBiol", good_biol, PACKAGE = dll),
  "TestMarQuant2(list(good, good))" = function(dll)
    .Call("TestMarQuant2", list(good, good), PACKAGE = dll),
  "TestMarFleet(good_fleet)" = function(dll)
    .Call("TestMarFleet", good_fleet, PACKAGE = dll),
  # Objects with nothing in them: whatever an empty list, a fleet without
  # catches or an index list without indices allocates must be released too.
  "TestMarQuant2(list())" = function(dll)
    .Call("TestMarQuant2", list(), PACKAGE = dll),
  "TestMarFleet(fleet without catches)" = function(dll)
    .Call("TestMarFleet", MarFleet(shape2), PACKAGE = dll),
  # Iterations 3 and 1 of good (blocks of 40 values), and them written back
  # in the other order into a vector allocated for them.
  "quantTakeIters(good, 40, c(3L, 1L))" = function(dll)
    .Call("quantTakeIters", good, 40, c(3L, 1L), PACKAGE = dll),
  "quantPutIters(quantAllocIters(good, 80), ...)" = function(dll) {
    taken <- .Call("quantTakeIters", good, 40, c(3L, 1L), PACKAGE = dll)
    buffer <- new.env()
    buffer$dest <- .Call("quantAllocIters", good, 80, PACKAGE = dll)
    .Call("quantPutIters", buffer, "dest", 40, taken[1:40], PACKAGE = dll)
    .Call("quantPutIters", buffer, "dest", 0, taken[41:80], PACKAGE = dll)
    buffer$dest
  }
)
# A working stock: a write that copies an array the stock still holds, a
# widening, a view that writes in place and the sums of a year, each call
# from the stock anew; then the sums of a year failing halfway, after the
# view of an integer slot holds converted values, and a view of a released
# working stock.
ws_stock <- MarStock(shape2, stock.n = shape2 * 4, stock.wt = shape2[, , , , , 1],
                     mat = shape2[, , , , , 1] / 20, harvest = shape2 / 10,
                     m = MarQuant(array(1:20, c(4, 5, 1, 1, 1)), dimnames = dimnames(shape2)[1:2]),
                     harvest.spwn = shape2[, , , , , 1] * 0, m.spwn = shape2[, , , , , 1] / 30)
ws_roles <- c("stock.n", "stock.wt", "mat", "harvest", "harvest.spwn", "m", "m.spwn")
ws_bad <- ws_stock
slot(ws_bad, "stock.wt", check = FALSE) <- ws_stock@m
slot(ws_bad, "mat", check = FALSE) <- bad
ws_released <- workingStock(ws_stock)
invisible(releaseStock(ws_released))
ws_released_message <- tryCatch(
  .Call("TestWorkingQuant", ws_released, "stock.n", "write", PACKAGE = "MarTide"),
  error = function(e) conditionMessage(e))
succeeding <- c(succeeding, list(
  "working stock: write, widen, view, sums" = function(dll) {
    ws <- workingStock(ws_stock)
    .Call("workingPut", ws, "harvest", 2L, NULL, c(1, 2, 3, 4), PACKAGE = dll)
    .Call("workingWiden", ws, "mat", c("1", "2", "3"), PACKAGE = dll)
    .Call("TestWorkingQuant", ws, "m", "write", PACKAGE = dll)
    list(.Call("stockYearSums", ws, ws_roles, 2002:2004, NULL, PACKAGE = dll),
         .Call("TestWorkingQuant", ws, "stock.n", "result", PACKAGE = dll),
         as(ws, "MarStock"))
  }))
failing <- c(failing, list(
  "stockYearSums(bad 'mat' slot)" = failing_call(coercion_message, function(dll)
    .Call("stockYearSums", ws_bad, ws_roles, 2002L, NULL, PACKAGE = dll)),
  "TestWorkingQuant(released)" = failing_call(ws_released_message, function(dll)
    .Call("TestWorkingQuant", ws_released, "stock.n", "write", PACKAGE = dll))))

if ("MarTideHarness" %in% names(getLoadedDLLs()))
  succeeding <- c(succeeding, list(
    "MarIndices(no indices)" = function(dll)
      .Call("harness_indices", MarIndices(), NULL, PACKAGE = "MarTideHarness")$value))

# The example package built on MarTide: its forecast reads a stock, fails
# on a bad slot halfway through the read, and writes a stock back. It is
# driven when it is installed (with MARTIDE_REQUIRE_ALL=true it must be).
if (requireNamespace("MarTideForecast", quietly = TRUE)) {
  forecast_routine <- MarTideForecast:::C_forecastStock
  fc_years <- 2001:2005
  fc_q <- function(v, k = 1L) MarQuant(array(v, c(4, 5, 1, 1, 1, k)),
                                       dimnames = list(age = 1:4, year = fc_years))
  fc_one <- function(v) MarQuant(matrix(v, 1, 5), dimnames = list(age = "all", year = fc_years))
  fc_stock <- MarStock(fc_q(0), stock.n = fc_q(seq(1000, 1600, length.out = 60), 3L),
                       catch.n = fc_q(0), m = fc_q(0.2), harvest = fc_q(c(0.1, 0.3, 0.5, 0.5)),
                       catch.wt = fc_q(1:4 / 4), stock.wt = fc_q(1:4 / 4),
                       mat = fc_q(c(0, 0.5, 1, 1)), harvest.spwn = fc_q(0),
                       m.spwn = fc_q(0), catch = fc_one(0), stock = fc_one(0))
  fc_target <- MarQuant(matrix(c(200, 200, 0, 1e6), 1),
                        dimnames = list(age = "all", year = 2001:2004))
  fc_bad <- fc_stock
  slot(fc_bad, "mat", check = FALSE) <- bad
  failing <- c(failing, list(
    "forecastStock(bad 'mat' slot)" = failing_call(coercion_message, function(dll)
      .Call(forecast_routine, fc_bad, fc_target, 5))))
  # A view move-assigned over a view that owns converted values (integer
  # data) 1,000 times: each assignment must release what the target held.
  integer_quant <- MarQuant(array(seq_len(40), c(4, 5, 1, 1, 1, 2)),
                            dimnames = list(age = 1:4, year = fc_years))
  succeeding <- c(succeeding, list(
    "forecastStock(stock)" = function(dll)
      .Call(forecast_routine, fc_stock, fc_target, 5),
    "view_move_over(integers, integers, 1000)" = function(dll)
      .Call("MarTideForecast_view_move_over", integer_quant, integer_quant, 1000L,
            PACKAGE = "MarTideForecast")))
} else if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")) {
  stop("the example package MarTideForecast is not installed")
}

# The worked management-strategy evaluation: its yearly step writes into a
# working stock in place, and refuses a released one after taking its
# first views. A run is driven whole, and the step on its own.
if (requireNamespace("MarTideMSE", quietly = TRUE)) {
  mse_step <- MarTideMSE:::C_mseStep
  mse_p <- MarTideMSE::mseParams(nages = 4, nhist = 3, nproj = 2, niters = 3, seed = 1)
  mse_p <- MarTideMSE:::.checkParams(mse_p)
  mse_stock <- MarTideMSE:::.mseStock(mse_p)
  mse_survey <- MarTideMSE:::.mseSurvey(mse_p)
  mse_released <- workingStock(mse_stock)
  invisible(releaseStock(mse_released))
  mse_index <- workingStock(mse_survey)
  mse_message <- tryCatch(.Call(mse_step, mse_released, mse_index, 1L, 0, 0, 0, 0, 0, 0, 0),
                          error = function(e) conditionMessage(e))
  failing <- c(failing, list(
    "mseStep(released working stock)" = failing_call(mse_message, function(dll)
      .Call(mse_step, mse_released, mse_index, 1L, 0, 0, 0, 0, 0, 0, 0))))
  succeeding <- c(succeeding, list(
    "mseRun(p)" = function(dll) unclass(MarTideMSE::mseRun(mse_p)),
    # The first year of a run: the written slots widened, the stock and the
    # survey written in place.
    "mseStep(working stock)" = function(dll) {
      ws <- workingStock(mse_stock)
      wi <- workingStock(mse_survey)
      expandIters(ws, 3, slots = c("stock.n", "harvest", "catch.n", "catch"))
      expandIters(wi, 3, slots = "index")
      .Call(mse_step, ws, wi, mse_p$years[[1]], mse_p$sel * mse_p$fhist[[1]],
            rep(1e6, 3), mse_p$rdev[2, ], mse_p$sr, mse_p$fbar, mse_p$q,
            mse_p$sdev[, 1, ])
    }))
} else if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")) {
  stop("the example package MarTideMSE is not installed")
}

# The example packages written with Rcpp and cpp11: R errors, callbacks and
# exceptions leave their entry points while vectors of the framework and
# MarTide's results are held. Driven when installed (with
# MARTIDE_REQUIRE_ALL=true they must be).
framework_examples <- c(rcpp = "MarTideRcppExample", cpp11 = "MarTideCpp11Example")
missing_slot_message <- tryCatch(slot(good, "no.such.slot"), error = conditionMessage)
for (framework in names(framework_examples)) {
  pkg <- framework_examples[[framework]]
  if (!requireNamespace(pkg, quietly = TRUE)) {
    if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true"))
      stop("the example package ", pkg, " is not installed")
    next
  }
  local({
    ns <- asNamespace(pkg)
    how <- framework
    failing <<- c(failing, setNames(list(
      failing_call(missing_slot_message, function(dll) ns$failHolding(good, 1000L)),
      failing_call("a callback fails", function(dll)
        ns$callBack(function() stop("a callback fails"), how, 1000L)),
      failing_call("a callback fails", function(dll)
        ns$callBack(function() stop("a callback fails"), "mar", 1000L)),
      failing_call("failHoldingResult: planned error", function(dll) ns$failHoldingResult(good)),
      failing_call("an exception of the caller's own", function(dll)
        ns$throwOwn("an exception of the caller's own"))),
      paste0(pkg, c("::failHolding", "::callBack(framework)", "::callBack(mar)",
                    "::failHoldingResult", "::throwOwn"))))
  })
}

# Results of the successful calls, which every later round trip must repeat,
# each checked against what R computes.
values <- function(x) as.vector(unclass(x@.Data), "double")
reference <- lapply(stats::setNames(dlls, dlls), function(dll) {
  lapply(succeeding, function(call) call(dll))
})
first_year <- seq_len(shape[1])
for (dll in dlls) {
  round_trip <- values(reference[[dll]][[1]])
  weights <- values(reference[[dll]][[2]])
  if (!identical(round_trip[-first_year], values(good)[-first_year]) ||
      !identical(round_trip[first_year], 2 * values(good)[first_year]) ||
      !identical(weights, values(good) * values(good) / values(good)))
    stop(dll, ": the successful calls do not give what R computes", call. = FALSE)
  # The composites give back the arrays they read, but the doubled one.
  if (!identical(reference[[dll]][["TestMarStock(good_stock)"]]@stock.n, good_stock@stock.n) ||
      !identical(reference[[dll]][["TestMarCatch(good_catch)"]]@price, good_catch@price) ||
      !identical(reference[[dll]][["TestMarBiol(good_biol)"]]@n, good_biol@n))
    stop(dll, ": the composite round trips do not give back what they read",
         call. = FALSE)
  # Iterations are taken and written back block by block.
  if (!identical(reference[[dll]][["quantTakeIters(good, 40, c(3L, 1L))"]],
                 values(good)[c(81:120, 1:40)]) ||
      !identical(reference[[dll]][["quantPutIters(quantAllocIters(good, 80), ...)"]],
                 values(good)[c(1:40, 81:120)]))
    stop(dll, ": the block copies do not give the iterations asked for", call. = FALSE)
  # The lists give back every array, the fleet every catch's.
  if (!identical(reference[[dll]][["TestMarQuant2(list(good, good))"]], list(good, good)) ||
      !identical(reference[[dll]][["TestMarFleet(good_fleet)"]]@catches[[3]]@price,
                 good_catch@price))
    stop(dll, ": the list round trips do not give back what they read", call. = FALSE)
}

failed_calls <- 0L
round_trips <- 0L
for (i in seq_len(iterations)) {
  for (dll in dlls) {
    for (name in names(failing)) {
      expected <- failing[[name]]$message
      got <- failing[[name]]$call(dll)
      if (!identical(got, expected))
        stop(sprintf("%s in %s, iteration %d: gave '%s', not R's '%s'", name,
                     dll, i, got, expected), call. = FALSE)
      failed_calls <- failed_calls + 1L
    }
    if (i %% 10L == 0L) {
      for (name in names(succeeding)) {
        if (!identical(succeeding[[name]](dll), reference[[dll]][[name]]))
          stop(sprintf("%s in %s, iteration %d: result differs", name, dll, i),
               call. = FALSE)
        round_trips <- round_trips + 1L
      }
    }
  }
}
rm(reference)
invisible(gc())
cat(sprintf("leak-loop: done, %d failing calls and %d round trips through %s\n",
            failed_calls, round_trips, paste(dlls, collapse = " and ")))
