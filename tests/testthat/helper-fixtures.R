# Small quant arrays built directly with new(), independent of the
# package's constructors.
quant <- function(values, dim, ages = seq_len(dim[1]), years = seq_len(dim[2])) {
  dn <- list(age = as.character(ages), year = as.character(years),
             unit = if (dim[3] == 1) "unique" else as.character(seq_len(dim[3])),
             season = if (dim[4] == 1) "all" else as.character(seq_len(dim[4])),
             area = if (dim[5] == 1) "unique" else as.character(seq_len(dim[5])))
  if (length(dim) == 6) dn$iter <- as.character(seq_len(dim[6]))
  new("MarQuant", array(values, dim = dim, dimnames = dn))
}

# The dimension names as the library writes them back.
returned_dimnames <- function(x) lapply(dimnames(x), as.character)

# x with the names of dimension k replaced, bypassing the class's validity:
# the shape of an object that reaches the native library without the R
# classes' checks.
unchecked_names <- function(x, k, names) {
  dn <- dimnames(x)
  dn[[k]] <- as.character(names)
  dimnames(x) <- dn
  x
}
