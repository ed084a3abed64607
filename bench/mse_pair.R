# A modeller's management-strategy evaluation written twice, and timed
# against itself: 20 ages, 50 historical and 30 projection years, Ricker
# recruitment with AR(1) deviations, a survey of ages 2 to 8 observed each
# year, an empirical harvest rule in R that sets each projection year's TAC
# from the survey's trend, and Newton's method for the F that takes it.
#
#   make bench    (or: R_LIBS=<library holding MarTide> Rscript bench/mse_pair.R)
#
# A, on MarTide as its README recommends: a "MarStock" and a
#   "MarIndexSurvey" made working (workingStock()), the slots the loop
#   writes widened in place (expandIters(ws, n, slots =)), the rule reading
#   the survey with readYears() and one native step a year writing the
#   stock and the survey index through mar::WorkingQuant
#   (bench/mse_pair_mar.cpp).
# B, the plain twin: the same arrays in an R list, the same rule, and a
#   plain .Call step on REAL() pointers (bench/mse_pair_plain.cpp).
# Both steps run the per-iteration code of bench/mse_pair_model.h, so the
# numbers agree exactly; both runs take the same draws.
#
# It prints, at 1,000 and 10,000 iterations, the whole run A / B and the
# set-up A / B (time, and the peak of R's heap over what it held before),
# each beside its goal, and the set-up that widens every slot, for
# comparison. A time is the median over repetitions that alternate, each
# after gc(). It asserts nothing.

suppressPackageStartupMessages(library(MarTide))

here <- tryCatch(dirname(normalizePath(sys.frame(1)$ofile)), error = function(e) "bench")

# Both steps, built with R's own settings against MarTide's headers and
# library, in a temporary folder.
steps <- local({
  dir <- file.path(tempdir(), "mse_pair")
  dir.create(dir, showWarnings = FALSE)
  for (f in c("mse_pair_model.h", "mse_pair_mar.cpp", "mse_pair_plain.cpp"))
    file.copy(file.path(here, f), file.path(dir, f), overwrite = TRUE)
  utils::capture.output(flags <- LdFlags())
  old <- Sys.getenv(c("PKG_CPPFLAGS", "PKG_LIBS"), unset = NA)
  on.exit(for (v in names(old))
    if (is.na(old[[v]])) Sys.unsetenv(v) else do.call(Sys.setenv, as.list(old[v])))
  Sys.setenv(PKG_CPPFLAGS = paste0("-I", shQuote(system.file("include", package = "MarTide")),
                                   " -I", shQuote(dir)),
             PKG_LIBS = flags)
  lib <- file.path(dir, "mse_pair.so")
  out <- system2(file.path(R.home("bin"), "R"),
                 c("CMD", "SHLIB", "-o", shQuote(lib),
                   shQuote(file.path(dir, c("mse_pair_mar.cpp", "mse_pair_plain.cpp")))),
                 stdout = TRUE, stderr = TRUE)
  if (!file.exists(lib)) stop("could not build the steps:\n", paste(out, collapse = "\n"))
  dyn.load(lib)
  list(mar = getNativeSymbolInfo("pair_mar_step", "mse_pair"),
       plain = getNativeSymbolInfo("pair_plain_step", "mse_pair"))
})

# ---------------------------------------------------------------------------
# The model's inputs, shared by both versions.
model <- function(ni, seed) {
  set.seed(seed)
  ages <- 1:20
  years <- 1976:2055
  nh <- 50L
  na <- length(ages)
  ny <- length(years)
  M <- rep(0.2, na)
  sel <- 1 / (1 + exp(-1.2 * (ages - 4)))
  wt <- 8 * (1 - exp(-0.25 * ages))^3
  mat <- 1 / (1 + exp(-1.5 * (ages - 5)))
  per_recruit <- exp(-cumsum(c(0, M[-na])))
  per_recruit[na] <- per_recruit[na] / (1 - exp(-M[na]))
  spr0 <- sum(per_recruit * wt * mat)
  # Ricker R = ra S exp(-rb S): unfished recruits r0 at S0 = r0 spr0 when
  # ra spr0 = 8.
  r0 <- 1e6
  ra <- 8 / spr0
  rb <- log(8) / (r0 * spr0)
  survey <- 2:8
  # Recruitment deviations, AR(1) in log over the years of each iteration.
  rho <- 0.6
  sigma <- 0.5
  eps <- matrix(stats::rnorm(ny * ni, 0, sigma), ny, ni)
  for (j in 2:ny) eps[j, ] <- rho * eps[j - 1L, ] + sqrt(1 - rho^2) * eps[j, ]
  list(ages = ages, years = years, nh = nh, ni = ni, M = M, sel = sel, wt = wt, mat = mat,
       n1 = r0 * per_recruit, ra = ra, rb = rb, survey = survey,
       q = 1e-4 / (1 + exp(-2 * (survey - 2))), fmax = 2,
       fhist = 0.1 + 0.5 * sin(pi * seq(0, 1, length.out = nh) * 0.8),
       rdev = exp(eps - sigma^2 / 2),
       sdev = array(exp(stats::rnorm(length(survey) * ny * ni, -0.045, 0.3)),
                    c(length(survey), ny, ni)))
}

# The empirical harvest rule, the same R code in both versions: the trend
# of the survey's log biomass over the last `index`'s years (survey ages x
# years x iterations) moves last year's TAC by at most 20 %.
harvest_rule <- function(index, tac, d) {
  ns <- length(d$survey)
  nyrs <- length(index) %/% (ns * d$ni)
  biomass <- colSums(matrix(index * d$wt[d$survey], ns))
  t <- seq_len(nyrs) - (nyrs + 1) / 2
  slope <- colSums(matrix(log(biomass), nyrs) * t) / sum(t^2)
  tac * pmin(1.2, pmax(0.8, 1 + slope))
}
trend_years <- 5L

# ---------------------------------------------------------------------------
# A: MarTide, as its README recommends.
setup_mar <- function(d) {
  na <- length(d$ages)
  ny <- length(d$years)
  dn <- list(age = d$ages, year = d$years)
  at_age <- function(v, units = "NA") MarQuant(matrix(v, na, ny), dimnames = dn, units = units)
  n <- matrix(NA_real_, na, ny)
  n[, 1L] <- d$n1
  wt <- at_age(d$wt, "kg")
  stk <- MarStock(at_age(NA_real_), name = "pair", stock.n = at_age(n, "1"),
                  m = at_age(d$M), mat = at_age(d$mat), stock.wt = wt, catch.wt = wt,
                  harvest.spwn = at_age(0), m.spwn = at_age(0),
                  catch = MarQuant(matrix(NA_real_, 1L, ny),
                                   dimnames = list(age = "all", year = d$years), units = "kg"))
  survey <- MarIndexSurvey(MarQuant(matrix(NA_real_, length(d$survey), ny),
                                    dimnames = list(age = d$survey, year = d$years)),
                           name = "survey")
  # The slots the loop writes get every iteration, widened in the working
  # forms so that nothing is copied again; the rest keep one iteration,
  # which serves them all.
  ws <- workingStock(stk)
  expandIters(ws, d$ni, slots = c("stock.n", "harvest", "catch.n", "catch"))
  wi <- workingStock(survey)
  expandIters(wi, d$ni, slots = "index")
  list(ws = ws, wi = wi)
}

run_mar <- function(d) {
  s <- setup_mar(d)
  ws <- s$ws
  wi <- s$wi
  ny <- length(d$years)
  pars <- c(d$ra, d$rb, d$fmax, d$sel, d$q)
  ssb <- matrix(NA_real_, ny, d$ni)
  tac <- NULL
  for (j in seq_len(ny)) {
    y <- d$years[[j]]
    fm <- if (j <= d$nh) d$fhist[[j]] else NA_real_
    if (j > d$nh) {
      if (is.null(tac)) tac <- readYears(ws, "catch", y - 1L)@.Data
      tac <- harvest_rule(readYears(wi, "index", y - rev(seq_len(trend_years)))@.Data, tac, d)
    }
    ssb[j, ] <- .Call(steps$mar, ws, wi, y, fm, tac, d$sdev[, j, ],
                      if (j < ny) d$rdev[j + 1L, ], pars)
  }
  list(stock = releaseStock(ws), survey = releaseStock(wi), ssb = ssb)
}

# B: plain arrays in a list, each referenced once so that the step writes
# it where it lies.
setup_plain <- function(d) {
  na <- length(d$ages)
  ny <- length(d$years)
  ns <- length(d$survey)
  x <- list(N = array(NA_real_, c(na, ny, d$ni)), F = array(NA_real_, c(na, ny, d$ni)),
            C = array(NA_real_, c(na, ny, d$ni)), I = array(NA_real_, c(ns, ny, d$ni)),
            catch = matrix(NA_real_, ny, d$ni), ssb = matrix(NA_real_, ny, d$ni))
  x$N[, 1L, ] <- d$n1
  x
}

run_plain <- function(d) {
  x <- setup_plain(d)
  ny <- length(d$years)
  pars <- c(d$ra, d$rb, match(range(d$survey), d$ages), d$fmax, d$M, d$wt, d$mat, d$sel, d$q)
  tac <- NULL
  for (j in seq_len(ny)) {
    fm <- if (j <= d$nh) d$fhist[[j]] else NA_real_
    if (j > d$nh) {
      if (is.null(tac)) tac <- x$catch[j - 1L, ]
      tac <- harvest_rule(x$I[, j - rev(seq_len(trend_years)), ], tac, d)
    }
    .Call(steps$plain, x, j, fm, tac, d$sdev[, j, ], if (j < ny) d$rdev[j + 1L, ], pars)
  }
  x
}

# The set-up that widens every slot of the stock and index, then makes the
# working forms, whose first writes copy each written slot again (the
# widened objects still hold them).
setup_whole <- function(d) {
  s <- setup_mar(transform_one(d))
  ws <- workingStock(expandIters(as(s$ws, "MarStock"), d$ni))
  wi <- workingStock(expandIters(as(s$wi, "MarIndexSurvey"), d$ni))
  for (slot in c("stock.n", "harvest", "catch.n", "catch"))
    writeYears(ws, slot, d$years[[1L]], readYears(ws, slot, d$years[[1L]]))
  writeYears(wi, "index", d$years[[1L]], readYears(wi, "index", d$years[[1L]]))
  list(ws = ws, wi = wi)
}
transform_one <- function(d) { d$ni <- 1L; d }

# ---------------------------------------------------------------------------
largest_difference <- function(a, b) {
  got <- list(N = a$stock@stock.n, F = a$stock@harvest, C = a$stock@catch.n,
              catch = a$stock@catch, I = a$survey@index, ssb = a$ssb)
  want <- list(N = b$N, F = b$F, C = b$C, catch = b$catch, I = b$I, ssb = b$ssb)
  max(vapply(names(got), function(k) {
    x <- as.vector(if (isS4(got[[k]])) got[[k]]@.Data else got[[k]])
    y <- as.vector(want[[k]])
    if (length(x) != length(y) || !identical(is.na(x), is.na(y))) return(Inf)
    ok <- !is.na(y) & y != 0
    if (!any(ok)) return(0)
    max(abs(x[ok] - y[ok]) / abs(y[ok]))
  }, 0))
}

seconds <- function(f) {
  gc()
  start <- Sys.time()
  f()
  as.numeric(Sys.time() - start, units = "secs")
}

# Peak megabytes of R's heap while f runs, over what R held before, with
# f's result kept until the end.
peak_mb <- function(f) {
  gc(reset = TRUE)
  before <- sum(gc()[, 2L])
  out <- f()
  peak <- sum(gc()[, 6L])
  rm(out)
  peak - before
}

# Medians over reps alternating repetitions of the functions fns, and the
# range of the ratio of the first to the second over the repetitions.
measure <- function(fns, reps) {
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps)) for (k in seq_along(fns)) times[r, k] <- seconds(fns[[k]])
  list(median = apply(times, 2L, stats::median), ratios = range(times[, 1L] / times[, 2L]))
}

fmt <- function(s) if (s < 1) sprintf("%.1f ms", s * 1e3) else sprintf("%.2f s", s)
verdict <- function(ok) if (ok) "met" else "NOT met"

cat(sprintf("MarTide %s, %s, %d cores, load %s\n", packageVersion("MarTide"),
            R.version.string, parallel::detectCores(),
            paste(tryCatch(scan("/proc/loadavg", what = "", n = 3, quiet = TRUE),
                           error = function(e) "?"), collapse = " ")))
cat("20 ages, 50 historical and 30 projection years, a survey of ages 2 to 8.\n")

d <- model(50L, 1L)
cat(sprintf("A and B agree: largest relative difference %.1e (%s)\n\n",
            largest_difference(run_mar(d), run_plain(d)),
            verdict(largest_difference(run_mar(d), run_plain(d)) == 0)))

cat("1. The whole run, A (MarTide) / B (plain), goal: at most 1.2\n")
row <- "%8s %5s %10s %10s  %-14s %s\n"
cat(sprintf(row, "iter", "reps", "A", "B", "A/B", "range over reps"))
for (ni in c(1000L, 10000L)) {
  d <- model(ni, 20240605L)
  reps <- if (ni >= 10000L) 5L else 15L
  t <- measure(list(A = function() run_mar(d), B = function() run_plain(d)), reps)
  ratio <- t$median[["A"]] / t$median[["B"]]
  cat(sprintf(row, formatC(ni, format = "d", big.mark = ","), reps, fmt(t$median[["A"]]),
              fmt(t$median[["B"]]), sprintf("%.2f %s", ratio, verdict(ratio <= 1.2)),
              sprintf("%.2f to %.2f", t$ratios[1L], t$ratios[2L])))
}

cat("\n2. The set-up, A / B: A's stock and survey made, made working and their\n",
    "   written slots given every iteration (expandIters(ws, n, slots =)), against\n",
    "   B's array() of the same slots; \"widening\" is A's part after the stock and\n",
    "   survey are made (goal: at most 1.2, in time and in memory); \"all slots\" is\n",
    "   the set-up that widens every slot of the stock and survey, for comparison\n",
    sep = "")
row <- "%8s %9s %9s %-11s %9s %-11s %8s %8s %-11s %10s %6s\n"
cat(sprintf(row, "iter", "A", "B", "A/B", "widening", "/ B", "A MB", "B MB", "A/B memory",
            "all slots", "/ B"))
setup_made <- function(d) {
  s <- setup_mar(transform_one(d))
  list(stock = as(s$ws, "MarStock"), survey = as(s$wi, "MarIndexSurvey"))
}
widen_mar <- function(made, d) {
  ws <- workingStock(made$stock)
  expandIters(ws, d$ni, slots = c("stock.n", "harvest", "catch.n", "catch"))
  wi <- workingStock(made$survey)
  expandIters(wi, d$ni, slots = "index")
  list(ws = ws, wi = wi)
}
for (ni in c(1000L, 10000L)) {
  d <- model(ni, 20240606L)
  made <- setup_made(d)
  reps <- if (ni >= 10000L) 7L else 21L
  t <- measure(list(A = function() setup_mar(d), B = function() setup_plain(d),
                    widen = function() widen_mar(made, d)), reps)
  whole <- measure(list(whole = function() setup_whole(d), B = function() setup_plain(d)),
                   if (ni >= 10000L) 3L else 7L)
  mem <- c(A = peak_mb(function() setup_mar(d)), B = peak_mb(function() setup_plain(d)))
  rt <- t$median[["A"]] / t$median[["B"]]
  rw <- t$median[["widen"]] / t$median[["B"]]
  rm <- mem[["A"]] / mem[["B"]]
  cat(sprintf(row, formatC(ni, format = "d", big.mark = ","), fmt(t$median[["A"]]),
              fmt(t$median[["B"]]), sprintf("%.2f %s", rt, verdict(rt <= 1.2)),
              fmt(t$median[["widen"]]), sprintf("%.2f %s", rw, verdict(rw <= 1.2)),
              sprintf("%.1f", mem[["A"]]), sprintf("%.1f", mem[["B"]]),
              sprintf("%.2f %s", rm, verdict(rm <= 1.2)), fmt(whole$median[["whole"]]),
              sprintf("%.1f", whole$median[["whole"]] / whole$median[["B"]])))
}
