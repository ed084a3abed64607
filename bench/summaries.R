# Times sums and means over named dimensions against two peers measured in
# the same run: the floor (colSums()/rowSums() on the plain array, laid out
# so that no permutation is needed) and the apply() a modeller writes on
# the plain array. Then ssb() of a stock against the same sum written on
# plain arrays. It prints figures and asserts nothing.
#
#   make bench        (or: R_LIBS=<library holding MarTide> Rscript bench/summaries.R)
#
# A time is the median over repetitions of one batch of calls (long enough
# for the clock, after a gc()) divided by its calls; the batches of the
# functions compared alternate, so that a change in machine speed during the
# run reaches all of them alike.

suppressPackageStartupMessages(library(MarTide))
set.seed(20240614)

batch_seconds <- 0.02

# Ages x years x iterations, from a thousand values to a million.
sizes <- list(c(10, 10, 10), c(10, 50, 200), c(10, 50, 2000))

make_quant <- function(size, units = "1000") {
  d <- c(size[1:2], 1, 1, 1, size[3])
  MarQuant(array(runif(prod(d)), d),
           dimnames = list(age = seq_len(d[1]), year = 2000 + seq_len(d[2])),
           units = units)
}

time_batch <- function(f, calls) {
  start <- proc.time()[["elapsed"]]
  for (i in seq_len(calls)) f()
  proc.time()[["elapsed"]] - start
}

calls_per_batch <- function(f) {
  calls <- 1L
  while (time_batch(f, calls) < batch_seconds && calls < 2^16) calls <- 2L * calls
  calls
}

measure <- function(fns, reps = 15L) {
  calls <- vapply(fns, calls_per_batch, integer(1))
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps)) for (k in seq_along(fns)) {
    gc()
    times[r, k] <- time_batch(fns[[k]], calls[[k]]) / calls[[k]]
  }
  apply(times, 2L, stats::median)
}

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else if (seconds < 1) sprintf("%.2f ms", seconds * 1e3)
  else sprintf("%.2f s", seconds)
}

row_format <- "%-22s %10s %10s %10s %10s %8s %8s %6s"
print_row <- function(...) cat(sprintf(...), "\n", sep = "")

# Each operation: ours, the floor and apply(), on one array.
operations <- list(
  `sumOver(x, "age")` = function(x) {
    a <- x@.Data
    list(ours = function() sumOver(x, "age"),
         floor = function() colSums(a, dims = 1L),
         apply = function() apply(a, 2:6, sum))
  },
  `sumOver(x, "iter")` = function(x) {
    a <- x@.Data
    list(ours = function() sumOver(x, "iter"),
         floor = function() rowSums(a, dims = 5L),
         apply = function() apply(a, 1:5, sum))
  },
  `meanOver(x, "year")` = function(x) {
    a <- x@.Data
    list(ours = function() meanOver(x, "year"),
         floor = function() colMeans(aperm(a, c(2, 1, 3:6))),
         apply = function() apply(a, c(1, 3:6), mean))
  })

# The same numbers in the same order, whatever the class and shape.
agree <- function(fns) {
  values <- lapply(fns, function(f) as.vector(f()))
  all(vapply(values[-1], function(v) isTRUE(all.equal(v, values[[1]])), NA))
}

cat(sprintf("MarTide %s, %s, %s\n", packageVersion("MarTide"),
            R.version.string, format(Sys.time())))
writeLines(c(
  "Times are medians per call over 15 batches, each after gc().",
  "floor: colSums()/rowSums()/colMeans() on the plain array;",
  "apply: apply() with sum or mean on the plain array.",
  "vs floor, vs apply: our time over theirs (below 1 we are faster).",
  ""))
print_row(row_format, "operation", "values", "ours", "floor", "apply",
          "vs floor", "vs apply", "agree")
for (op in names(operations)) for (size in sizes) {
  x <- make_quant(size)
  fns <- operations[[op]](x)
  t <- measure(fns)
  print_row(row_format, op, formatC(prod(size), format = "d", big.mark = ","),
            format_time(t[["ours"]]), format_time(t[["floor"]]),
            format_time(t[["apply"]]), sprintf("%.2f", t[["ours"]] / t[["floor"]]),
            sprintf("%.3f", t[["ours"]] / t[["apply"]]), agree(fns))
}

# ssb() against the same formula on plain arrays (the floor a modeller
# would write without the classes).
cat("\nssb() of a stock against the formula on plain arrays\n")
ssb_format <- "%10s %10s %10s %8s %6s"
print_row(ssb_format, "values", "ssb()", "plain", "ratio", "agree")
for (size in sizes) {
  n <- make_quant(size)
  filled <- function(v) make_quant(size, "NA") * 0 + v
  stk <- MarStock(n, stock.n = n, stock.wt = make_quant(size, "kg"),
                  mat = filled(0.5), harvest = filled(0.3), m = filled(0.2),
                  harvest.spwn = filled(0.25), m.spwn = filled(0.25))
  plain <- lapply(c("stock.n", "stock.wt", "mat", "harvest", "m",
                    "harvest.spwn", "m.spwn"), function(s) slot(stk, s)@.Data)
  names(plain) <- c("n", "wt", "mat", "f", "m", "fs", "ms")
  fns <- list(
    ours = function() ssb(stk),
    plain = function() with(plain, colSums(n * exp(-(f * fs + m * ms)) * wt * mat,
                                           dims = 1L)))
  t <- measure(fns)
  print_row(ssb_format, formatC(prod(size), format = "d", big.mark = ","),
            format_time(t[["ours"]]), format_time(t[["plain"]]),
            sprintf("%.2f", t[["ours"]] / t[["plain"]]), agree(fns))
}
