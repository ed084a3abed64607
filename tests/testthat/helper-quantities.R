# Fixtures and references for the call forms of the quantities.

# A quant array of ages `ages`, years 2001 on, `cells` units, seasons and
# areas and `iters` iterations, holding `values` (recycled).
cell_quant <- function(values, ages = 1:3, years = 2001:2003, cells = c(1, 1, 1),
                       iters = 1L, units = "NA") {
  d <- c(length(ages), length(years), cells, iters)
  dn <- list(age = ages, year = years,
             unit = if (cells[1] > 1) paste0("u", seq_len(cells[1])) else "unique",
             season = if (cells[2] > 1) seq_len(cells[2]) else "all",
             area = if (cells[3] > 1) paste0("a", seq_len(cells[3])) else "unique")
  if (iters > 1L) dn$iter <- seq_len(iters)
  MarQuant(array(values, d), dimnames = dn, units = units)
}

# A stock whose every value differs from the others, so that a value read
# from the wrong age, year, cell or iteration changes a result. `wide`
# names the slots with `iters` iterations (the others have one); `ages`
# gives slots other ages than the numbers'.
distinct_stock <- function(cells = c(1, 1, 1), iters = 1L,
                           wide = c("stock.n", "harvest"), ages = list(),
                           fractions = c(0.25, 0.5), years = 2001:2003) {
  make <- function(slot, scale, units = "NA") {
    a <- if (is.null(ages[[slot]])) 1:3 else ages[[slot]]
    k <- if (slot %in% wide) iters else 1L
    n <- length(a) * length(years) * prod(cells) * k
    cell_quant(scale * (1 + seq_len(n) / (n + 1)), ages = a, years = years,
               cells = cells, iters = k, units = units)
  }
  stk <- MarStock(make("stock.n", 100, "1000"), stock.n = make("stock.n", 100, "1000"),
                  stock.wt = make("stock.wt", 0.5, "kg"), mat = make("mat", 0.4),
                  harvest = make("harvest", 0.3, "f"), m = make("m", 0.2),
                  harvest.spwn = make("harvest.spwn", 0) + fractions[1],
                  m.spwn = make("m.spwn", 0) + fractions[2],
                  catch = make("catch", 10, "t")[1, ])
  dimnames(stk@catch)[[1L]] <- "all"
  stk@range[c("fbar.min", "fbar.max")] <- c(2, 3)
  stk
}

# The mortality before spawning as the arithmetic of whole arrays has it:
# none where the fraction is 0, whatever the mortality.
arithmetic_before_spawning <- function(mortality, fraction) {
  x <- mortality * fraction
  zero <- unclass(fraction) == 0
  zero <- as.vector(zero & !is.na(zero))
  u <- unclass(x)
  u[rep_len(zero, length(u))] <- 0
  MarTide:::.quantResult(asS4(u), x@units)
}

# The quantities of a stock by the arithmetic of whole quant arrays and
# sumOver()/meanOver(), on each slot's ages and years of the numbers: the
# reference every call form matches.
arithmetic_quantity <- function(stk, what) {
  n <- stk@stock.n
  fit <- function(q) q[dimnames(n)$age, dimnames(n)$year]
  switch(what,
    ssb = , tsb = {
      biomass <- n * fit(stk@stock.wt)
      at_age <- if (what == "tsb") biomass else {
        z <- arithmetic_before_spawning(fit(stk@harvest), fit(stk@harvest.spwn)) +
          arithmetic_before_spawning(fit(stk@m), fit(stk@m.spwn))
        biomass * (exp(0 - z) * fit(stk@mat))
      }
      out <- sumOver(at_age, "age")
      out@units <- biomass@units
      out
    },
    fbar = meanOver(stk@harvest[MarTide:::.fbarAges(stk), ], "age"),
    recruitment = n[1L, ],
    catch = stk@catch)
}

# The years and iterations `years` and `iters` (names; NULL for all) of a
# quant array, as `[` takes them; an array of one iteration serves all.
select_cells <- function(q, years = NULL, iters = NULL) {
  if (!is.null(years)) q <- q[, as.character(years)]
  if (!is.null(iters) && length(dim(q)) == 6L) q <- q[, , , , , as.character(iters)]
  q
}
