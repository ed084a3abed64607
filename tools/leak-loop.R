# Failing and successful calls through the native entry points, in a loop,
# for tools/valgrind.sh to run under valgrind. A failing call raises R's own
# error in the middle of a read, in catchesWtByMetier after the arrays before
# the bad one hold their storage: unwinding must release it, so that a leak
# shows as hundreds of lost blocks. Both native libraries are driven when the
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
bad <- structure(list("a", 1:3), class = "MarQuant")
expected_message <- tryCatch(as.double(unclass(bad)),
                             error = function(e) conditionMessage(e))

failing <- list(
  "TestMarQuant(bad)" = function(dll)
    .Call("TestMarQuant", bad, PACKAGE = dll),
  "catchesWtByMetier(good, bad, good)" = function(dll)
    .Call("catchesWtByMetier", good, bad, good, PACKAGE = dll),
  "catchesWtByMetier(good, good, bad)" = function(dll)
    .Call("catchesWtByMetier", good, good, bad, PACKAGE = dll)
)
# Quant array lists: the failing element comes after elements that hold
# their storage.
failing <- c(failing, list(
  "TestMarQuant2(list(good, good, bad))" = function(dll)
    .Call("TestMarQuant2", list(good, good, bad), PACKAGE = dll)
))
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
failing <- c(failing, list(
  "TestMarStock(bad 'stock' slot)" = function(dll)
    .Call("TestMarStock", bad_stock, PACKAGE = dll),
  "TestMarCatch(bad 'landings' slot)" = function(dll)
    .Call("TestMarCatch", bad_catch, PACKAGE = dll),
  "TestMarBiol(bad 'fec' slot)" = function(dll)
    .Call("TestMarBiol", bad_biol, PACKAGE = dll)
))

# A fleet whose third catch has a bad "price", its last slot: the lists hold
# the first two catches and most of the third when R raises.
good_fleet <- MarFleet(shape2, catches = list(good_catch, good_catch, good_catch))
bad_price <- good_catch
slot(bad_price, "price", check = FALSE) <- bad
bad_fleet <- good_fleet
slot(bad_fleet, "catches", check = FALSE) <- list(good_catch, good_catch, bad_price)
failing <- c(failing, list(
  "TestMarFleet(bad 'price' in the third catch)" = function(dll)
    .Call("TestMarFleet", bad_fleet, PACKAGE = dll)
))
# The index classes and the fit have no entry point of their own: the native
# test harness (MARTIDE_HARNESS_LIB, built against the standalone library)
# drives them when it is built.
messages <- list()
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
  failing <- c(failing, list(
    "MarIndexSurvey(bad 'index' slot)" = function(dll)
      .Call("harness_indexsurvey", bad_survey, "construct", NULL,
            PACKAGE = "MarTideHarness"),
    "MarIndexAcoustic(bad 'index.var' slot)" = function(dll)
      .Call("harness_indexacoustic", bad_acoustic, "construct", NULL,
            PACKAGE = "MarTideHarness"),
    "MarSR(bad 'rechat' slot)" = function(dll)
      .Call("harness_sr", bad_fit, 1, NULL, PACKAGE = "MarTideHarness"),
    "MarSR::Return(-1)" = function(dll)
      .Call("harness_sr", good_fit, -1, NULL, PACKAGE = "MarTideHarness")
  ))
  messages[["MarSR::Return(-1)"]] <- "negative extents to matrix"
} else if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")) {
  stop("the native test harness is not built (MARTIDE_HARNESS_LIB = '",
       harness_lib, "')")
}
# The index list has no entry point of its own either; its third index has
# a bad "index.var", the last slot read.
if ("MarTideHarness" %in% names(getLoadedDLLs())) {
  good_index <- MarIndex(shape2)
  bad_index <- good_index
  slot(bad_index, "index.var", check = FALSE) <- bad
  bad_indices <- MarIndices(good_index, good_index, good_index)
  bad_indices[[3]] <- bad_index
  failing <- c(failing, list(
    "MarIndices(bad 'index.var' in the third index)" = function(dll)
      .Call("harness_indices", bad_indices, NULL, PACKAGE = "MarTideHarness")
  ))
}

succeeding <- list(
  "TestMarQuant(good)" = function(dll)
    .Call("TestMarQuant", good, PACKAGE = dll),
  "catchesWtByMetier(good, good, good)" = function(dll)
    .Call("catchesWtByMetier", good, good, good, PACKAGE = dll),
  "TestMarQuant2(list(good, good))" = function(dll)
    .Call("TestMarQuant2", list(good, good), PACKAGE = dll),
  "TestMarStock(good_stock)" = function(dll)
    .Call("TestMarStock", good_stock, PACKAGE = dll),
  "TestMarCatch(good_catch)" = function(dll)
    .Call("TestMarCatch", good_catch, PACKAGE = dll),
  "TestMarFleet(good_fleet)" = function(dll)
    .Call("TestMarFleet", good_fleet, PACKAGE = dll),
  "TestMarBiol(good_biol)" = function(dll)
    .Call("TestMarBiol", good_biol, PACKAGE = dll)
)

# Results of the successful calls, which every later round trip must repeat.
values <- function(x) as.vector(unclass(x@.Data), "double")
reference <- lapply(stats::setNames(dlls, dlls), function(dll) {
  lapply(succeeding, function(call) call(dll))
})
first_year <- seq_len(shape[1])
stopifnot(
  identical(values(reference$MarTide[[1]])[-first_year], values(good)[-first_year]),
  identical(values(reference$MarTide[[1]])[first_year], 2 * values(good)[first_year]),
  isTRUE(all.equal(values(reference$MarTide[[2]]), values(good), tolerance = 0)),
  identical(reference$MarTide[["TestMarStock(good_stock)"]]@stock.n, good_stock@stock.n),
  identical(reference$MarTide[["TestMarCatch(good_catch)"]]@price, good_catch@price),
  identical(reference$MarTide, reference[[dlls[length(dlls)]]])
)

failed_calls <- 0L
round_trips <- 0L
for (i in seq_len(iterations)) {
  for (dll in dlls) {
    for (name in names(failing)) {
      got <- tryCatch({
        failing[[name]](dll)
        "no error"
      }, error = function(e) conditionMessage(e))
      expected <- if (is.null(messages[[name]])) expected_message else messages[[name]]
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
