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

# The quant slots of a catch, in the order of the fleet's lists.
catch_slot_names <- c("catch", "catch.n", "catch.wt", "catch.sel", "landings",
                      "landings.n", "landings.wt", "landings.sel", "discards",
                      "discards.n", "discards.wt", "discards.sel",
                      "catchability", "price")

# Catch j of a fleet: every slot its own array (slot_quant of
# helper-composites.R), with ages, years and values that differ from slot to
# slot and from catch to catch.
fleet_catch <- function(j) {
  slots <- lapply(seq_along(catch_slot_names), function(k) slot_quant(k + 14 * j))
  unchecked_object("MarCatch", c(stats::setNames(slots, catch_slot_names),
                                 list(range = c(min = 0, max = 9, plusgroup = 9,
                                                minyear = 1990 + j,
                                                maxyear = 1999 + j))))
}

fleet_range <- c(min = 1, max = 4, plusgroup = 4, minyear = 1991, maxyear = 1995)

fleet_of <- function(catches, range = fleet_range) {
  unchecked_object("MarFleet", list(
    effort = slot_quant(101), capacity = slot_quant(102),
    crewshare = slot_quant(103), vcost = slot_quant(104),
    fcost = slot_quant(105), range = range, catches = catches))
}

# list(flag, dims, values) as the harness describes a list element holding
# the R quant array q.
element_of <- function(q) {
  a <- q@.Data
  d <- dim(a)
  ages <- as.integer(dimnames(a)[[1]])
  years <- as.integer(dimnames(a)[[2]])
  list(flag = TRUE,
       dims = as.integer(c(range(ages), range(years), d[3:5],
                           if (length(d) == 6) d[6] else 1)),
       values = as.double(a))
}

# The quant slots of an index, in the order of the index list's lists.
index_slot_names <- c("catch", "catch.wt", "effort", "sel.pattern", "index.q",
                      "index", "index.var")

# Index j of a list: every slot its own array, the given range.
list_index <- function(j, range = c(min = 0, max = 3, plusgroup = 3,
                                    minyear = 1990 + j, maxyear = 1995 + j,
                                    start = 0.25, end = 0.5)) {
  slots <- lapply(seq_along(index_slot_names), function(k) slot_quant(k + 7 * j))
  unchecked_object("MarIndex", c(stats::setNames(slots, index_slot_names),
                                 list(range = range)))
}
