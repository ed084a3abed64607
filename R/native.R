# R functions over the native entry points. The entry points stay silent on
# bad input; these wrappers say what is wrong.

.checkQuant <- function(x, arg) {
  if (!identical(class(x)[1L], "MarQuant"))
    stop("'", arg, "' must be a \"MarQuant\" object, not ",
         paste0('"', class(x)[1L], '"'), call. = FALSE)
  if (!isS4(x))
    stop("'", arg, "' has class \"MarQuant\" but is not an S4 object; ",
         "build it with MarQuant() or new(\"MarQuant\", ...)", call. = FALSE)
}

#' Quant array round trip
#'
#' Reads a quant array into the native library, doubles the values of its
#' first year (first unit, season and area, first iteration, every age) and
#' returns the result as a new "MarQuant". It exercises both directions of
#' the native conversion; every other value comes back unchanged.
#'
#' @param object a "MarQuant".
#' @return A new "MarQuant" with the dimensions and names of `object`.
#' @examples
#' q <- MarQuant(matrix(1, 3, 2), dimnames = list(age = 1:3, year = 2000:2001))
#' TestMarQuant(q)[, "2000", 1, 1, 1]
#' @export
TestMarQuant <- function(object) {
  .checkQuant(object, "object")
  .Call(C_TestMarQuant, object)
}

#' Catch weight by metier
#'
#' Computes `first * second / third` element by element, matching the
#' elements by age, year, unit, season and area rather than by position, for
#' every iteration of `first`. A partner with one iteration serves every
#' iteration. Elements of `first` that have no partner in `second` or
#' `third` are NA.
#'
#' @param first,second,third "MarQuant" objects; the result is shaped like
#'   `first`.
#' @return A new "MarQuant".
#' @examples
#' dn <- list(age = 1:2, year = 2000)
#' catchesWtByMetier(MarQuant(matrix(c(2, 3)), dn),
#'                   MarQuant(matrix(c(10, 10)), dn),
#'                   MarQuant(matrix(c(4, 5)), dn))
#' @export
catchesWtByMetier <- function(first, second, third) {
  .checkQuant(first, "first")
  .checkQuant(second, "second")
  .checkQuant(third, "third")
  .Call(C_catchesWtByMetier, first, second, third)
}
