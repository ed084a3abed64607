# R functions over the native round trips of the composite classes. The
# entry points give an empty object for a wrong class; these wrappers refuse
# it with a message instead, and put back what the native writers reset
# (see restoreMeta()).

#' Stock round trip
#'
#' Reads a stock into the native library, doubles the natural mortality
#' "m" of its first year (every age; first unit, season, area and
#' iteration) and returns the result as a new "MarStock". Every other value
#' of every quant slot comes back unchanged, all iterations included.
#' The wrapper puts back what the native writer resets: each quant slot's
#' dimension names and "units", the names of "range" and the elements after
#' its first five, "name" and "desc". Other slots take the class defaults.
#' The argument must be valid (ages and years consecutive, see
#' [MarQuant-class]); an object of a subclass is read as its part of the
#' class.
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
  object <- .checkObject(object, "MarStock", "object")
  restoreMeta(.Call(C_TestMarStock, object), object)
}

#' Catch round trip
#'
#' Reads a catch into the native library, doubles "catch.n" in its first
#' year (every age; first unit, season, area and iteration) and returns the
#' result as a new "MarCatch". Every other value of the fourteen quant slots
#' comes back unchanged, all iterations included.
#' The wrapper puts back what the native writer resets: each quant slot's
#' dimension names and "units", the names of "range" and the elements after
#' its first five, "name" and "desc". Other slots take the class defaults.
#' The argument must be valid (ages and years consecutive, see
#' [MarQuant-class]); an object of a subclass is read as its part of the
#' class.
#'
#' @param object a "MarCatch".
#' @return A new "MarCatch".
#' @examples
#' shape <- MarQuant(matrix(10, 3, 4),
#'                   dimnames = list(age = 1:3, year = 2001:2004))
#' TestMarCatch(MarCatch(shape, catch.n = shape))@catch.n[, , 1, 1, 1]
#' @export
TestMarCatch <- function(object) {
  object <- .checkObject(object, "MarCatch", "object")
  restoreMeta(.Call(C_TestMarCatch, object), object)
}

#' Population round trip
#'
#' Reads a biological population into the native library, doubles the
#' natural mortality "m" of its first year (every age; first unit, season,
#' area and iteration) and returns the result as a new "MarBiol". Every
#' other value of "n", "m", "wt", "fec" and "spwn" comes back unchanged, all
#' iterations included.
#' The wrapper puts back what the native writer resets: each quant slot's
#' dimension names and "units", the names of "range" and the elements after
#' its first five, "name" and "desc". Other slots take the class defaults.
#' The argument must be valid (ages and years consecutive, see
#' [MarQuant-class]); an object of a subclass is read as its part of the
#' class.
#'
#' @param object a "MarBiol".
#' @return A new "MarBiol".
#' @examples
#' shape <- MarQuant(matrix(0.2, 3, 4),
#'                   dimnames = list(age = 1:3, year = 2001:2004))
#' TestMarBiol(MarBiol(shape, m = shape))@m[, , 1, 1, 1]
#' @export
TestMarBiol <- function(object) {
  object <- .checkObject(object, "MarBiol", "object")
  restoreMeta(.Call(C_TestMarBiol, object), object)
}
