# Assignment into quant arrays: `[<-` places a quant array value by name
# and plain values as base R does, and `[[<-` sets one element; both keep
# the class, the dimensions and the units. Documented with `[` (see
# R/quant-subset.R, whose index checks they share).
#
# Both work on unclass(x), which shares x's values, and copy x once, as the
# base operator does when x is shared.

# The number of entries an index selects along dimension k of x, for the
# usual indices without building them: positive positions and names give
# one entry each (the indices were checked against the array).
.selectedCount <- function(index, x, k) {
  if (is.character(index) && !anyNA(index)) return(length(index))
  if (is.numeric(index) && !isS4(index) && length(index) && !anyNA(index) &&
      min(index) >= 1) return(length(index))
  length(.positions(index, x, k))
}

# A value whose extents are not the selection's fits only when it has one
# iteration for the selection's several.
.checkPlacedShape <- function(vd, extents) {
  n_target <- if (length(extents) == 6L) extents[[6L]] else 1L
  n_value <- if (length(vd) == 6L) vd[[6L]] else 1L
  if (!identical(vd[1:5], extents[1:5]) ||
      (n_value != 1L && n_value != n_target))
    .stopSubset("x[...] <- value: the value's shape (",
                paste(vd, collapse = " x "), ") is not that of the selection (",
                paste(extents, collapse = " x "), "); a value with one ",
                "iteration serves every iteration of the selection",
                kind = "shape")
}

# The values of a "MarQuant" assigned into a selection of x, after
# checking that they belong there (see the help of `[<-`); base R's
# assignment takes them in R's order, whatever their dimensions.
# `selected` lists the dimensions of x that the call selects (the others
# it leaves whole), and `extents` gives the selection's extent along every
# dimension.
.placedValues <- function(x, value, selected, extents) {
  vd <- attr(value, "dim")
  if (!identical(vd, extents)) .checkPlacedShape(vd, extents)
  dn <- attr(x, "dimnames")
  vn <- attr(value, "dimnames")
  same <- if (length(selected)) identical(vn[-selected], dn[-selected])
          else identical(vn, dn)
  if (!same) {
    # With several iterations, the value's are the selection's, and x has
    # six dimensions.
    dims <- if (length(vd) == 6L && vd[[6L]] > 1L) 1:6 else 1:5
    for (k in setdiff(dims, selected)) {
      own <- vn[[k]]
      if (!is.null(own) && !identical(own, dn[[k]]))
        .stopSubset("x[...] <- value: the value's ", .quantDimWords[k],
                    " names (", .describeNames(own), ") are not those of the ",
                    "target (", .describeNames(dn[[k]]), "): select the target ",
                    .quantDimWords[k], "s in the call to place the values ",
                    "there, or give the value the target's ",
                    .quantDimWords[k], "s", kind = "names")
    }
  }
  to <- attr(x, "units")
  from <- attr(value, "units")
  if (!identical(to, from) && .knownUnits(to) && .knownUnits(from))
    .stopSubset("x[...] <- value: the value is in \"", from, "\" and x in \"",
                to, "\": convert the value, or set its units with ",
                "units(value) <- \"", to, "\" if they are the same",
                kind = "units")
  unclass(value)
}

# u[] <- value. A value of u's length and type (draws filling a quant
# array) is taken in one copy under u's attributes: base R's assignment
# would copy u, then build an index of its length.
.filledWith <- function(u, value) {
  if (length(value) != length(u) || typeof(value) != typeof(u) ||
      is.object(value)) {
    u[] <- value
    return(u)
  }
  values <- c(value)
  attributes(values) <- attributes(u)
  values
}

.checkAssigned <- function(u, n, call = "x[i] <- value") {
  if (length(u) != n)
    .stopSubset(call, ": the index reaches element ", length(u),
                ", but x holds ", n, " values; a quant array does not grow",
                kind = "shape")
  type <- typeof(u)
  if (type != "double" && type != "integer" && type != "logical")
    .stopSubset(call, ": a quant array holds numbers (double, ",
                "integer or logical), not ", type, " values")
}

# Refuses a plain value that base R's assignment would store as something
# it is not: a factor as its codes, a date or time as a count of days or
# seconds; and values that are not numbers, which would turn the array into
# characters. Called only for a value that is an object, or not numbers.
.checkPlainValue <- function(value, call) {
  if (is.factor(value))
    .stopSubset(call, ": the value is a factor, which would be stored as ",
                "its codes: give its values as numbers, for example ",
                "as.numeric(as.character(value))")
  if (inherits(value, c("Date", "POSIXt", "difftime")))
    .stopSubset(call, ": the value is a \"", class(value)[1L], "\", which ",
                "would be stored as a count of days or seconds: give the ",
                "numbers meant, for example as.numeric(format(value, ",
                "\"%Y\")) for its year")
  if (isS4(value))
    .stopSubset(call, ": a quant array takes numbers or a \"MarQuant\", ",
                "not a \"", class(value)[1L], "\"")
  if (!is.numeric(value) && !is.logical(value))
    .stopSubset(call, ": a quant array holds numbers (double, integer or ",
                "logical), not ", typeof(value), " values")
}

setReplaceMethod("[", "MarQuant", function(x, i, j, ..., value) {
  nindex <- nargs() - 2L
  u <- unclass(x)
  nd <- length(attr(u, "dim"))
  quant_value <- isS4(value) && inherits(value, "MarQuant")
  if (!quant_value && (is.object(value) || !is.numeric(value)))
    .checkPlainValue(value, "x[...] <- value")
  if (nindex >= 2L) {
    if (!missing(i)) .checkIndex(x, 1L, i)
    if (!missing(j)) .checkIndex(x, 2L, j)
    if (nindex > 2L) .checkDotIndices(x, substitute(list(...)),
                                      function(k) ...elt(k))
  }
  if (nindex == 1L) {
    if (quant_value) {
      # x[] selects every entry: the value must have x's names. A single
      # index gives no names to place a value by.
      if (missing(i)) value <- .placedValues(x, value, integer(0), attr(x, "dim"))
      else if (length(value) == 1L) value <- as.vector(unclass(value))
      else .stopSubset("x[i] <- value: a quant array value is placed by its ",
                       "names, which a single index does not give; assign ",
                       "value[i] to take the same elements of value, or ",
                       "as.vector(value) to take its values in order",
                       kind = "shape")
    }
    if (missing(i)) u <- .filledWith(u, value)
    else u[if (isS4(i)) unclass(i) else i] <- value
  } else if (nindex <= nd && (!quant_value || nindex == 2L)) {
    if (quant_value) {
      extents <- attr(x, "dim")
      dn <- attr(x, "dimnames")
      selected <- c(if (!missing(i)) 1L, if (!missing(j)) 2L)
      if (!missing(i)) extents[1L] <- .selectedCount(i, x, 1L)
      if (!missing(j)) extents[2L] <- .selectedCount(j, x, 2L)
      value <- .placedValues(x, value, selected, extents)
    }
    switch(nd - nindex + 1L,
           u[i, j, ...] <- value,
           u[i, j, ..., ] <- value,
           u[i, j, ..., , ] <- value,
           u[i, j, ..., , , ] <- value,
           u[i, j, ..., , , , ] <- value)
  } else {
    at <- .callPositions(x, nindex, i, j, missing(i), missing(j),
                         as.list(substitute(list(...)))[-1L],
                         function(k) ...elt(k))
    if (quant_value)
      value <- .placedValues(x, value, which(at$given),
                             vapply(at$positions, length, integer(1)))
    u <- do.call(`[<-`, c(list(u), at$positions, list(value = value)))
  }
  type <- typeof(u)
  if (length(u) != length(x) ||
      (type != "double" && type != "integer" && type != "logical"))
    .checkAssigned(u, length(x))
  if (!isS4(u)) u <- asS4(u)
  class(u) <- .quantClass
  u
})

# x[[i]] <- value and x[[i, j, ...]] <- value set one element to one
# number: base R's assignment would turn the array into characters, or drop
# its dimensions where the index reaches beyond it.
setReplaceMethod("[[", "MarQuant", function(x, i, j, ..., value) {
  call <- "x[[...]] <- value"
  if (isS4(value) && inherits(value, "MarQuant")) {
    if (length(value) != 1L)
      .stopSubset(call, ": x[[...]] sets one element, and the value holds ",
                  length(value), " values; use x[...] <- value to place a ",
                  "quant array by name", kind = "shape")
    value <- as.vector(unclass(value))
  } else if (is.object(value) || !is.numeric(value)) {
    .checkPlainValue(value, call)
  }
  nindex <- nargs() - 2L
  u <- unclass(x)
  if (nindex >= 2L) {
    if (!missing(i)) .checkIndex(x, 1L, i)
    if (!missing(j)) .checkIndex(x, 2L, j)
    if (nindex > 2L) .checkDotIndices(x, substitute(list(...)),
                                      function(k) ...elt(k))
  }
  if (nindex == 1L) u[[i]] <- value else u[[i, j, ...]] <- value
  type <- typeof(u)
  if (length(u) != length(x) || !identical(attr(u, "dim"), attr(x, "dim")) ||
      (type != "double" && type != "integer" && type != "logical"))
    .checkAssigned(u, length(x), call)
  if (!isS4(u)) u <- asS4(u)
  class(u) <- .quantClass
  u
})
