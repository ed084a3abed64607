# The forecast in plain R, vectorised over ages and iterations: the reference
# that the native forecast is tested against, and the peer it is timed
# against. It follows the same algorithm step for step.

# Newton stops when the catch weight is this close to the target, relative
# to it, or after this many steps.
.tolerance <- 1e-10
.maxSteps <- 100L

# Values of one year as ages x iterations; a slot with one iteration gives
# a vector, which R recycles over the iterations.
.yearValues <- function(a, j) a[, j, ]

# Slot values as an array of ages x years x iterations.
.values <- function(q) {
  a <- q@.Data
  d <- dim(a)
  dim(a) <- c(d[1L], d[2L], prod(d[-(1:2)]))
  a
}

# Catch weight and its derivative in the multiplier x, per iteration, for
# ages x iterations matrices of numbers times catch weights (bw), harvest
# pattern (h) and natural mortality (m).
.catchWeight <- function(x, bw, h, m) {
  f <- h * rep(x, each = nrow(h))
  z <- f + m
  s <- -expm1(-z)          # 1 - exp(-z), exact for small z
  ratio <- f / z
  slope <- h * (m / z^2 * s + ratio * (1 - s))
  # No mortality at all: nothing is caught, and the catch grows like h x.
  none <- which(z == 0)
  ratio[none] <- 0
  slope[none] <- h[none]
  list(w = colSums(bw * ratio * s), dw = colSums(bw * slope))
}

# The multiplier of the harvest pattern h whose catch weight is the target,
# per iteration: Newton steps kept inside the bracket [lo, hi], started from
# the previous year's multipliers where they lie inside (0, cap). A step
# that leaves the bracket goes to the cap the first time it overshoots
# towards it, to see whether the target is in reach, and bisects otherwise.
.solveMultiplier <- function(bw, h, m, target, cap, start) {
  niters <- length(target)
  x <- rep(NA_real_, niters)
  x[which(target == 0)] <- 0
  todo <- which(target > 0 & !is.na(cap))
  warm <- !is.na(start) & start > 0 & start < cap
  xs <- ifelse(warm, start, pmin(1, cap / 2))
  lo <- rep(0, niters)
  hi <- cap
  tried <- rep(FALSE, niters)
  for (step in seq_len(.maxSteps)) {
    if (length(todo) == 0L) break
    cw <- .catchWeight(xs[todo], bw[, todo, drop = FALSE],
                       h[, todo, drop = FALSE], m[, todo, drop = FALSE])
    xt <- xs[todo]
    r <- cw$w - target[todo]
    bad <- is.na(r)        # NA among the inputs
    r[bad] <- 0
    above <- !bad & r > 0
    below <- !bad & r <= 0
    hi[todo[above]] <- xt[above]
    lo[todo[below]] <- xt[below]
    # Converged, or out of reach at the cap.
    done <- bad | abs(r) <= .tolerance * target[todo] | (below & xt == cap[todo])
    l <- lo[todo]
    u <- hi[todo]
    nxt <- xt - r / cw$dw
    outside <- is.na(nxt) | !(nxt > l & nxt < u)
    to_cap <- outside & !is.na(nxt) & nxt >= u & u == cap[todo] & !tried[todo]
    nxt[outside] <- ((l + u) / 2)[outside]
    nxt[to_cap] <- cap[todo][to_cap]
    tried[todo[to_cap]] <- TRUE
    done <- done | u - l <= 4 * .Machine$double.eps * u
    x[todo[done]] <- ifelse(bad[done], NA_real_, xt[done])
    xs[todo[!done]] <- nxt[!done]
    todo <- todo[!done]
  }
  x[todo] <- xs[todo]
  x
}

#' @rdname forecast
#' @export
forecastR <- function(stock, target, maxF = 5) {
  s <- .forecastSetup(stock, target, maxF)
  stk <- s$stock
  # The written slots hold every iteration.
  for (name in .outputSlots) slot(stk, name) <- .widen(slot(stk, name), s$niters)
  n <- .values(stk@stock.n)
  harvest <- .values(stk@harvest)
  catch.n <- .values(stk@catch.n)
  catch <- .values(stk@catch)
  total <- .values(stk@stock)
  get <- function(slotname) .values(slot(stk, slotname))
  m <- get("m"); cw <- get("catch.wt"); sw <- get("stock.wt")
  mat <- get("mat"); hs <- get("harvest.spwn"); ms <- get("m.spwn")
  target <- .values(s$target)

  nages <- dim(n)[1L]
  niters <- s$niters
  full <- function(v) if (is.matrix(v)) v else matrix(v, nages, niters)
  cols <- match(s$fyears, s$years)
  nyears <- length(s$years)
  pattern <- full(.yearValues(harvest, cols[1L]))
  # The largest fishing mortality at any age is maxF.
  cap <- s$maxF / apply(pattern, 2L, max)
  cap[!is.finite(cap)] <- ifelse(is.na(cap[!is.finite(cap)]), NA_real_, 0)
  mult <- matrix(NA_real_, length(cols), niters)
  ssb <- matrix(NA_real_, length(cols), niters)

  for (k in seq_along(cols)) {
    j <- cols[k]
    nj <- full(.yearValues(n, j))
    mj <- full(.yearValues(m, j))
    tj <- rep_len(target[1L, k, ], niters)
    start <- if (k > 1L) mult[k - 1L, ] else rep(NA_real_, niters)
    x <- .solveMultiplier(nj * full(.yearValues(cw, j)), pattern, mj, tj, cap, start)
    mult[k, ] <- x
    f <- pattern * rep(x, each = nages)
    z <- f + mj
    s1 <- -expm1(-z)
    ratio <- f / z
    ratio[which(z == 0)] <- 0
    cn <- nj * ratio * s1
    harvest[, j, ] <- f
    catch.n[, j, ] <- cn
    catch[1L, j, ] <- colSums(cn * full(.yearValues(cw, j)))
    total[1L, j, ] <- colSums(nj * full(.yearValues(sw, j)))
    ssb[k, ] <- colSums(nj * full(.yearValues(sw, j)) * full(.yearValues(mat, j)) *
                        exp(-(full(.yearValues(hs, j)) * f +
                              full(.yearValues(ms, j)) * mj)))
    if (j < nyears) {
      survivors <- nj * exp(-z)
      # The first age of the next year is its recruitment, as given.
      n[-1L, j + 1L, ] <- survivors[-nages, , drop = FALSE]
      if (s$plusgroup)
        n[nages, j + 1L, ] <- n[nages, j + 1L, ] + survivors[nages, ]
      total[1L, j + 1L, ] <- colSums(full(n[, j + 1L, ]) * full(.yearValues(sw, j + 1L)))
    }
  }

  put <- function(q, a) { q@.Data[] <- a; q }
  stk@stock.n <- put(stk@stock.n, n)
  stk@harvest <- put(stk@harvest, harvest)
  stk@catch.n <- put(stk@catch.n, catch.n)
  stk@catch <- put(stk@catch, catch)
  stk@stock <- put(stk@stock, total)
  list(stock = stk, ssb = .byYear(ssb, s$fyears), multiplier = .byYear(mult, s$fyears))
}

# A quant array of one age from a years x iterations matrix.
.byYear <- function(v, years) {
  niters <- ncol(v)
  dims <- c(1L, length(years), 1L, 1L, 1L, if (niters > 1L) niters)
  MarTide::MarQuant(array(v, dim = dims), dimnames = list(age = "all", year = years))
}
