# Small quant arrays built directly from their attributes, independent of
# the package's constructors and of the class's check, so that the native
# readers can be given shapes that the R classes refuse (no entries, names
# beyond the native range). A valid shape gives what new() gives.
quant <- function(values, dim, ages = seq_len(dim[1]), years = seq_len(dim[2])) {
  dn <- list(age = as.character(ages), year = as.character(years),
             unit = if (dim[3] == 1) "unique" else as.character(seq_len(dim[3])),
             season = if (dim[4] == 1) "all" else as.character(seq_len(dim[4])),
             area = if (dim[5] == 1) "unique" else as.character(seq_len(dim[5])))
  if (length(dim) == 6) dn$iter <- as.character(seq_len(dim[6]))
  a <- array(values, dim = dim, dimnames = dn)
  attr(a, "units") <- "NA"
  asS4(structure(a, class = structure("MarQuant", package = "MarTide")))
}

# An object of `class` holding the given slots, set without R's checks on
# the class prototype: the native readers are tested on composites whose
# slots have shapes of their own, which the R classes refuse.
unchecked_object <- function(class, slots) {
  x <- new(class)
  for (s in names(slots)) slot(x, s, check = FALSE) <- slots[[s]]
  x
}

# The dimension names as the library writes them back.
returned_dimnames <- function(x) lapply(dimnames(x), as.character)

# x with the names of dimension k replaced, bypassing the class's validity:
# the shape of an object that reaches the native library without the R
# classes' checks.
unchecked_names <- function(x, k, names) {
  dn <- dimnames(x)
  dn[[k]] <- as.character(names)
  # An attribute: dimnames<- checks the names it sets.
  attr(x, "dimnames") <- dn
  x
}
