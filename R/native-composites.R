# R functions over the native round trips of the composite classes. The
# entry points give an empty object for a wrong class; these wrappers refuse
# it with a message instead.

.checkComposite <- function(x, class, arg = "object") {
  if (!identical(class(x)[1L], class))
    stop("'", arg, "' must be a \"", class, "\" object, not \"",
         class(x)[1L], "\"", call. = FALSE)
  if (!isS4(x))
    stop("'", arg, "' has class \"", class, "\" but is not an S4 object; ",
         "build it with ", class, "() or new(\"", class, "\", ...)",
         call. = FALSE)
}

#' Stock round trip
#'
#' Reads a stock into the native library, doubles the natural mortality
#' "m" of its first year (every age; first unit, season, area and
#' iteration) and returns the result as a new "MarStock". Every other value
#' of every quant slot comes back unchanged, all iterations included.
#' "range" comes back as its first five elements (first and last age, plus
#' group, first and last year) without names, and slots other than the
#' quant arrays and "range" (such as "name") take the class defaults.
#'
#' @param object a "MarStock".
#' @return A new "MarStock".
#' @examples
#' shape <- MarQuant(matrix(0.2, 3, 4),
#'                   dimnames = list(age = 1:3, year = 2001:2004))
#' stk <- MarStock(shape, m = shape)
#' TestMarStock(stk)@m[, , 1, 1, 1]
#' @export
TestMarStock <- function(object) {
  .checkComposite(object, "MarStock")
  .Call(C_TestMarStock, object)
}

#' Catch round trip
#'
#' Reads a catch into the native library, doubles "catch.n" in its first
#' year (every age; first unit, season, area and iteration) and returns the
#' result as a new "MarCatch". Every other value of the fourteen quant slots
#' comes back unchanged, all iterations included. "range" comes back as its
#' first five elements without names, and slots other than the quant arrays
#' and "range" (such as "name") take the class defaults.
#'
#' @param object a "MarCatch".
#' @return A new "MarCatch".
#' @examples
#' shape <- MarQuant(matrix(10, 3, 4),
#'                   dimnames = list(age = 1:3, year = 2001:2004))
#' TestMarCatch(MarCatch(shape, catch.n = shape))@catch.n[, , 1, 1, 1]
#' @export
TestMarCatch <- function(object) {
  .checkComposite(object, "MarCatch")
  .Call(C_TestMarCatch, object)
}

#' Population round trip
#'
#' Reads a biological population into the native library, doubles the
#' natural mortality "m" of its first year (every age; first unit, season,
#' area and iteration) and returns the result as a new "MarBiol". Every
#' other value of "n", "m", "wt", "fec" and "spwn" comes back unchanged, all
#' iterations included. "range" comes back as its first five elements
#' without names, and other slots (such as "name") take the class defaults.
#'
#' @param object a "MarBiol".
#' @return A new "MarBiol".
#' @examples
#' shape <- MarQuant(matrix(0.2, 3, 4),
#'                   dimnames = list(age = 1:3, year = 2001:2004))
#' TestMarBiol(MarBiol(shape, m = shape))@m[, , 1, 1, 1]
#' @export
TestMarBiol <- function(object) {
  .checkComposite(object, "MarBiol")
  .Call(C_TestMarBiol, object)
}
