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
  # A first call pays what is paid once a session (loading the units
  # package, say), which must not set the batch length.
  for (f in fns) f()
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
  # The units are read once in a session; each sum converts the second
  # operand, as the plain peer does by hand.
  "kg + t (converted)" = function(d) {
    q <- make_quant(d); w <- make_quant(d, units = "t")
    a <- plain(q); b <- plain(w)
    list(quant = function() q + w, plain = function() a + b * 1000)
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
  "*, +, [ and [<-; +15 us at every size for an accessor (the peer is a",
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

# A loop's reads and set-up at the size of a simulation: one year of 20
# ages by 80 years of 10,000 iterations (16 million values), against the
# same `[` of the plain array; and the copies that turning plain draws into
# a quant array makes, counted from the allocations that R records
# (Rprofmem), in units of the draws' size.
loop_d <- c(20, 80, 1, 1, 1, 10000)
loop_dn <- list(age = 1:20, year = 1971:2050)
loop_q <- MarQuant(array(runif(prod(loop_d)), loop_d), dimnames = loop_dn,
                   units = "1000")
loop_a <- plain(loop_q)
reads <- list(
  "q[, j], j a position" = list(
    quant = function() loop_q[, 40],
    plain = function() loop_a[, 40, , , , , drop = FALSE]),
  "q[, \"2010\"]" = list(
    quant = function() loop_q[, "2010"],
    plain = function() loop_a[, "2010", , , , , drop = FALSE]),
  "q[2:8, j]" = list(
    quant = function() loop_q[2:8, 40],
    plain = function() loop_a[2:8, 40, , , , , drop = FALSE]),
  "q[, j, , , , its]" = local({
    its <- 2501:5000
    list(quant = function() loop_q[, 40, , , , its],
         plain = function() loop_a[, 40, , , , its, drop = FALSE])
  }))
writeLines(c("",
  "One year read from a quant array of 20 ages x 80 years x 10,000",
  "iterations, against `[` of the plain array. Goal: at most 1.1 x. Medians",
  "over 11 batches, in 3 runs (the spread is the machine's noise)."))
row <- "%-24s %10s %10s %18s  %-6s %s"
cat(sprintf(row, "read", "quant", "plain", "ratio (3 runs)", "goal", "met"), "\n", sep = "")
for (read in names(reads)) {
  runs <- replicate(3L, measure(reads[[read]], 11L))
  ratios <- runs["quant", ] / runs["plain", ]
  met <- if (median(ratios) <= 1.1) "met" else "NOT MET"
  if (!agree(reads[[read]]$quant(), reads[[read]]$plain()))
    met <- paste(met, "(results differ)")
  cat(sprintf(row, read, format_time(median(runs["quant", ])),
              format_time(median(runs["plain", ])),
              sprintf("%.2f (%.2f-%.2f)", median(ratios), min(ratios), max(ratios)),
              "1.1 x", met), "\n", sep = "")
}

# Bytes of vectors of at least `threshold` bytes that f allocates.
allocated <- function(f, threshold = 1e5) {
  file <- tempfile()
  gc()
  utils::Rprofmem(file, threshold = threshold)
  f()
  utils::Rprofmem(NULL)
  lines <- readLines(file)
  unlink(file)
  sizes <- suppressWarnings(as.numeric(sub(" :.*", "", lines)))
  sum(sizes, na.rm = TRUE)
}

draws <- array(rlnorm(prod(loop_d)), loop_d)
draws_bytes <- as.numeric(object.size(as.vector(draws)))
flat <- as.vector(draws)
named <- draws
dimnames(named) <- c(loop_dn, list(unit = "unique", season = "all", area = "unique",
                                   iter = seq_len(loop_d[6])))
conversions <- list(
  "MarQuant(draws)" = function() MarQuant(draws),
  "MarQuant(draws, dimnames =, units =)" =
    function() MarQuant(draws, dimnames = loop_dn, units = "1000"),
  "MarQuant(draws with dimnames)" = function() MarQuant(named),
  "new(\"MarQuant\", draws)" = function() new("MarQuant", named, units = "1000"),
  "q[] <- draws" = function() { q <- loop_q; q[] <- draws; q })
writeLines(c("",
  "Copies of the draws (16 million values) that turning them into a quant",
  "array makes, in draws' sizes of allocation. Goal: at most 1 (the copy",
  "that becomes the quant array's values)."))
row <- "%-40s %8s  %-5s %s"
cat(sprintf(row, "conversion", "copies", "goal", "met"), "\n", sep = "")
if (!capabilities("profmem")) {
  cat("R was built without memory profiling: copies not counted\n")
} else {
  for (conversion in names(conversions)) {
    copies <- allocated(conversions[[conversion]]) / draws_bytes
    cat(sprintf(row, conversion, sprintf("%.2f", copies), "1",
                if (copies <= 1.01) "met" else "NOT MET"), "\n", sep = "")
  }
}
