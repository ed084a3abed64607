# Times the native entry points against the R code a user would write
# instead, both measured in this run. It prints figures and asserts nothing.
#
#   make bench        (or: R_LIBS=<library holding MarTide> Rscript bench/bench.R)
#
# Element counts include the iterations. A repetition is one batch of calls,
# long enough for the clock, run after a gc(); a time is the median over the
# repetitions of the batch time divided by its calls. The batches of the
# functions compared alternate, so that a change in machine speed during the
# run reaches all of them alike.

suppressPackageStartupMessages(library(MarTide))
set.seed(20240601)

batch_seconds <- 0.01

# Ages by years at every size, for one iteration and for 100; seasons, areas
# and units make up the larger arrays.
shapes <- read.table(header = TRUE, text = "
  age year unit season area iter
   10   50    1      1    1    1
    5    1    1      1    1  100
   10   50    1      4    5    1
   10   10    1      1    1  100
   25  100    1      4   10    1
   20   50    1      1    1  100
   25  100    2      4   50    1
   10   50    1      4    5  100
")

repetitions <- function(elements) {
  if (elements <= 1e3) 51L else if (elements <= 1e4) 31L
  else if (elements <= 1e5) 21L else 11L
}

make_quant <- function(shape) {
  d <- unlist(shape)
  years <- seq_len(d[["year"]]) + 2020L - d[["year"]]
  MarQuant(array(runif(prod(d), 0.5, 1.5), dim = unname(d)),
           dimnames = list(age = seq_len(d[["age"]]), year = years))
}

# What an R user writes for TestMarQuant(). The assignment copies x, as the
# native call does.
double_first_year <- function(x) {
  if (length(dim(x)) == 6L) x[, 1, 1, 1, 1, 1] <- 2 * x[, 1, 1, 1, 1, 1]
  else x[, 1, 1, 1, 1] <- 2 * x[, 1, 1, 1, 1]
  x
}

# For each operation, the native call and its R peer on inputs of a shape.
operations <- list(
  TestMarQuant = function(shape) {
    x <- make_quant(shape)
    list(native = function() TestMarQuant(x),
         peer = function() double_first_year(x))
  },
  catchesWtByMetier = function(shape) {
    a <- make_quant(shape)
    b <- make_quant(shape)
    c <- make_quant(shape)
    list(native = function() catchesWtByMetier(a, b, c),
         peer = function() a * b / c)
  })

time_batch <- function(f, calls) {
  start <- Sys.time()
  for (i in seq_len(calls)) f()
  as.numeric(Sys.time() - start, units = "secs")
}

# Doubles the batch until it lasts batch_seconds; the first batch warms up.
calls_per_batch <- function(f) {
  calls <- 1L
  while (time_batch(f, calls) < batch_seconds && calls < 2^20) calls <- 2L * calls
  calls
}

# Median seconds per call of each function in the named list fns, running
# calls[[k]] calls per batch of fns[[k]].
measure <- function(fns, reps, calls = vapply(fns, calls_per_batch, integer(1))) {
  times <- matrix(NA_real_, reps, length(fns))
  for (r in seq_len(reps))
    for (k in seq_along(fns)) {
      gc()
      times[r, k] <- time_batch(fns[[k]], calls[[k]]) / calls[[k]]
    }
  list(median = setNames(apply(times, 2L, median), names(fns)), calls = calls)
}

# Whether two results hold the same numbers in the same layout; the class is
# left out, as a * b / c gives a plain array.
agree <- function(x, y) {
  identical(as.vector(x), as.vector(y)) && identical(dim(x), dim(y)) &&
    identical(dimnames(x), dimnames(y))
}

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else if (seconds < 1) sprintf("%.2f ms", seconds * 1e3)
  else sprintf("%.2f s", seconds)
}

print_row <- function(...) cat(sprintf(...), "\n", sep = "")

table_format <- "%-18s %9s %5s %-16s %4s %12s %11s %11s %8s %6s"

run_case <- function(operation, shape) {
  fns <- operations[[operation]](shape)
  elements <- prod(unlist(shape))
  reps <- repetitions(elements)
  m <- measure(fns, reps)
  extents <- paste(unlist(shape[names(shape) != "iter"]), collapse = "x")
  print_row(table_format, operation,
            formatC(elements, format = "d", big.mark = ","), shape$iter,
            extents, reps, paste(m$calls, collapse = "/"),
            format_time(m$median[["native"]]), format_time(m$median[["peer"]]),
            sprintf("%.2f", m$median[["native"]] / m$median[["peer"]]),
            agree(fns$native(), fns$peer()))
}

cat(sprintf("MarTide %s, %s, %s, %s\n", packageVersion("MarTide"),
            R.version.string, Sys.info()[["machine"]], format(Sys.time())))
writeLines(c(
  "Elements count every value, iterations included;",
  "shape is age x year x unit x season x area.",
  "Times are medians per call over 'reps' batches of 'calls' calls",
  "(native/peer), each batch after gc().",
  "Peers: x[, 1, 1, 1, 1(, 1)] <- 2 * x[, 1, 1, 1, 1(, 1)],",
  "and a * b / c with a, b, c of one shape.",
  "ratio = native / peer: above 1 the R code is faster.",
  "agree: same values, dim and dimnames",
  "(a * b / c gives a plain array, not a \"MarQuant\").",
  ""))
print_row(table_format, "operation", "elements", "iter", "shape", "reps",
          "calls", "native", "peer", "ratio", "agree")
cases <- expand.grid(shape = seq_len(nrow(shapes)),
                     operation = names(operations), stringsAsFactors = FALSE)
for (i in seq_len(nrow(cases)))
  run_case(cases$operation[[i]], shapes[cases$shape[[i]], ])

# What the wrappers' argument checks cost, at the smallest size: the
# wrapper, the bare .Call on the registered routine the wrapper uses, the
# .Call by name (looked up on every call) and the checks alone.
check_quant <- MarTide:::.checkQuant
call_variants <- function(shape) {
  x <- make_quant(shape)
  a <- make_quant(shape)
  b <- make_quant(shape)
  c <- make_quant(shape)
  test_routine <- MarTide:::C_TestMarQuant
  weight_routine <- MarTide:::C_catchesWtByMetier
  list(
    TestMarQuant = list(
      wrapper = function() TestMarQuant(x),
      .Call = function() .Call(test_routine, x),
      `.Call by name` = function() .Call("TestMarQuant", x, PACKAGE = "MarTide"),
      `checks alone` = function() check_quant(x, "object")),
    catchesWtByMetier = list(
      wrapper = function() catchesWtByMetier(a, b, c),
      .Call = function() .Call(weight_routine, a, b, c),
      `.Call by name` = function() .Call("catchesWtByMetier", a, b, c,
                                         PACKAGE = "MarTide"),
      `checks alone` = function() {
        check_quant(a, "first")
        check_quant(b, "second")
        check_quant(c, "third")
      }))
}

smallest <- shapes[1L, ]
reps <- 101L
cat(sprintf("\nWrapper against bare .Call, %d elements, 1 iteration, %d reps;",
            prod(unlist(smallest)), reps),
    "the three calls run equal batches.\n")
writeLines(c(
  "'vs .Call' is the ratio to the bare .Call;",
  "'checks alone' times the wrapper's argument checks by themselves.",
  ""))
call_format <- "%-18s %-14s %7s %11s %9s"
print_row(call_format, "operation", "variant", "calls", "time", "vs .Call")
variants <- call_variants(smallest)
for (operation in names(variants)) {
  fns <- variants[[operation]]
  calls <- vapply(fns, calls_per_batch, integer(1))
  # Equal batches give the three calls the same garbage-collection pattern.
  is_call <- names(calls) != "checks alone"
  calls[is_call] <- max(calls[is_call])
  m <- measure(fns, reps, calls)
  for (v in names(fns))
    print_row(call_format, operation, v, calls[[v]], format_time(m$median[[v]]),
              sprintf("%.3f", m$median[[v]] / m$median[[".Call"]]))
}
