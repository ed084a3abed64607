# Small quant arrays for the refusals of R-side operations.

# One age, one year, and one value per unit named `units`.
by_unit <- function(values, units) {
  MarQuant(array(values, c(1, 1, length(units))),
           dimnames = list(age = 1, year = 2001, unit = units))
}

# One age, one year, and one value per iteration named `iters`.
one_cell_iters <- function(values, iters) {
  MarQuant(array(values, c(1, 1, 1, 1, 1, length(iters))),
           dimnames = list(age = 1, year = 2001, iter = iters))
}

# Ages 1-2 and years 2001-2002, values 1 to 4, in `units`.
two_by_two <- function(units = "NA") {
  MarQuant(matrix(1:4, 2), dimnames = list(age = 1:2, year = 2001:2002),
           units = units)
}

# A data frame of one age and the given years, one row per year.
years_frame <- function(years) {
  data.frame(age = 1L, year = years, data = seq_along(years))
}

# The condition `expr` raises, or NULL.
condition_of <- function(expr) tryCatch({ expr; NULL }, error = function(e) e)
