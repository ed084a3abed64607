# Small stocks for the working stock's tests: 3 ages and 4 years (2001 to
# 2004), numbers and harvest with `iters` iterations, the biology with one.
working_fixture <- function(iters = 1L) {
  dn <- list(age = 1:3, year = 2001:2004, unit = "unique", season = "all",
             area = "unique")
  at_age <- function(v, k = 1L, units = "NA") {
    MarQuant(array(v, c(3, 4, 1, 1, 1, k)),
             dimnames = c(dn, if (k > 1L) list(iter = seq_len(k))), units = units)
  }
  n <- seq_len(12 * iters) * 10
  MarStock(at_age(0), name = "fixture",
           stock.n = at_age(n, iters, "1000"),
           harvest = at_age(seq_len(12 * iters) / 100, iters, "f"),
           stock.wt = at_age(c(0.1, 0.3, 0.6), units = "kg"),
           mat = at_age(c(0, 0.5, 1)), m = at_age(0.2),
           harvest.spwn = at_age(0.25), m.spwn = at_age(0.5))
}

# A value for one or more years of a slot of the fixture, named as the slot
# is, holding `v`.
year_value <- function(years, v, iters = 1L, units = "1000", ages = 1:3) {
  dn <- list(age = ages, year = years, unit = "unique", season = "all",
             area = "unique")
  d <- c(length(ages), length(years), 1, 1, 1, iters)
  MarQuant(array(v, d), dimnames = c(dn, if (iters > 1L) list(iter = seq_len(iters))),
           units = units)
}

# The address of a working stock's array, read without a copy: the same
# address after a write means the write was made in place.
working_address <- function(ws, slot, dll = "MarTide") {
  .Call("TestWorkingQuant", ws, slot, "address", PACKAGE = dll)
}

# A stock of 3 ages, 4 years, 2 seasons and 3 areas: numbers (doubles) and
# harvest (logicals) with 2 iterations, maturity (integers) with one. Every
# element of each slot differs from its neighbours along every dimension.
cells_fixture <- function() {
  dn <- list(age = 1:3, year = 2001:2004, unit = "unique", season = c("s1", "s2"),
             area = c("a", "b", "c"))
  at <- function(v, type = "double", iters = 2L) {
    a <- array(v, c(3, 4, 1, 2, 3, iters))
    storage.mode(a) <- type
    MarQuant(a, dimnames = c(dn, if (iters > 1L) list(iter = seq_len(iters))))
  }
  MarStock(at(0, iters = 1L), name = "cells", stock.n = at(seq_len(144) + 0.5),
           harvest = at(seq_len(144) %% 3 == 0, "logical"),
           mat = at(seq_len(72) %% 7, "integer", 1L))
}

# A survey of ages 2 and 3 over the fixture's years, of class `class`, with
# an index of `iters` iterations holding `v`.
index_fixture <- function(class = "MarIndexSurvey", iters = 1L, v = seq_len(8 * iters)) {
  dn <- list(age = 2:3, year = 2001:2004, unit = "unique", season = "all", area = "unique")
  index <- MarQuant(array(v, c(2, 4, 1, 1, 1, iters)),
                    dimnames = c(dn, if (iters > 1L) list(iter = seq_len(iters))))
  constructor <- get(class, envir = asNamespace("MarTide"))
  constructor(index * 0, name = "survey", index = index)
}
