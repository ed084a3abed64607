# Times every call form of ssb(), tsb(), fbar(), recruitment() and catch()
# (a stock or a working stock; all years, all years named, one year, some
# iterations) against its plain twin measured in the same run: the same sum
# or mean written on the plain R arrays of the same slots, as well as it
# can be written (colSums()/colMeans() over the arrays, or over blocks of
# iterations whose temporaries stay in cache, whichever is faster; for
# recruitment and catch the plain subset). Stocks of 20 ages, 80 years and
# 100, 1,000 and 10,000 iterations; numbers, weights, harvest and natural
# mortality hold every iteration, maturity and the fractions before
# spawning one. It prints figures beside their goals and asserts nothing.
#
#   make bench        (or: R_LIBS=<library holding MarTide> Rscript bench/quantities.R)
#
# Goals, at 10,000 iterations: each form at most 1.2 times its twin, and
# allocating no more than its result and one slot's worth. A time is the
# median over repetitions of one batch of calls (long enough for the
# clock, after a gc()) divided by its calls; the batches of the functions
# compared alternate, so that a change in machine speed during the run
# reaches all of them alike. Memory is what the call allocates on R's
# heap, summed from Rprofmem().

suppressPackageStartupMessages(library(MarTide))
set.seed(20270104)

nages <- 20L
nyears <- 80L
sizes <- c(100L, 1000L, 10000L)
batch_seconds <- 0.05
reps <- 9L
goal <- 1.2
fbar_ages <- 2:8

make_stock <- function(niters) {
  dn <- list(age = seq_len(nages), year = 2000L + seq_len(nyears))
  at_age <- function(v, iters = 1L, units = "NA") {
    d <- c(nages, nyears, 1L, 1L, 1L, iters)
    MarQuant(array(v, d), dimnames = dn, units = units)
  }
  full <- function(lo, hi, units) at_age(runif(nages * nyears * niters, lo, hi), niters, units)
  stk <- MarStock(at_age(0), name = "bench",
                  stock.n = full(1, 100, "1000"), stock.wt = full(0.1, 2, "kg"),
                  harvest = full(0, 1, "f"), m = full(0.1, 0.3, "NA"),
                  mat = at_age(pmin(1, seq_len(nages) / 5)),
                  harvest.spwn = at_age(0.25), m.spwn = at_age(0.5),
                  catch = MarQuant(array(runif(nyears * niters), c(1L, nyears, 1L, 1L, 1L, niters)),
                                   dimnames = list(age = "all", year = dn$year), units = "t"))
  stk@range[c("fbar.min", "fbar.max")] <- range(fbar_ages)
  stk
}

# The plain twin's arrays: the same values without the class.
plain_of <- function(stk) {
  a <- function(s) {
    v <- unclass(slot(stk, s))
    # Six dimensions throughout, one iteration included.
    attributes(v) <- list(dim = c(dim(v), 1L)[1:6])
    v
  }
  list(n = a("stock.n"), wt = a("stock.wt"), mat = a("mat"), f = a("harvest"),
       m = a("m"), fs = a("harvest.spwn"), ms = a("m.spwn"), catch = a("catch"))
}

# The plain sums over ages of values at age, of the years `y` (positions)
# of the iterations `i` (positions, NULL for all): over the whole arrays,
# or over blocks of iterations. Arrays of one iteration are recycled by R.
plain_selection <- function(a, y, i) {
  d <- dim(a)
  if (is.null(y) && (is.null(i) || d[[6L]] == 1L)) return(a)
  if (d[[6L]] == 1L) i <- NULL
  if (is.null(y)) y <- seq_len(d[[2L]])
  if (is.null(i)) a[, y, , , , , drop = FALSE] else a[, y, , , , i, drop = FALSE]
}

plain_ssb <- function(p, y = NULL, i = NULL) {
  s <- lapply(p[c("n", "wt", "mat", "f", "m", "fs", "ms")], plain_selection, y, i)
  colSums(s$n * s$wt * (exp(-(s$f * c(s$fs) + s$m * c(s$ms))) * c(s$mat)), dims = 1L)
}
plain_tsb <- function(p, y = NULL, i = NULL) {
  colSums(plain_selection(p$n, y, i) * plain_selection(p$wt, y, i), dims = 1L)
}

# The same in blocks of `block` iterations, as vectors: each block's
# temporaries fit in cache, and the values at age of an iteration lie
# together.
blocked_sums <- function(p, what, block = 16L) {
  per_iter <- length(p$n) / dim(p$n)[[6L]]
  niters <- dim(p$n)[[6L]]
  out <- numeric(niters * per_iter / nages)
  fs <- c(p$fs); ms <- c(p$ms); mat <- c(p$mat)
  for (from in seq(1L, niters, by = block)) {
    to <- min(niters, from + block - 1L)
    r <- ((from - 1L) * per_iter + 1L):(to * per_iter)
    at_age <- if (what == "tsb") p$n[r] * p$wt[r]
              else p$n[r] * p$wt[r] * (exp(-(p$f[r] * fs + p$m[r] * ms)) * mat)
    out[((from - 1L) * per_iter / nages + 1L):(to * per_iter / nages)] <-
      colSums(matrix(at_age, nrow = nages))
  }
  out
}

plain_fbar <- function(p, y = NULL, i = NULL) {
  a <- plain_selection(p$f, y, i)
  colMeans(a[fbar_ages, , , , , , drop = FALSE], dims = 1L)
}
plain_rec <- function(p, y = NULL, i = NULL) {
  if (is.null(y)) y <- seq_len(nyears)
  if (is.null(i)) p$n[1L, y, , , , , drop = FALSE] else p$n[1L, y, , , , i, drop = FALSE]
}
plain_catch <- function(p, y = NULL, i = NULL) {
  if (is.null(y) && is.null(i)) return(p$catch)
  plain_selection(p$catch, y, i)
}

time_batch <- function(f, calls) {
  start <- proc.time()[["elapsed"]]
  for (k in seq_len(calls)) f()
  proc.time()[["elapsed"]] - start
}

calls_per_batch <- function(f) {
  calls <- 1L
  while (time_batch(f, calls) < batch_seconds && calls < 2^16) calls <- 2L * calls
  calls
}

measure <- function(fns) {
  calls <- vapply(fns, calls_per_batch, integer(1))
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps)) for (k in seq_along(fns)) {
    gc()
    times[r, k] <- time_batch(fns[[k]], calls[[k]]) / calls[[k]]
  }
  apply(times, 2L, stats::median)
}

# Bytes the call allocates on R's heap (vectors of any size; pages of
# small vectors count as a page each).
allocated <- function(f) {
  file <- tempfile()
  on.exit(unlink(file))
  gc()
  Rprofmem(file, threshold = 0)
  f()
  Rprofmem(NULL)
  lines <- readLines(file)
  sizes <- suppressWarnings(as.numeric(sub(" :.*", "", lines)))
  sum(sizes, na.rm = TRUE) + 2048 * sum(startsWith(lines, "new page"))
}

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else if (seconds < 1) sprintf("%.2f ms", seconds * 1e3)
  else sprintf("%.2f s", seconds)
}
mb <- function(bytes) sprintf("%.1f", bytes / 2^20)

agree <- function(ours, plain) identical(as.vector(unclass(ours)), as.vector(plain))

cat(sprintf("MarTide %s, %s, %s\n", packageVersion("MarTide"), R.version.string,
            format(Sys.time())))
writeLines(c(
  sprintf("Stocks of %d ages and %d years. Times are medians per call over %d batches.",
          nages, nyears, reps),
  "plain: the same sum or mean on the plain arrays (the faster of whole arrays and",
  "blocks of 16 iterations for the sums over all years); ratio: ours / plain.",
  "MB: what the call allocates; bound: its result plus one slot.",
  sprintf("Goal at 10,000 iterations: ratio <= %.1f and MB <= bound.", goal), ""))
row <- "%-40s %7s %10s %10s %6s %8s %8s %8s %6s %s"
cat(sprintf(row, "call", "iters", "ours", "plain", "ratio", "MB", "plain MB", "bound", "agree", "goal"), "\n")

for (niters in sizes) {
  stk <- make_stock(niters)
  ws <- workingStock(stk)
  p <- plain_of(stk)
  one_year <- 2060L
  some <- seq_len(niters %/% 2L)
  slot_bytes <- 8 * nages * nyears * niters
  forms <- list(
    list(label = "ssb(stk)", ours = function() ssb(stk), plain = function() plain_ssb(p),
         blocked = function() blocked_sums(p, "ssb")),
    list(label = "ssb(stk, years = <all>)", ours = function() ssb(stk, years = 2001:2080),
         plain = function() plain_ssb(p, 1:80), blocked = function() blocked_sums(p, "ssb")),
    list(label = "ssb(stk, years = 2060)", ours = function() ssb(stk, years = one_year),
         plain = function() plain_ssb(p, 60L)),
    list(label = "ssb(stk, iters = <half>)", ours = function() ssb(stk, iters = some),
         plain = function() plain_ssb(p, NULL, some)),
    list(label = "ssb(ws)", ours = function() ssb(ws), plain = function() plain_ssb(p),
         blocked = function() blocked_sums(p, "ssb")),
    list(label = "ssb(ws, years = 2060)", ours = function() ssb(ws, years = one_year),
         plain = function() plain_ssb(p, 60L)),
    list(label = "tsb(stk)", ours = function() tsb(stk), plain = function() plain_tsb(p),
         blocked = function() blocked_sums(p, "tsb")),
    list(label = "tsb(stk, years = 2060)", ours = function() tsb(stk, years = one_year),
         plain = function() plain_tsb(p, 60L)),
    list(label = "tsb(ws, iters = <half>)", ours = function() tsb(ws, iters = some),
         plain = function() plain_tsb(p, NULL, some)),
    list(label = "fbar(stk)", ours = function() fbar(stk), plain = function() plain_fbar(p)),
    list(label = "fbar(stk, years = <all>)", ours = function() fbar(stk, years = 2001:2080),
         plain = function() plain_fbar(p, 1:80)),
    list(label = "fbar(stk, years = 2060)", ours = function() fbar(stk, years = one_year),
         plain = function() plain_fbar(p, 60L)),
    list(label = "fbar(ws)", ours = function() fbar(ws), plain = function() plain_fbar(p)),
    list(label = "fbar(ws, years = 2060, iters = <half>)",
         ours = function() fbar(ws, years = one_year, iters = some),
         plain = function() plain_fbar(p, 60L, some)),
    list(label = "recruitment(stk)", ours = function() recruitment(stk),
         plain = function() plain_rec(p)),
    list(label = "recruitment(stk, years = 2060)", ours = function() recruitment(stk, years = one_year),
         plain = function() plain_rec(p, 60L)),
    list(label = "recruitment(ws)", ours = function() recruitment(ws), plain = function() plain_rec(p)),
    list(label = "recruitment(ws, iters = <half>)", ours = function() recruitment(ws, iters = some),
         plain = function() plain_rec(p, NULL, some)),
    # The slot itself on both sides: what remains is the dispatch of an S4
    # generic, which any accessor costs (stock.n(stk) as well).
    list(label = "catch(stk)", ours = function() catch(stk), plain = function() plain_catch(p),
         note = "(a slot read: the generic's dispatch)"),
    list(label = "catch(stk, years = 2060)", ours = function() catch(stk, years = one_year),
         plain = function() plain_catch(p, 60L)),
    list(label = "catch(ws, years = <all>, iters = <half>)",
         ours = function() catch(ws, years = 2001:2080, iters = some),
         plain = function() plain_catch(p, 1:80, some)))
  for (form in forms) {
    fns <- list(ours = form$ours, plain = form$plain)
    if (!is.null(form$blocked)) fns$blocked <- form$blocked
    t <- measure(fns)
    peer <- if (is.null(form$blocked)) "plain" else names(which.min(t[c("plain", "blocked")]))
    result <- form$ours()
    bound <- as.numeric(object.size(result)) + slot_bytes
    ours_mb <- allocated(form$ours)
    plain_mb <- allocated(fns[[peer]])
    ratio <- t[["ours"]] / t[[peer]]
    met <- ratio <= goal && ours_mb <= bound
    cat(sprintf(row, form$label, formatC(niters, format = "d", big.mark = ","),
                format_time(t[["ours"]]), format_time(t[[peer]]), sprintf("%.2f", ratio),
                mb(ours_mb), mb(plain_mb), mb(bound), agree(result, fns[[peer]]()),
                if (niters == max(sizes)) paste(if (met) "met" else "NOT MET", form$note)
                else ""), "\n")
  }
  rm(stk, ws, p)
  gc()
}
