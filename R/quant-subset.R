# Subsetting of quant arrays: `[` keeps the class and every dimension
# (assignment, `[<-`, is in R/quant-assign.R and shares the index checks
# here). A five-dimensional array (one iteration) takes a sixth index too,
# as one with a sixth dimension of one.
#
# `[` works on unclass(x), which shares x's values, and copies only the
# selection. Indices left out reach the base operator as missing
# arguments, which is how base R selects every entry along a dimension.

# x[i, j, ...] with nindex indices of an array of nd dimensions: the ones
# left out at the end select every entry.
.subsetValues <- function(u, nd, nindex, i, j, ..., drop) {
  switch(nd - nindex + 1L,
         u[i, j, ..., drop = drop],
         u[i, j, ..., , drop = drop],
         u[i, j, ..., , , drop = drop],
         u[i, j, ..., , , , drop = drop],
         u[i, j, ..., , , , , drop = drop])
}

.stopSubset <- function(..., kind = "input") .marStop(..., kind = kind)

.tooManyIndices <- function(nindex) {
  .stopSubset("a quant array takes at most six indices (age, year, unit, ",
              "season, area, iteration), not ", nindex, kind = "shape")
}

# The given indices of a `[` call, NULL for each one left empty. Each given
# one is evaluated through its own promise, where the caller wrote it.
.dotIndices <- function(exprs, env_elt) {
  lapply(seq_along(exprs), function(k) {
    if (identical(exprs[[k]], quote(expr = ))) NULL else env_elt(k)
  })
}

# An NA in an index selects an entry without a name or a value, which a
# quant array cannot hold.
.naIndexError <- function() {
  .stopSubset("an index holds NA, which selects no entry of a quant array: ",
              "leave the NA out of the index (which() gives the positions ",
              "where a condition is TRUE)")
}

# Base R selects by a factor's codes, not its labels: a year column of a
# data frame read as a factor would select the first year for "2002".
.factorIndexError <- function(k) {
  what <- .quantDimWords[k]
  .stopSubset("the ", what, " index is a factor, which would select by its ",
              "codes (positions among its levels), not by its labels: give ",
              "as.character(index) to select ", what, "s by name")
}

# Numbers as a caller writes them: 2021, not 2021.0 or 2.021e+03.
.shownNumbers <- function(v) {
  whole <- is.finite(v) & v == round(v)
  out <- as.character(v)
  out[whole] <- sprintf("%.0f", v[whole])
  out
}

# The error for an index of dimension k of x that selects entries x does
# not have: which dimension, which index, and what there is. A number that
# is the name of an entry but beyond the positions is most likely meant as
# the name ("2021" for a year), which an index selects only when quoted.
.stopOutOfBounds <- function(x, k, index) {
  if (isS4(index)) index <- unclass(index)
  n <- attr(x, "dim")[k]
  names <- attr(x, "dimnames")[[k]]
  what <- .quantDimWords[k]
  there <- paste0(n, " ", what, if (n != 1L) "s", " (",
                  .describeNames(names), ")")
  if (is.character(index)) {
    absent <- unique(index[is.na(match(index, names))])
    .stopSubset("subscript out of bounds: no ", what, " named ",
                paste0('"', utils::head(absent, 5L), '"', collapse = ", "),
                " in the quant array, whose ", what, "s are ",
                .describeNames(names), kind = "names")
  }
  if (is.numeric(index)) {
    beyond <- unique(index[index > n])
    shown <- .shownNumbers(beyond)
    named <- shown[shown %in% names]
    .stopSubset("subscript out of bounds: ", what, " ",
                paste(utils::head(shown, 5L), collapse = ", "), " is beyond ",
                "the ", there, " of the quant array, which a number ",
                "selects by position (1 to ", n, ")",
                if (length(named))
                  paste0("; to select the ", what, " named ", named[1L],
                         ", quote it: \"", named[1L], "\""))
  }
  .stopSubset("subscript out of bounds: a logical ", what, " index of ",
              length(index), " values for the ", there, " of the quant ",
              "array; give one value per ", what)
}

# Refuses an index of dimension k of x that holds NA or selects an entry
# that x does not have, for which base R would say only "subscript out of
# bounds", from an internal call. It runs on every subset: one call, no
# copies.
.checkIndex <- function(x, k, index) {
  if (anyNA(index)) .naIndexError()
  if (is.factor(index)) .factorIndexError(k)
  d <- attr(x, "dim")
  if (k > length(d)) return(invisible())
  n <- d[[k]]
  beyond <- if (is.character(index)) anyNA(match(index, attr(x, "dimnames")[[k]]))
            else if (is.numeric(index)) length(index) > 0L && max(index) > n
            else is.logical(index) && length(index) > n
  if (beyond) .stopOutOfBounds(x, k, index)
}

# The positions that `index` selects among the entries of dimension k of
# x, as base R reads an index (positions, negative positions, names,
# logical values); every entry for NULL.
.positions <- function(index, x, k) {
  n <- attr(x, "dim")[[k]]
  all <- seq_len(n)
  if (is.null(index)) return(all)
  if (anyNA(index)) .naIndexError()
  if (isS4(index)) index <- unclass(index)
  names <- attr(x, "dimnames")[[k]]
  if (!is.null(names)) names(all) <- names
  at <- all[index]
  if (anyNA(at)) .stopOutOfBounds(x, k, index)
  unname(at)
}

# The indices of a call with nindex of them, as positions along every
# dimension of x, and which dimensions were given one. A five-dimensional x
# takes a sixth index, which must select its one iteration; it is checked
# and dropped.
.indexPositions <- function(x, nindex, i, j, dots, missing_i, missing_j) {
  d <- dim(x)
  nd <- length(d)
  if (nindex > 6L) .tooManyIndices(nindex)
  given <- vector("list", 6L)
  if (!missing_i) given[1L] <- list(i)
  if (nindex >= 2L && !missing_j) given[2L] <- list(j)
  for (k in seq_along(dots)) if (!is.null(dots[[k]])) given[k + 2L] <- list(dots[[k]])
  if (nd == 5L && !is.null(given[[6L]])) {
    index <- given[[6L]]
    if (isS4(index)) index <- unclass(index)
    one <- unname(c(`1` = 1L)[index])
    if (!identical(one, 1L))
      .stopSubset("the quant array has one iteration; the sixth index ",
                  "must select it (1, \"1\" or TRUE), or be left out",
                  kind = "shape")
  }
  positions <- lapply(seq_len(nd), function(k) .positions(given[[k]], x, k))
  list(positions = positions,
       given = !vapply(given[seq_len(nd)], is.null, logical(1)))
}

# The indices of the call of the calling method as positions; see
# .indexPositions().
.callPositions <- function(x, nindex, i, j, missing_i, missing_j, dots_exprs,
                           env_elt) {
  .indexPositions(x, nindex, i, j, .dotIndices(dots_exprs, env_elt),
                  missing_i, missing_j)
}

# Whether an index certainly selects a run of consecutive entries in
# order, which keeps valid names valid: one entry by name or position, or
# ascending positions in steps of one. Anything else has its names checked.
.selectsRun <- function(index) {
  if (isS4(index)) return(FALSE)
  n <- length(index)
  if (is.character(index)) return(n == 1L)
  if (!is.numeric(index) || !n || anyNA(index)) return(FALSE)
  index[[1L]] >= 1 &&
    (n == 1L || (index[[n]] - index[[1L]] == n - 1 &&
                 !is.unsorted(index, strictly = TRUE)))
}

# Whether a selection of x is a quant array in its turn: its ages and years
# are ones that the native library reads in order. A selection without an
# entry along a dimension is refused.
.readableSelection <- function(values, check_ages, check_years) {
  d <- attr(values, "dim")
  if (!all(d))
    .stopSubset("the selection has no ", .quantDimLabels[which(d == 0L)[1L]],
                ": a quant array needs at least one entry along every ",
                "dimension", kind = "shape")
  if (!check_ages && !check_years) return(TRUE)
  dn <- attr(values, "dimnames")
  (!check_ages || is.null(.indexNamesProblem(dn[[1L]], "age"))) &&
    (!check_years || is.null(.indexNamesProblem(dn[[2L]], "year")))
}

# Ages or years picked out of order or with gaps (n[, c("1990", "2000")])
# cannot be a quant array, whose native form counts them up from the first:
# their values come back as a plain array under their names, with every
# dimension and the units as an attribute, which the native readers
# refuse.
.plainSelection <- function(values, units) {
  if (isS4(values)) values <- asS4(values, FALSE)
  attr(values, "units") <- units
  values
}

#' Subsetting quant arrays
#'
#' `x[i, j, ...]` keeps a "MarQuant" with all its five or six dimensions and
#' its units. Indices left out select every entry, so `n[1:2, ]`,
#' `n[, "2015"]` and `n[ages, years]` keep every unit, season, area and
#' iteration. An array with one iteration has five dimensions, and takes a
#' sixth index all the same, which selects that iteration: code written for
#' `n[, 1, 1, 1, 1, k]` runs on one iteration as on many. With
#' `drop = TRUE` the result is a plain array (or vector) with the dimensions
#' of one entry dropped, as for any R array. A single index, as in
#' `n[n > 5]` or `n[1:3]`, selects elements of the array in R's order and
#' gives a plain vector, whatever `drop` says.
#'
#' Ages or years picked out that are not consecutive and ascending
#' (`n[, c("1990", "2000")]`, `n[3:1, ]`) give their values under their
#' names as a plain array with all the dimensions and the units as its
#' attribute "units", not a "MarQuant": the
#' native library counts ages and years up from the first name, and would
#' read such a selection under the wrong years. The native readers refuse
#' a plain array; make it a quant array again with [MarQuant()] once its
#' names are consecutive. Selections without an entry (`n[0, ]`) are
#' refused.
#'
#' `x[i, j, ...] <- value` assigns in the same way; `value` is numbers,
#' recycled over the selection as in base R, or a "MarQuant", placed by
#' name:
#'
#' * its extents must be those of the selection (it may have one iteration
#'   for several, which serves every iteration of the selection);
#' * along a dimension the call leaves out, its names must be the target's
#'   own; along a dimension the call selects, its names may differ, so that
#'   `x[, "2005"] <- x[, "2004"]` copies a year and
#'   `n[-1, "2002"] <- n[-5, "2001"] * s` ages five ages by one;
#' * its units must be those of `x`, unless either is unknown ("NA").
#'
#' `x[] <- value` selects every entry, so `value` must have the names of
#' `x`. A single index gives no names to place a quant array by: `x[i] <-
#' value[i]` takes the same elements of `value`, and a quant array of more
#' than one value is refused there. Values that are not numbers (character
#' values, and factors and dates, which would be stored as their codes or
#' day counts), and an index beyond the array (`x[10] <- 9` on six values),
#' are refused: a quant array neither changes type nor grows. With two or
#' more indices, a factor index is refused, since base R would select by
#' its codes rather than its labels: give `as.character()` of it. `x[[...]] <-
#' value` sets one element to one number under the same rules. With two or
#' more indices, an NA in an index is refused, as it is by `[`.
#'
#' An index that selects an entry the array does not have is an error that
#' names the dimension, the index and the entries there are. Numbers select
#' by position: `ssb[, 2021]` asks for the 2021st year, and the message says
#' to quote a year that is a name of the array (`ssb[, "2021"]`).
#'
#' @param x a "MarQuant".
#' @param i,j,... indices of age, year, unit, season, area and iteration:
#'   positions, names or logical values.
#' @param drop whether to drop dimensions of one entry and return a plain
#'   array.
#' @param value the values to assign.
#' @return `[` gives a "MarQuant" (or a plain array or vector, see above);
#'   `[<-` gives `x` with the values assigned.
#' @examples
#' n <- MarQuant(matrix(1:12, 3), dimnames = list(age = 1:3, year = 2001:2004))
#' dim(n[1:2, ])
#' n[, "2003"]
#' n[, 1, 1, 1, 1, 1]
#' n[2, , drop = TRUE]
#' n[n > 10]
#' n[1, "2001"] <- 0
#' n[, "2004"] <- n[, "2003"]
#' n[-1, "2002"] <- n[-3, "2001"] * 0.8
#' n
#' @name MarQuant-subset
#' @aliases [,MarQuant-method [<-,MarQuant-method [[<-,MarQuant-method
#' @exportMethod [ [<- [[<-
NULL

setMethod("[", "MarQuant", function(x, i, j, ..., drop = FALSE) {
  nindex <- nargs() - 1L - !missing(drop)
  if (nindex == 1L) {
    if (missing(i)) return(x)
    return(unclass(x)[if (isS4(i)) unclass(i) else i])
  }
  if (!missing(i)) .checkIndex(x, 1L, i)
  if (!missing(j)) .checkIndex(x, 2L, j)
  if (nindex > 2L) .checkDotIndices(x, substitute(list(...)),
                                    function(k) ...elt(k))
  u <- unclass(x)
  nd <- length(attr(u, "dim"))
  if (nindex <= nd) {
    if (isTRUE(drop))
      return(.subsetValues(u, nd, nindex, i, j, ..., drop = TRUE))
    # .subsetValues() written out: the most frequent call, one call less.
    values <- asS4(switch(nd - nindex + 1L,
                          u[i, j, ..., drop = FALSE],
                          u[i, j, ..., , drop = FALSE],
                          u[i, j, ..., , , drop = FALSE],
                          u[i, j, ..., , , , drop = FALSE],
                          u[i, j, ..., , , , , drop = FALSE]))
  } else {
    at <- .callPositions(x, nindex, i, j, missing(i), missing(j),
                         as.list(substitute(list(...)))[-1L],
                         function(k) ...elt(k))
    values <- do.call(`[`, c(list(u), at$positions, list(drop = drop)))
    if (isTRUE(drop)) return(values)
    values <- asS4(values)
  }
  check_ages <- !missing(i) && !.selectsRun(i)
  # A single year by position, the usual selection, without the call.
  check_years <- !missing(j) &&
    !(is.numeric(j) && length(j) == 1L && !isS4(j) && !is.na(j) && j >= 1) &&
    !.selectsRun(j)
  if ((check_ages || check_years || !all(attr(values, "dim"))) &&
      !.readableSelection(values, check_ages, check_years))
    return(.plainSelection(values, attr(x, "units")))
  attr(values, "units") <- attr(x, "units")
  class(values) <- .quantClass
  values
})

# Checks the indices in the ... of a call (`exprs` is substitute(list(...))),
# less those left empty, as .checkIndex() checks i and j.
.checkDotIndices <- function(x, exprs, env_elt) {
  for (k in seq_len(length(exprs) - 1L))
    if (!identical(exprs[[k + 1L]], quote(expr = )))
      .checkIndex(x, k + 2L, env_elt(k))
}
