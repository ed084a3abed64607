# R functions over the native entry points of the list classes: the quant
# array list and the fleet.

.checkQuantList <- function(x, arg) {
  if (!is.list(x) || isS4(x))
    stop("'", arg, "' must be a list of \"MarQuant\" objects, not ",
         paste0('"', class(x)[1L], '"'), call. = FALSE)
  for (k in seq_along(x)) .checkQuant(x[[k]], sprintf("%s[[%d]]", arg, k))
}

#' Quant array list round trip
#'
#' Reads a list of quant arrays into one native quant array list, in which
#' every element keeps its own ages, years, units, seasons, areas and
#' iterations, and writes it back as a new list of "MarQuant" objects. No
#' value is changed.
#'
#' Each array comes back as [TestMarQuant()] writes one: with the dimension
#' names "age", "year", "unit", "season", "area" (and "iter" when it has
#' several iterations), ages and years as read, and its "units" reset to the
#' class default. The names of the list are kept.
#'
#' @param x a list of "MarQuant" objects.
#' @return A list of new "MarQuant" objects, in the order of `x`.
#' @examples
#' a <- MarQuant(matrix(1:6, 3), dimnames = list(age = 1:3, year = 2000:2001))
#' b <- MarQuant(matrix(1:8, 2), dimnames = list(age = 0:1, year = 1990:1993))
#' lapply(TestMarQuant2(list(a = a, b = b)), dimnames)
#' @export
TestMarQuant2 <- function(x) {
  .checkQuantList(x, "x")
  out <- .Call(C_TestMarQuant2, x)
  names(out) <- names(x)
  out
}
