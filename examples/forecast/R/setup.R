# Checks of the forecast's input, shared by the native and the R forecast so
# that both see the same stock: the checks give the native code the shapes it
# relies on, and say how to mend the input when it does not fit.

# Slots read or written at every age, and the totals (one age).
.ageSlots <- c("stock.n", "catch.n", "m", "harvest", "catch.wt", "stock.wt",
               "mat", "harvest.spwn", "m.spwn")
.totalSlots <- c("catch", "stock")
# Slots the forecast writes: they get as many iterations as the forecast.
.outputSlots <- c("stock.n", "harvest", "catch.n", "catch", "stock")
# Slots whose values are rates or proportions and cannot be negative.
.nonNegativeSlots <- c("m", "harvest", "harvest.spwn", "m.spwn")

.niters <- function(q) {
  d <- dim(q)
  if (length(d) == 6L) d[6L] else 1L
}

.stopf <- function(...) stop(sprintf(...), call. = FALSE)

# A quant array with n iterations; one with a single iteration is repeated.
.widen <- function(q, n) {
  if (.niters(q) == n) return(q)
  new("MarQuant", array(rep(as.vector(q@.Data), n), dim = c(dim(q)[1:5], n),
                        dimnames = .widenedDimnames(q, n)),
      units = q@units)
}

# The dimension names of a quant array widened to n iterations.
.widenedDimnames <- function(q, n) {
  if (.niters(q) == n) return(dimnames(q))
  c(dimnames(q)[1:5], list(iter = as.character(seq_len(n))))
}

# Whole numbers in steps of one. strtoi() refuses what is not a whole
# number with NA, where as.numeric() would warn, which costs more to muffle
# than the whole test: the forecast's every call runs it.
.consecutive <- function(x) {
  v <- strtoi(x, 10L)
  n <- length(v)
  n > 0L && !anyNA(v) && all(v[-1L] - v[-n] == 1L)
}

# The target as a quant array of one age over the forecast years.
.asTarget <- function(target) {
  quant <- isS4(target) && is(target, "MarQuant")
  if (!quant && is.numeric(target) && is.null(dim(target))) {
    if (is.null(names(target)))
      .stopf("a numeric 'target' needs the forecast years as its names, e.g. c(`2021` = 1000, `2022` = 1200)")
    target <- MarTide::MarQuant(matrix(target, nrow = 1L),
                                dimnames = list(age = "all", year = names(target)))
    quant <- TRUE
  }
  if (!quant)
    .stopf("'target' must be a \"MarQuant\" of one age or a numeric vector named by year")
  d <- dim(target)
  if (d[1L] != 1L || any(d[3:5] != 1L))
    .stopf("'target' must have one age, unit, season and area; it has dimensions %s",
           paste(d, collapse = " x "))
  vals <- as.vector(target@.Data)
  if (any(vals < 0 | is.infinite(vals), na.rm = TRUE))
    .stopf("catch targets must be zero or positive and finite (NA is allowed)")
  # The spawning biomass and the multipliers are shaped like the target:
  # one age "all", the forecast years, no units and iterations 1 to n, as
  # MarQuant() names them, whatever the target's own names.
  years <- dimnames(target)$year
  iters <- .niters(target)
  canonical <- list(age = "all", year = years, unit = "unique", season = "all",
                    area = "unique")
  if (iters > 1L) canonical$iter <- as.character(seq_len(iters))
  if (!identical(dimnames(target), canonical) || !identical(target@units, "NA"))
    target <- MarTide::MarQuant(array(as.vector(target@.Data), unname(lengths(canonical))),
                                dimnames = canonical)
  target
}

# Whether a quant array holds a negative value: its smallest, found without
# the copy that @.Data makes or the comparison's S4 method.
.anyNegative <- function(q) {
  at <- which.min(q)
  length(at) == 1L && .subset(q, at) < 0
}

# Everything both forecasts need, checked: the stock, the target, the
# forecast years, the number of iterations and the plus group flag. The
# forecast's own call runs these checks each time (every chunk of
# iterApply() among them), so they read each slot's attributes once and
# copy no values.
.forecastSetup <- function(stock, target, maxF) {
  if (!isS4(stock) || !is(stock, "MarStock"))
    .stopf("'stock' must be a \"MarStock\", not \"%s\"", class(stock)[1L])
  if (!is.numeric(maxF) || length(maxF) != 1L || !is.finite(maxF) || maxF <= 0)
    .stopf("'maxF' must be one positive number")
  target <- .asTarget(target)

  dn <- dimnames(stock@stock.n)
  ages <- dn$age
  years <- dn$year
  if (length(ages) < 2L || !.consecutive(ages))
    .stopf("\"stock.n\" must have two or more consecutive whole ages; it has %s",
           paste(ages, collapse = ", "))
  if (!.consecutive(years))
    .stopf("\"stock.n\" must have consecutive whole years")
  range <- stock@range
  if (!identical(as.numeric(range[1:2]), as.numeric(ages[c(1L, length(ages))])))
    .stopf("the range's ages (%s to %s) differ from those of \"stock.n\" (%s to %s)",
           range[1L], range[2L], ages[1L], ages[length(ages)])
  plusgroup <- !is.na(range[3L])
  if (plusgroup && range[3L] != as.numeric(ages[length(ages)]))
    .stopf("the plus group (%s) must be the last age (%s), or NA for none",
           range[3L], ages[length(ages)])

  slots <- c(.ageSlots, .totalSlots)
  iters <- c(integer(length(slots)), .niters(target))
  names(iters) <- c(slots, "target")
  for (k in seq_along(slots)) {
    s <- slots[[k]]
    q <- slot(stock, s)
    d <- dim(q)
    dn <- dimnames(q)
    want <- if (k <= length(.ageSlots)) length(ages) else 1L
    if (d[1L] != want || (want > 1L && !identical(dn[[1L]], ages)))
      .stopf("slot \"%s\" must have %s", s,
             if (want > 1L) "the ages of \"stock.n\"" else "one age (\"all\")")
    if (!identical(dn[[2L]], years))
      .stopf("slot \"%s\" must have the years of \"stock.n\"", s)
    if (d[3L] != 1L || d[4L] != 1L || d[5L] != 1L)
      .stopf("slot \"%s\" has more than one unit, season or area; forecast one at a time", s)
    iters[[k]] <- if (length(d) == 6L) d[6L] else 1L
    if (s %in% .nonNegativeSlots && .anyNegative(q))
      .stopf("slot \"%s\" has negative values", s)
  }

  fyears <- dimnames(target)$year
  if (!.consecutive(fyears) || !all(fyears %in% years))
    .stopf("the target's years (%s) must be consecutive years of the stock",
           paste(fyears, collapse = ", "))

  niters <- max(iters)
  if (any(iters != 1L & iters != niters))
    .stopf("every slot and the target need one iteration or %d; %s", niters,
           paste(sprintf("%s has %d", names(iters)[iters != 1L & iters != niters],
                         iters[iters != 1L & iters != niters]), collapse = ", "))

  list(stock = stock, target = target, years = years, fyears = fyears,
       niters = niters, plusgroup = plusgroup, maxF = as.numeric(maxF))
}
