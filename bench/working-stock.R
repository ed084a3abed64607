# Times the working stock against the best plain R code measured in the
# same run, at 15 ages and 1,000 iterations:
#   - a year written into the working stock (writeYears()) against the same
#     write into a plain list element, x$N[, 41, ] <- v, the list being a
#     local variable referenced once, so that R writes it in place; at 60
#     and at 600 years, to show that the cost does not grow with the years;
#   - the working stock back to a "MarStock" (as()), and the copy its next
#     writes then make, against one copy of its values;
#   - ssb() of one year, of a working stock and of a "MarStock", against
#     colSums() of that year's product on plain arrays;
#   - an observation model's survey (ages 2 to 8 of 20, 80 years, 10,000
#     iterations): a year written into its working index against the same
#     write into a plain list element, and the S4 slot's partial write that
#     the working index replaces; the survey's ages read out of the working
#     stock against the plain subset.
# It prints figures beside their goals and asserts nothing.
#
#   make bench        (or: R_LIBS=<library holding MarTide> Rscript bench/working-stock.R)
#
# A time is the median over repetitions of one batch of calls, long enough
# for the clock, divided by its calls. Each batch runs inside one function
# whose state is local, as a simulation's year loop runs; the batches of the
# functions compared alternate, so that a change in machine speed during the
# run reaches all of them alike.

suppressPackageStartupMessages(library(MarTide))
set.seed(20261221)

nages <- 15L
niters <- 1000L
batch_seconds <- 0.05
reps <- 15L

# A stock of `nyears` years from 2001: numbers and harvest with every
# iteration, the biology with one.
make_stock <- function(nyears) {
  years <- 2000L + seq_len(nyears)
  dn <- list(age = seq_len(nages), year = years, unit = "unique",
             season = "all", area = "unique")
  at_age <- function(v, iters = 1L, units = "NA") {
    d <- c(nages, nyears, 1L, 1L, 1L, iters)
    MarQuant(array(v, d), dimnames = c(dn, if (iters > 1L)
      list(iter = seq_len(iters))), units = units)
  }
  wt <- 0.05 * seq_len(nages)
  mat <- pmin(1, seq_len(nages) / 5)
  MarStock(at_age(0, 1L), name = "bench",
           stock.n = at_age(runif(nages * nyears * niters, 1, 100), niters, "1000"),
           harvest = at_age(runif(nages * nyears * niters, 0, 1), niters, "f"),
           stock.wt = at_age(wt, 1L, "kg"), mat = at_age(mat), m = at_age(0.2),
           harvest.spwn = at_age(0.25), m.spwn = at_age(0.5))
}

# The plain peer: the same arrays without the class, in a list.
plain_of <- function(stk) {
  a <- function(s) {
    v <- unclass(slot(stk, s))
    d <- dim(v)
    dim(v) <- c(d[1:2], if (length(d) == 6L) d[[6L]] else 1L)
    v[] <- v  # a fresh array, referenced once
    v
  }
  list(N = a("stock.n"), F = a("harvest"), W = a("stock.wt"), mat = a("mat"),
       M = a("m"), hs = a("harvest.spwn"), ms = a("m.spwn"))
}

# Each batch is a function of `calls` that sets its state up in its own
# frame, untimed, and gives the seconds its loop of `calls` took: a list
# written in place must be a local variable of the function that writes
# it, or its first write in each call copies it.
per_call <- function(batch, calls) {
  gc()
  batch(calls) / calls
}

elapsed <- function() proc.time()[["elapsed"]]

calls_for <- function(batch) {
  calls <- 1L
  while (per_call(batch, calls) * calls < batch_seconds && calls < 2^14)
    calls <- 2L * calls
  calls
}

measure <- function(batches) {
  calls <- vapply(batches, calls_for, integer(1))
  times <- matrix(NA_real_, reps, length(batches),
                  dimnames = list(NULL, names(batches)))
  for (r in seq_len(reps)) for (k in seq_along(batches))
    times[r, k] <- per_call(batches[[k]], calls[[k]])
  apply(times, 2L, stats::median)
}

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else if (seconds < 1) sprintf("%.2f ms", seconds * 1e3)
  else sprintf("%.2f s", seconds)
}

verdict <- function(ratio, goal) if (ratio <= goal) "met" else "NOT met"

cat(sprintf("MarTide %s, %s, %s, %d cores (one used), load %s\n",
            packageVersion("MarTide"), R.version.string,
            Sys.info()[["machine"]], parallel::detectCores(),
            paste(tryCatch(readLines("/proc/loadavg", 1L), error = function(e) "?"))))
cat(sprintf("%d ages x %d iterations; medians of %d batches\n\n", nages,
            niters, reps))

# --- A year written -------------------------------------------------------

write_batches <- function(stk) {
  year <- 2041L
  v <- array(runif(nages * niters), c(nages, niters))
  vq <- readYears(workingStock(stk), "stock.n", year)
  vq[] <- v
  list(
    working = function(calls) {
      ws <- workingStock(stk)
      writeYears(ws, "stock.n", year, vq)  # the one copy, outside the loop
      t0 <- elapsed()
      for (i in seq_len(calls)) writeYears(ws, "stock.n", year, vq)
      elapsed() - t0
    },
    plain = function(calls) {
      x <- plain_of(stk)
      x$N[, 41L, ] <- v
      t0 <- elapsed()
      for (i in seq_len(calls)) x$N[, 41L, ] <- v
      elapsed() - t0
    })
}

cat("A year written (15 ages x 1,000 iterations) into a stock of 60 and of 600 years\n")
cat(sprintf("%-10s %14s %14s %8s\n", "years", "writeYears()", "x$N[, 41, ]<-",
            "ratio"))
written <- list()
for (nyears in c(60L, 600L)) {
  stk <- make_stock(nyears)
  t <- measure(write_batches(stk))
  written[[as.character(nyears)]] <- t
  cat(sprintf("%-10d %14s %14s %8.2f\n", nyears, format_time(t[["working"]]),
              format_time(t[["plain"]]), t[["working"]] / t[["plain"]]))
  rm(stk)
}
worst <- max(vapply(written, function(t) t[["working"]] / t[["plain"]], 0))
growth <- written[["600"]][["working"]] / written[["60"]][["working"]]
cat(sprintf("goal: a year written costs at most 2x the plain write: worst %.2f, %s\n",
            worst, verdict(worst, 2)))
cat(sprintf("goal: the same within 1.2 at 60 and 600 years: 600 / 60 = %.2f, %s\n\n",
            growth, verdict(max(growth, 1 / growth), 1.2)))

# --- Back to a stock ------------------------------------------------------

stk <- make_stock(60L)
slots <- c("stock.n", "harvest")
all_slots <- slotNames("MarStock")[vapply(slotNames("MarStock"),
  function(s) is(slot(stk, s), "MarQuant"), NA)]
conversion <- list(
  # as() alone: the arrays are shared, nothing is copied.
  as_alone = function(calls) {
    ws <- workingStock(stk)
    for (s in slots) writeYears(ws, s, 2041L, readYears(ws, s, 2041L))
    t0 <- elapsed()
    for (i in seq_len(calls)) out <- as(ws, "MarStock")
    elapsed() - t0
  },
  # as(), then a write of every slot that holds values, which copies each
  # once; less the same writes without the conversion, below.
  as_then_write = function(calls) {
    ws <- workingStock(stk)
    v <- lapply(stats::setNames(nm = all_slots),
                function(s) readYears(ws, s, 2041L))
    for (s in names(v)) writeYears(ws, s, 2041L, v[[s]])
    t0 <- elapsed()
    for (i in seq_len(calls)) {
      out <- as(ws, "MarStock")
      for (s in names(v)) writeYears(ws, s, 2041L, v[[s]])
    }
    elapsed() - t0
  },
  write_only = function(calls) {
    ws <- workingStock(stk)
    v <- lapply(stats::setNames(nm = all_slots),
                function(s) readYears(ws, s, 2041L))
    for (s in names(v)) writeYears(ws, s, 2041L, v[[s]])
    t0 <- elapsed()
    for (i in seq_len(calls))
      for (s in names(v)) writeYears(ws, s, 2041L, v[[s]])
    elapsed() - t0
  },
  # One copy of every value, the best plain way: each array duplicated.
  copy = function(calls) {
    x <- lapply(stats::setNames(nm = all_slots),
                function(s) unclass(slot(stk, s)))
    t0 <- elapsed()
    for (i in seq_len(calls)) y <- lapply(x, function(a) {
      a[1L] <- a[1L]
      a
    })
    elapsed() - t0
  })
t <- measure(conversion)
extra <- t[["as_then_write"]] - t[["write_only"]]
cat("The working stock back to a \"MarStock\" (60 years)\n")
cat(sprintf("  as(ws, \"MarStock\") alone:               %10s (arrays shared, no copy)\n",
            format_time(t[["as_alone"]])))
cat(sprintf("  as() and the copies of the next writes: %10s\n", format_time(extra)))
cat(sprintf("  one copy of its values (plain):         %10s\n", format_time(t[["copy"]])))
cat(sprintf("goal: at most 1.5x one copy: %.2f, %s\n\n", extra / t[["copy"]],
            verdict(extra / t[["copy"]], 1.5)))

# --- SSB of one year ------------------------------------------------------

x <- plain_of(stk)
ssb_batches <- list(
  working = function(calls) {
    ws <- workingStock(stk)
    t0 <- elapsed()
    for (i in seq_len(calls)) s <- ssb(ws, 2041L)
    elapsed() - t0
  },
  stock = function(calls) {
    t0 <- elapsed()
    for (i in seq_len(calls)) s <- ssb(stk, 2041L)
    elapsed() - t0
  },
  # The biology has one iteration: its year is a vector over ages.
  plain = function(calls) {
    t0 <- elapsed()
    for (i in seq_len(calls)) {
      y <- 41L
      s <- colSums(x$N[, y, ] * (x$W[, y, 1L] * x$mat[, y, 1L]) *
                     exp(-(x$F[, y, ] * x$hs[, y, 1L] + x$M[, y, 1L] * x$ms[, y, 1L])))
    }
    elapsed() - t0
  })
t <- measure(ssb_batches)
cat("ssb() of one year (60 years)\n")
cat(sprintf("  ssb(ws, 2041):  %10s  ratio %.2f\n", format_time(t[["working"]]),
            t[["working"]] / t[["plain"]]))
cat(sprintf("  ssb(stk, 2041): %10s  ratio %.2f\n", format_time(t[["stock"]]),
            t[["stock"]] / t[["plain"]]))
cat(sprintf("  colSums() of the year's product on plain arrays: %s\n",
            format_time(t[["plain"]])))
worst <- max(t[["working"]], t[["stock"]]) / t[["plain"]]
cat(sprintf("goal: at most 2x colSums(): worst %.2f, %s\n", worst, verdict(worst, 2)))

# --- A survey year: the observation model ---------------------------------

# The survey of an MSE's observation model: ages 2 to 8 of a stock of 20
# ages and 80 years, observed each year at 10,000 iterations and kept in its
# "MarIndexSurvey" (its index slot holds 45 MB).
survey_ages <- 2:8
stock_ages <- 20L
survey_years <- 80L
survey_iters <- 10000L
survey_year <- 2041L

make_survey <- function() {
  dn <- list(age = survey_ages, year = 2000L + seq_len(survey_years),
             unit = "unique", season = "all", area = "unique")
  shape <- MarQuant(array(0, c(length(survey_ages), survey_years, 1, 1, 1)),
                    dimnames = dn)
  index <- MarQuant(array(NA_real_, c(dim(shape), survey_iters)),
                    dimnames = c(dn, list(iter = seq_len(survey_iters))))
  MarIndexSurvey(shape, name = "survey", index = index)
}
make_numbers <- function() {
  dn <- list(age = seq_len(stock_ages), year = 2000L + seq_len(survey_years),
             unit = "unique", season = "all", area = "unique",
             iter = seq_len(survey_iters))
  n <- MarQuant(array(runif(stock_ages * survey_years * survey_iters, 1, 100),
                      c(stock_ages, survey_years, 1, 1, 1, survey_iters)),
                dimnames = dn, units = "1000")
  MarStock(n[, , , , , 1] * 0, name = "om", stock.n = n)
}

survey <- make_survey()
om <- make_numbers()
observed <- readYears(workingStock(om), "stock.n", survey_year,
                      ages = survey_ages) * 1e-3
observed_plain <- matrix(as.vector(observed), length(survey_ages))
j <- survey_year - 2000L
survey_batches <- list(
  working = function(calls) {
    wi <- workingStock(survey)
    writeYears(wi, "index", survey_year, observed)  # the one copy
    t0 <- elapsed()
    for (i in seq_len(calls)) writeYears(wi, "index", survey_year, observed)
    elapsed() - t0
  },
  plain = function(calls) {
    x <- list(I = array(NA_real_, c(length(survey_ages), survey_years,
                                    survey_iters)))
    x$I[, j, ] <- observed_plain
    t0 <- elapsed()
    for (i in seq_len(calls)) x$I[, j, ] <- observed_plain
    elapsed() - t0
  },
  # The index kept as an R value: each partial write copies the slot.
  slot = function(calls) {
    idx <- survey
    t0 <- elapsed()
    for (i in seq_len(calls)) idx@index[, as.character(survey_year)] <- observed
    elapsed() - t0
  })
read_batches <- list(
  working = function(calls) {
    ws <- workingStock(om)
    t0 <- elapsed()
    for (i in seq_len(calls))
      n <- readYears(ws, "stock.n", survey_year, ages = survey_ages)
    elapsed() - t0
  },
  plain = function(calls) {
    x <- list(N = array(unclass(om@stock.n), c(stock_ages, survey_years,
                                               survey_iters)))
    t0 <- elapsed()
    for (i in seq_len(calls)) n <- x$N[survey_ages, j, ]
    elapsed() - t0
  })
t <- measure(survey_batches)
r <- measure(read_batches)
cat(sprintf("\nA survey year: ages %d-%d of %d, %d years, %s iterations\n",
            min(survey_ages), max(survey_ages), stock_ages, survey_years,
            format(survey_iters, big.mark = ",")))
cat(sprintf("  writeYears(wi, \"index\", y, o):     %10s  ratio %.2f\n",
            format_time(t[["working"]]), t[["working"]] / t[["plain"]]))
cat(sprintf("  idx@index[, y] <- o (the S4 slot):  %10s  ratio %.2f\n",
            format_time(t[["slot"]]), t[["slot"]] / t[["plain"]]))
cat(sprintf("  x$I[, j, ] <- o (plain list):       %10s\n", format_time(t[["plain"]])))
cat(sprintf("  readYears(ws, \"stock.n\", y, ages = 2:8): %10s  ratio %.2f\n",
            format_time(r[["working"]]), r[["working"]] / r[["plain"]]))
cat(sprintf("  x$N[2:8, j, ] (plain list):              %10s\n", format_time(r[["plain"]])))
cat(sprintf("goal: a survey year written costs at most 2x the plain write: %.2f, %s\n",
            t[["working"]] / t[["plain"]], verdict(t[["working"]] / t[["plain"]], 2)))
cat(sprintf("goal: ages read cost at most 2x the plain read: %.2f, %s\n",
            r[["working"]] / r[["plain"]], verdict(r[["working"]] / r[["plain"]], 2)))
