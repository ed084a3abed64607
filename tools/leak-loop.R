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
      outcome(.Call("catchesWtByMetier", good, good, x, PACKAGE = dll))))
)
succeeding <- list(
  "TestMarQuant(good)" = function(dll)
    .Call("TestMarQuant", good, PACKAGE = dll),
  "catchesWtByMetier(good, good, good)" = function(dll)
    .Call("catchesWtByMetier", good, good, good, PACKAGE = dll)
)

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
}

failed_calls <- 0L
round_trips <- 0L
for (i in seq_len(iterations)) {
  for (dll in dlls) {
    for (name in names(failing)) {
      expected_message <- failing[[name]]$message
      got <- failing[[name]]$call(dll)
      if (!identical(got, expected_message))
        stop(sprintf("%s in %s, iteration %d: gave '%s', not R's '%s'", name,
                     dll, i, got, expected_message), call. = FALSE)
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
