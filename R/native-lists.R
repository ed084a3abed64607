# R functions over the native entry points of the list classes: the quant
# array list and the fleet.

.checkQuantList <- function(x, arg) {
  if (!is.list(x) || isS4(x))
    .marStop("'", arg, "' must be a list of \"MarQuant\" objects, not ",
         paste0('"', class(x)[1L], '"'), kind = "input")
  for (k in seq_along(x)) x[[k]] <- .checkQuant(x[[k]], sprintf("%s[[%d]]", arg, k))
  x
}

#' Quant array list round trip
#'
#' Reads a list of quant arrays into one native quant array list, in which
#' every element keeps its own ages, years, units, seasons, areas and
#' iterations, and writes it back as a new list of "MarQuant" objects. No
#' value is changed.
#'
#' Each array comes back as [TestMarQuant()] returns one: with its own
#' dimension names and "units" put back on what the native side writes. The
#' names of the list are kept. Elements may be subclasses of "MarQuant";
#' they are passed, and come back, as their "MarQuant" part.
#'
#' @param x a list of "MarQuant" objects.
#' @return A list of new "MarQuant" objects, in the order of `x`.
#' @examples
#' a <- MarQuant(matrix(1:6, 3), dimnames = list(age = 1:3, year = 2000:2001))
#' b <- MarQuant(matrix(1:8, 2), dimnames = list(age = 0:1, year = 1990:1993))
#' lapply(TestMarQuant2(list(a = a, b = b)), dimnames)
#' @export
TestMarQuant2 <- function(x) {
  x <- .checkQuantList(x, "x")
  # An element without storage comes back as NULL, which keeps its NULL.
  restoreMeta(.Call(C_TestMarQuant2, x), x)
}

#' Fleet round trip
#'
#' Reads a fleet and all its catches into the native library and writes them
#' back as a new "MarFleet". No value is changed: "effort", "capacity",
#' "crewshare", "vcost" and "fcost", and the fourteen quant arrays of every
#' catch, come back as read, each catch with its own ages and years and all
#' its iterations.
#'
#' The native writer keeps the fleet's "range" as its first five elements
#' without names, writes the catches as an unnamed list in their order and
#' leaves each catch's "range", "name" and "desc" at the class defaults of
#' "MarCatch"; this wrapper puts back what the fleet and its catches had
#' (see [restoreMeta()]): every quant array's dimension names and "units",
#' the fleet's range, the names of the catches list and each catch's range,
#' name and description. Integer and logical values come back as doubles. A
#' fleet without catches comes back with its range, name and description
#' and no catches, its quant slots at the class defaults.
#'
#' @param object a "MarFleet".
#' @return A new "MarFleet".
#' @examples
#' shape <- MarQuant(matrix(1, 3, 4),
#'                   dimnames = list(age = 1:3, year = 2001:2004))
#' other <- MarQuant(matrix(2, 2, 2),
#'                   dimnames = list(age = 0:1, year = 2003:2004))
#' fleet <- MarFleet(shape, catches = list(MarCatch(shape), MarCatch(other)))
#' back <- TestMarFleet(fleet)
#' lapply(back@catches, function(k) dimnames(k@landings.n)[1:2])
#' @export
TestMarFleet <- function(object) {
  # The catches first, so that a bad one is named, not just the fleet.
  if (isS4(object) && is(object, "MarFleet")) {
    catches <- object@catches
    for (k in seq_along(catches))
      catches[[k]] <- .checkObject(catches[[k]], "MarCatch",
                                   sprintf("object@catches[[%d]]", k))
    object@catches <- catches
  }
  object <- .checkObject(object, "MarFleet", "object")
  restoreMeta(.Call(C_TestMarFleet, object), object)
}
