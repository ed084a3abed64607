# Small stocks for the forecast tests. Every value is drawn from a fixed
# seed, so a fixture is the same in every run.

quant <- function(values, ages, years, niters = 1L) {
  ages <- as.character(ages)
  dims <- c(length(ages), length(years), 1L, 1L, 1L, if (niters > 1L) niters)
  MarTide::MarQuant(array(values, dims), dimnames = list(age = ages, year = years))
}

# A stock of `ages` over `years`: numbers per iteration; natural mortality per iteration as well;
# weights, maturity and the harvest pattern with one iteration for all.
stock_fixture <- function(ages = 1:5, years = 2021:2025, niters = 3L,
                          plusgroup = TRUE, seed = 1L) {
  set.seed(seed)
  na <- length(ages)
  ny <- length(years)
  # Numbers in every year: the forecast starts from its first year's and
  # keeps the first age of the later years as their recruitment.
  n <- 1000 * exp(-0.4 * (seq_len(na) - 1)) * runif(na * ny * niters, 0.7, 1.3)
  n <- array(n, c(na, ny, niters))
  selectivity <- 1 / (1 + exp(-1.5 * (seq_len(na) - 2.5)))
  weight <- 0.1 * seq_len(na)^1.3
  q <- function(v, k = 1L) quant(v, ages, years, k)
  one <- function(v) quant(v, "all", years)
  stk <- MarTide::MarStock(q(0),
    stock.n = q(n, niters), catch.n = q(0),
    m = q(runif(na * ny * niters, 0.15, 0.3), niters),
    harvest = q(0.4 * selectivity), catch.wt = q(weight * 1.1),
    stock.wt = q(weight), mat = q(1 / (1 + exp(-2 * (seq_len(na) - 2)))),
    harvest.spwn = q(0.25), m.spwn = q(0.25),
    catch = one(0), stock = one(0))
  if (!plusgroup) stk@range[["plusgroup"]] <- NA_real_
  stk
}

# A target of one catch weight per year (niters = 1) or per year and
# iteration.
target_fixture <- function(values, years, niters = 1L) {
  quant(values, "all", years, niters)
}

# The slots of a forecast that the forecast writes, with the two quant
# arrays of their own.
forecast_parts <- function(fc) {
  c(lapply(c(stock.n = "stock.n", harvest = "harvest", catch.n = "catch.n",
             catch = "catch", stock = "stock"),
           function(s) slot(fc$stock, s)),
    list(ssb = fc$ssb, multiplier = fc$multiplier))
}

# Every value of two forecasts agrees to a relative 1e-9, NA where the other
# is NA, with the same shapes and names.
expect_same_forecast <- function(native, reference, label) {
  a <- forecast_parts(native)
  b <- forecast_parts(reference)
  for (part in names(b)) {
    what <- paste0(label, ": ", part)
    expect_identical(dimnames(a[[part]]), dimnames(b[[part]]), label = what)
    x <- as.vector(a[[part]]@.Data)
    y <- as.vector(b[[part]]@.Data)
    expect_identical(is.na(x), is.na(y), label = what)
    ok <- !is.na(y)
    worst <- max(0, abs(x[ok] - y[ok]) / abs(y[ok]), na.rm = TRUE)
    expect_true(all(abs(x[ok] - y[ok]) <= 1e-9 * abs(y[ok])),
                label = sprintf("%s (largest relative difference %g)", what, worst))
  }
  # Nothing else in the stock changes.
  other <- setdiff(slotNames(reference$stock),
                   c("stock.n", "harvest", "catch.n", "catch", "stock"))
  for (s in other)
    expect_identical(slot(native$stock, s), slot(reference$stock, s),
                     label = paste0(label, ": slot ", s))
}

# Values of a quant array as ages x years x iterations.
values3 <- function(q) {
  d <- dim(q)
  array(as.vector(q@.Data), c(d[1L], d[2L], prod(d[-(1:2)])))
}
