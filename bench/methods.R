# Times the methods of "MarQuant" (arithmetic, subsetting, assignment, the
# slot accessors) against the same operation on the plain array they hold,
# both measured in this run, and prints each figure beside its goal. It
# asserts nothing.
#
#   make bench        (or: R_LIBS=<library holding MarTide> Rscript bench/methods.R)
#
# A repetition is one batch of calls, long enough for the clock, run after
# a gc(); a time is the median over the repetitions of the batch time
# divided by its calls. The batches of a quant operation and of its peer
# alternate, so that a change in machine speed during the run reaches both
# alike.

suppressPackageStartupMessages(library(MarTide))
set.seed(20240611)

batch_seconds <- 0.02

# 500 values (10 ages x 50 years), 20,000 (with seasons and areas) and a
# million (with 100 iterations).
sizes <- list(
  "500" = c(10, 50, 1, 1, 1),
  "20,000" = c(10, 50, 1, 4, 10),
  "1e6" = c(10, 50, 1, 4, 5, 100))

make_quant <- function(d, units = "kg") {
  MarQuant(array(runif(prod(d), 0.5, 1.5), d),
           dimnames = list(age = seq_len(d[1]), year = 1970 + seq_len(d[2])),
           units = units)
}

# The plain array a quant array holds: the same values, dim and dimnames.
plain <- function(q) {
  a <- q@.Data
  attr(a, "units") <- NULL
  a
}

time_batch <- function(f, calls) {
  start <- Sys.time()
  for (i in seq_len(calls)) f()
  as.numeric(Sys.time() - start, units = "secs")
}

calls_per_batch <- function(f) {
  calls <- 1L
  while (time_batch(f, calls) < batch_seconds && calls < 2^20) calls <- 2L * calls
  calls
}

measure <- function(fns, reps) {
  calls <- vapply(fns, calls_per_batch, integer(1))
  times <- matrix(NA_real_, reps, length(fns))
  for (r in seq_len(reps))
    for (k in seq_along(fns)) {
      gc()
      times[r, k] <- time_batch(fns[[k]], calls[[k]]) / calls[[k]]
    }
  stats::setNames(apply(times, 2L, median), names(fns))
}

repetitions <- function(elements) if (elements <= 1e4) 41L else if (elements <= 1e5) 21L else 11L

# Each operation: the quant call and its peer on the plain array, for
# arrays of extents d. Replacement calls run inside a function, as in a
# user's code, so that both copy their argument once.
operations <- list(
  "q * w" = function(d) {
    q <- make_quant(d); w <- make_quant(d)
    a <- plain(q); b <- plain(w)
    list(quant = function() q * w, plain = function() a * b)
  },
  "q + 1" = function(d) {
    q <- make_quant(d); a <- plain(q)
    list(quant = function() q + 1, plain = function() a + 1)
  },
  "q[, years]" = function(d) {
    q <- make_quant(d); a <- plain(q)
    years <- seq_len(d[2] / 2)
    if (length(d) == 6L)
      list(quant = function() q[, years],
           plain = function() a[, years, , , , , drop = FALSE])
    else list(quant = function() q[, years],
              plain = function() a[, years, , , , drop = FALSE])
  },
  "q[, years] <- 0" = function(d) {
    q <- make_quant(d); a <- plain(q)
    years <- seq_len(d[2] / 2)
    set_quant <- function(x) { x[, years] <- 0; x }
    set_plain <- if (length(d) == 6L) function(x) { x[, years, , , , ] <- 0; x }
                 else function(x) { x[, years, , , ] <- 0; x }
    list(quant = function() set_quant(q), plain = function() set_plain(a))
  },
  "stock.n(stk)" = function(d) {
    q <- make_quant(d)
    stk <- MarStock(q, stock.n = q)
    l <- list(stock.n = plain(q))
    list(quant = function() stock.n(stk), plain = function() l$stock.n)
  },
  "stock.n(stk) <- x" = function(d) {
    q <- make_quant(d)
    stk <- MarStock(q, stock.n = q)
    l <- list(stock.n = plain(q))
    x <- make_quant(d); a <- plain(x)
    set_quant <- function(s) { stock.n(s) <- x; s }
    set_plain <- function(s) { s$stock.n <- a; s }
    list(quant = function() set_quant(stk), plain = function() set_plain(l))
  },
  "x[, 1] <- 2 * x[, 1]" = function(d) {
    q <- make_quant(d); a <- plain(q)
    double_quant <- function(x) { x[, 1] <- 2 * x[, 1]; x }
    double_plain <- if (length(d) == 6L)
      function(x) { x[, 1, , , , ] <- 2 * x[, 1, , , , , drop = FALSE]; x }
    else function(x) { x[, 1, , , ] <- 2 * x[, 1, , , , drop = FALSE]; x }
    list(quant = function() double_quant(q), plain = function() double_plain(a))
  })

# The goal of each operation at each size: extra microseconds allowed at
# 500 values, or a ratio allowed at a million; the accessors' extra time
# holds at every size.
goal <- function(operation, size) {
  if (operation %in% c("stock.n(stk)", "stock.n(stk) <- x"))
    return(list(us = 15))
  if (operation == "x[, 1] <- 2 * x[, 1]")
    return(if (size == "500") list(us = 45) else NULL)
  if (size == "500") list(us = 15) else if (size == "1e6") list(ratio = 1.1)
  else NULL
}

# The same values, dim and dimnames (the class and units aside).
agree <- function(x, y) {
  if (is.list(y) && !is.array(y)) y <- y$stock.n
  if (isS4(x) && !is(x, "MarQuant")) x <- x@stock.n
  identical(as.vector(x), as.vector(y)) && identical(dim(x), dim(y)) &&
    identical(dimnames(x), dimnames(y))
}

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else sprintf("%.2f ms", seconds * 1e3)
}

cat(sprintf("MarTide %s, %s, %s, %s\n", packageVersion("MarTide"),
            R.version.string, Sys.info()[["machine"]], format(Sys.time())))
writeLines(c(
  "Each quant array method against the same operation on the plain array",
  "it holds (same values, dim and dimnames). Times are medians per call over",
  "'reps' batches, each after gc(); 'extra' is quant - plain, 'ratio'",
  "quant / plain. Goals: +15 us at 500 values and 1.1 x at 1e6 values for",
  "*, + 1, [ and [<-; +15 us at every size for an accessor (the peer is a",
  "list element); +45 us at 500 values for x[, 1] <- 2 * x[, 1].",
  ""))
row <- "%-22s %7s %5s %10s %10s %10s %6s  %-12s %s"
cat(sprintf(row, "operation", "values", "reps", "quant", "plain", "extra",
            "ratio", "goal", "met"), "\n", sep = "")
for (operation in names(operations)) {
  for (size in names(sizes)) {
    d <- sizes[[size]]
    fns <- operations[[operation]](d)
    reps <- repetitions(prod(d))
    m <- measure(fns, reps)
    extra <- m[["quant"]] - m[["plain"]]
    ratio <- m[["quant"]] / m[["plain"]]
    g <- goal(operation, size)
    target <- if (is.null(g)) "" else if (!is.null(g$us)) sprintf("+%g us", g$us)
              else sprintf("%.1f x", g$ratio)
    met <- if (is.null(g)) "" else if (!is.null(g$us)) extra <= g$us * 1e-6
           else ratio <= g$ratio
    met <- if (identical(met, "")) "" else if (met) "met" else "NOT MET"
    if (!agree(fns$quant(), fns$plain())) met <- paste(met, "(results differ)")
    cat(sprintf(row, operation, size, reps, format_time(m[["quant"]]),
                format_time(m[["plain"]]), sprintf("%+.1f us", extra * 1e6),
                sprintf("%.2f", ratio), target, met), "\n", sep = "")
  }
}
