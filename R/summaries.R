# Summaries of a quant array over dimensions named as a modeller names them
# ("age", c("age", "iter")). A five-dimensional array is one iteration.
# The dimensions a summary collapses keep one entry under the name a single
# entry gets anywhere else ("all" for age), and the result follows the
# classes' convention of dropping an iteration dimension of one that it
# made.

# The values of x with a sixth dimension of one iteration when it has five.
.values6 <- function(x) {
  a <- x@.Data
  d <- dim(a)
  if (length(d) == 5L) {
    dn <- dimnames(a)
    dim(a) <- c(d, 1L)
    dimnames(a) <- c(dn, list(iter = .defaultDimNames(6L, 1L)))
  }
  a
}

# Positions of the dimensions named in `over`, by their usual labels or by
# the object's own labels where they differ ("length" for ages).
.overPositions <- function(x, over) {
  valid <- paste0('"', .quantDimLabels, '"', collapse = ", ")
  if (!is.character(over) || !length(over) || anyNA(over))
    .marStop("'over' names the dimensions to summarise over, for example ",
             "\"age\" or c(\"age\", \"iter\"); the dimensions are ", valid,
             kind = "input")
  own <- c(names(dimnames(x)), .quantDimLabels)[seq_along(.quantDimLabels)]
  at <- match(over, .quantDimLabels)
  at[is.na(at)] <- match(over[is.na(at)], own)
  if (anyNA(at))
    .marStop("unknown dimension ",
             paste0('"', over[is.na(at)], '"', collapse = ", "),
             " in 'over': the dimensions of a quant array are ", valid,
             kind = "input")
  if (anyDuplicated(at))
    .marStop("'over' names the ", .quantDimLabels[at[duplicated(at)][1L]],
             " dimension twice", kind = "input")
  at
}

# A "MarQuant" from `values` laid out with the kept dimensions of an array
# of extents d and names dn first, in their order, and then the entries of
# the collapsed dimension(s). The collapsed dimensions take `entries` as
# names when one dimension takes several, else one entry each. An
# iteration dimension of one that the summary made goes, as MarQuant()
# drops it; one that x itself carried stays (`drop_iter`). Names kept from
# a valid array, and the single names, are valid by construction
# (`checked`); names that FUN gave are checked as any names from outside.
.overResult <- function(values, d, dn, at, entries, units, drop_iter,
                        checked = FALSE) {
  keep <- setdiff(seq_along(d), at)
  out_d <- d
  out_d[at] <- max(1L, length(entries))
  for (k in at)
    dn[k] <- list(if (length(entries) > 1L) entries else .defaultDimNames(k, 1L))
  if (length(entries) > 1L) {
    # Several entries: back from kept-first order to the dimensions' order.
    # With one entry per collapsed dimension the two orders coincide.
    arr <- array(values, c(d[keep], out_d[at]))
    values <- aperm(arr, order(c(keep, at)))
  }
  if (drop_iter && length(out_d) == 6L && out_d[6L] == 1L) {
    out_d <- out_d[1:5]
    dn <- dn[1:5]
  }
  if (checked) .quantResult(asS4(array(values, out_d, dn)), units)
  else .asQuant(array(values, out_d, dn), units)
}

# The values of a with the dimensions `first` leading, the rest after them.
.permuted <- function(a, first) {
  perm <- c(first, setdiff(seq_along(dim(a)), first))
  if (identical(perm, seq_along(dim(a)))) a else aperm(a, perm)
}

.checkNaRm <- function(na.rm) {
  if (!is.logical(na.rm) || length(na.rm) != 1L || is.na(na.rm))
    .marStop("'na.rm' must be TRUE or FALSE", kind = "input")
}

# Sums or means over `over`, vectorised: each cell's values are reduced in
# C by colSums()/rowSums() (or their means) when the collapsed dimensions
# lead or trail, and after one permutation otherwise. The array is read in
# place; a five-dimensional one has a single iteration, which needs no
# reducing.
.reduceOver <- function(x, over, na.rm, by_cols, by_rows) {
  x <- .checkQuant(x, "x")
  .checkNaRm(na.rm)
  at <- .overPositions(x, over)
  d <- dim(x)
  nd <- length(d)
  present <- sort(at[at <= nd])
  n <- length(present)
  values <- if (n == 0L) by_cols(matrix(x, nrow = 1L), na.rm = na.rm)
    else if (n == nd) by_cols(matrix(x, ncol = 1L), na.rm = na.rm)
    else if (all(present == seq_len(n))) by_cols(x, na.rm = na.rm, dims = n)
    else if (all(present == (nd - n + 1L):nd))
      by_rows(x, na.rm = na.rm, dims = nd - n)
    else by_cols(.permuted(x, present), na.rm = na.rm, dims = n)
  .overResult(values, d, dimnames(x), present, NULL, x@units,
              drop_iter = 6L %in% at, checked = TRUE)
}

#' Summaries over named dimensions
#'
#' `applyOver(x, over, FUN, ...)` applies `FUN` to the values of `x` along
#' the dimensions named in `over` and keeps the other dimensions, with their
#' names. `sumOver()` and `meanOver()` are its two common cases, computed
#' in one vectorised pass.
#'
#' The dimensions are "age", "year", "unit", "season", "area" and "iter"
#' (an array with five dimensions has one iteration). A dimension that the
#' summary collapses keeps one entry, named as a single entry is named
#' everywhere else: age "all" (as for totals such as catch), year "1", unit
#' "unique", season "all", area "unique". A summary over "iter" gives a
#' five-dimensional array, as one iteration always is; one over other
#' dimensions keeps `x`'s iterations.
#'
#' When `over` names one dimension and `FUN` returns several values per
#' cell, all of the same length, they become that dimension's entries,
#' named by the names `FUN` gives them (numbered from 1 without names):
#' `applyOver(x, "iter", quantile, c(0.05, 0.5, 0.95))` gives iterations
#' "5%", "50%" and "95%" (which [plot()][plot.MarQuant] draws as a line and
#' a band). Over "age" or "year", values without names are refused, as
#' they would be numbered as ages or years 1, 2, ... and combine with real
#' ones; so are names that read as numbers with gaps or out of order: the
#' native library reads an age or a year by the leading whole number of its
#' name and counts up from the first, so names that read as numbers with
#' gaps or out of order ("5%", "50%", "95%" read as ages 5, 50 and 95) would
#' put values under the wrong ages or years. Over those two, name the
#' values with words (names with a letter, such as "low", "median", "high",
#' are labels and kept) or summarise over another dimension. Over "unit",
#' "season", "area" and "iter" every name is kept.
#' With several dimensions in `over`, `FUN` must return one value per cell.
#'
#' Units: sums and means keep the units of `x`. `applyOver()` keeps them
#' when `FUN` is one of `sum`, `mean`, `median`, `min`, `max`, `range`,
#' `quantile`, `sd`, `mad` and `IQR`, whose results are in the units of
#' their argument; any other `FUN` gives units "NA" (set them with
#' [units<-]).
#'
#' Missing values: with `na.rm = FALSE` a cell with any NA among its values
#' gives NA. With `na.rm = TRUE` the NAs are left out, as [sum()] and
#' [mean()] leave them out: a cell whose values are all NA sums to 0 and
#' has a mean of NaN.
#'
#' @param x a "MarQuant".
#' @param over the names of the dimensions to summarise over, for example
#'   `"age"` or `c("age", "iter")`.
#' @param FUN a function of a numeric vector (or its name), returning one
#'   value, or, when `over` names one dimension, several values.
#' @param ... further arguments to `FUN`.
#' @param na.rm whether to leave out missing values.
#' @return A "MarQuant" with `x`'s names along the dimensions kept.
#' @seealso [ssb()] and its relatives, built on these.
#' @examples
#' n <- MarQuant(array(1:24, c(3, 4, 1, 1, 1, 2)),
#'               dimnames = list(age = 1:3, year = 2001:2004), units = "1000")
#' sumOver(n, "age")                 # numbers summed over ages, age "all"
#' meanOver(n, c("age", "iter"))     # one value per year
#' applyOver(n, "iter", quantile, c(0.05, 0.5, 0.95))
#' applyOver(n, "year", function(v) v[length(v)] / v[1])
#' try(sumOver(n, "ages"))
#' @name applyOver
#' @aliases sumOver meanOver
NULL

#' @rdname applyOver
#' @export
sumOver <- function(x, over, na.rm = FALSE) {
  .reduceOver(x, over, na.rm, colSums, rowSums)
}

#' @rdname applyOver
#' @export
meanOver <- function(x, over, na.rm = FALSE) {
  .reduceOver(x, over, na.rm, colMeans, rowMeans)
}

# Functions whose result is in the units of their argument.
.unitKeepingFunctions <- function() {
  list(base::sum, base::mean, stats::median, base::min, base::max,
       base::range, stats::quantile, stats::sd, stats::mad, stats::IQR)
}

.keepsUnits <- function(FUN) {
  any(vapply(.unitKeepingFunctions(), identical, logical(1), FUN))
}

# FUN's values for every cell (a column of m), as one vector laid out cell
# by cell, and the names of a cell's values.
.cellResults <- function(m, FUN, ..., several_allowed) {
  results <- lapply(seq_len(ncol(m)), function(cell) FUN(m[, cell], ...))
  lengths <- lengths(results)
  first <- results[[1L]]
  if (!all(vapply(results, function(r) is.numeric(r) || is.logical(r),
                  logical(1))))
    .marStop("FUN must return numbers, not ",
             paste0('"', class(first)[1L], '"'), kind = "input")
  if (lengths[1L] == 0L || any(lengths != lengths[1L]))
    .marStop("FUN must return the same number of values (at least one) for ",
             "every cell; it returned between ", min(lengths), " and ",
             max(lengths), kind = "shape")
  if (lengths[1L] > 1L && !several_allowed)
    .marStop("FUN returned ", lengths[1L], " values per cell: several ",
             "values become the entries of one dimension, so 'over' must ",
             "name a single dimension", kind = "shape")
  if (lengths[1L] > 1L) results <- .matchedByName(results)
  names <- if (lengths[1L] == 1L) NULL
           else if (is.null(names(first))) as.character(seq_len(lengths[1L]))
           else names(first)
  # Cells as rows, values as columns: laid out column by column, the values
  # of each cell sit one cell-count apart, as the collapsed dimension's
  # entries must.
  values <- matrix(unlist(results, use.names = FALSE), nrow = ncol(m),
                   byrow = TRUE)
  list(values = values, names = names, named = !is.null(names(first)))
}

# The values of every cell in the order of the first cell's names: a FUN
# may name the same values in another order in some cells. Names that are
# not the first cell's in some order (or none where the first has them, or
# the other way round) are refused.
.matchedByName <- function(results) {
  first <- names(results[[1L]])
  same <- vapply(results, function(r) identical(names(r), first), logical(1))
  for (k in which(!same)) {
    own <- names(results[[k]])
    order <- if (!is.null(first) && !is.null(own) && !anyDuplicated(first))
      match(first, own)
    if (is.null(order) || anyNA(order) || anyDuplicated(order)) {
      shown <- function(nm) if (is.null(nm)) "no names" else .shownNames(nm)
      .marStop("FUN must name its values alike for every cell: it named ",
               "them ", shown(first), " for the first cell and ", shown(own),
               " for cell ", k, " of ", length(results), kind = "names")
    }
    results[[k]] <- results[[k]][order]
  }
  results
}

# Names that FUN gives several values become names of ages or years, which
# the native library reads as numbers: quantiles' "5%", "50%", "95%" would
# read as ages 5, 50 and 95.
.checkEntryNames <- function(names, at, named) {
  if (length(names) < 2L || at > 2L) return(invisible())
  what <- .quantDimLabels[at]
  # Numbered values would become ages or years 1, 2, ..., which combine
  # with real ones.
  if (!named)
    .marStop("FUN returned ", length(names), " values per cell without ",
             "names, which would become ", what, "s ",
             .shownNames(names), " and combine with real ", what, "s of ",
             "those names: name them with words (for quantiles, ",
             "c(\"low\", \"high\")), or summarise over \"iter\"",
             kind = "names")
  if (is.null(.indexNamesProblem(names, what))) return(invisible())
  .marStop("FUN names its values ", .shownNames(names), ", which cannot ",
           "name ", what, "s: the native library reads ", what, " names as ",
           "numbers and counts up from the first. Name them with words (for ",
           "quantiles, c(\"low\", \"median\", \"high\")), or summarise ",
           "over \"iter\"", kind = "names")
}

#' @rdname applyOver
#' @export
applyOver <- function(x, over, FUN, ...) {
  x <- .checkQuant(x, "x")
  FUN <- .matchFunction(FUN, "FUN")
  at <- .overPositions(x, over)
  a <- .values6(x)
  d <- dim(a)
  m <- matrix(.permuted(a, at), nrow = prod(d[at]))
  cells <- .cellResults(m, FUN, ..., several_allowed = length(at) == 1L)
  .checkEntryNames(cells$names, at, cells$named)
  units <- if (.keepsUnits(FUN)) x@units else "NA"
  .overResult(cells$values, d, dimnames(a), at, cells$names, units,
              drop_iter = length(dim(x)) == 5L || 6L %in% at)
}
