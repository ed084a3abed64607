# Fixtures for the list classes: quant arrays of any number of dimensions,
# and the arrays as the library writes them back.

# An S4 "MarQuant" around any data, bypassing the class's validity, so that
# arrays of fewer than five dimensions, or none, can be given to the readers.
s4_array <- function(data) {
  asS4(structure(data, class = structure("MarQuant", package = "MarTide")))
}

# The array a quant array reader keeps, as it comes back from the library:
# five dimensions (six with several iterations) named "age", "year", "unit",
# "season", "area" ("iter"), the ages and years from `ages` and `years`.
returned_array <- function(values, dim, ages, years) {
  dim <- c(dim, rep(1, 5 - min(length(dim), 5)))
  if (length(dim) == 6 && dim[6] == 1) dim <- dim[1:5]
  count <- function(n, single) if (n == 1) single else as.character(seq_len(n))
  dn <- list(age = as.character(ages), year = as.character(years),
             unit = count(dim[3], "unique"), season = count(dim[4], "all"),
             area = count(dim[5], "unique"))
  if (length(dim) == 6) dn$iter <- as.character(seq_len(dim[6]))
  array(as.double(values), dim = as.integer(dim), dimnames = dn)
}

# The data part of a returned "MarQuant", as a plain array.
data_of <- function(x) {
  a <- x@.Data
  attributes(a) <- attributes(a)[c("dim", "dimnames")]
  a
}
