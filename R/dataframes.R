# Quant arrays as long data frames, one row per value, and back: the shape
# ggplot2 and dplyr work on. A data frame made here names its columns after
# the dimensions and keeps the units as an attribute, so that MarQuant()
# rebuilds the very same array from it.

.frameDimColumns <- .quantDimLabels

# A dimension's names as a column: whole numbers (for ages, years and
# iterations) when every name is one written the plain way, so that
# as.character() gives the name back; factors in the array's order for
# units, seasons and areas and for iterations named otherwise, so that
# facets and legends follow that order; character for other ages and years.
.dimColumn <- function(names, k) {
  numbers <- suppressWarnings(as.integer(names))
  whole <- !anyNA(numbers) && identical(as.character(numbers), names)
  label <- .quantDimLabels[k]
  if (whole && label %in% c("age", "year", "iter")) return(numbers)
  if (label %in% c("age", "year")) return(names)
  factor(names, levels = unique(names))
}

.quantFrame <- function(x) {
  a <- .values6(x)
  d <- dim(a)
  dn <- dimnames(a)
  # Each dimension's names repeated as R lays the array out: the first
  # dimension fastest.
  columns <- lapply(seq_along(d), function(k) {
    each <- prod(d[seq_len(k - 1L)])
    rep(.dimColumn(dn[[k]], k), each = each, length.out = length(a))
  })
  names(columns) <- .frameDimColumns
  frame <- as.data.frame(c(columns, list(data = as.vector(a))),
                         stringsAsFactors = FALSE)
  attr(frame, "units") <- x@units
  frame
}

#' Quant arrays and composites as data frames
#'
#' `as.data.frame()` of a "MarQuant" gives a long data frame, one row per
#' value, with the columns `age`, `year`, `unit`, `season`, `area`, `iter`
#' and `data`, in R's order of the array (ages fastest). Its units are kept
#' as the attribute "units". The columns are typed as ggplot2 and dplyr
#' users expect:
#' * `age`, `year`: integers where every name is a whole number (ages 1 to
#'   10, years 2001 to 2020), else character (age "all", "8+");
#' * `iter`: integers where every name is a whole number, else a factor;
#' * `unit`, `season`, `area`: factors whose levels are in the array's order
#'   (so facets and legends follow it; `as.character()` gives the names);
#' * `data`: the values, NA included.
#' An array with five dimensions has one iteration, `iter` 1.
#'
#' `as.data.frame()` of a stock, population, catch, fleet, index or fit
#' stacks the data frames of its quant slots, in slot order, under a first
#' column `slot` (a factor of the slot names); the attribute "units" holds
#' each slot's units, named by slot. A column that is whole numbers in some
#' slots and names in others (ages 1 to 8 of "catch.n", age "all" of
#' "catch") is character throughout. A slot with one iteration has `iter` 1
#' only. A fleet's catches are not included: take each with
#' `as.data.frame(catches(fleet)[[k]])`.
#'
#' [MarQuant()] turns such a data frame (of one slot) back into a quant
#' array, and `MarQuant(as.data.frame(q))` is identical to `q`.
#'
#' @param x a "MarQuant", or a stock, population, catch, fleet, index or
#'   stock-recruitment fit.
#' @param row.names,optional unused, for compatibility with
#'   [base::as.data.frame()].
#' @param ... unused.
#' @return A data frame.
#' @seealso [MarQuant()] for the way back.
#' @examples
#' n <- MarQuant(matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003),
#'               units = "1000")
#' df <- as.data.frame(n)
#' df
#' str(df)
#' identical(MarQuant(df), n)
#' # Missing combinations are NA
#' MarQuant(df[-1, ])
#' stk <- MarStock(n, stock.n = n)
#' head(as.data.frame(stk))
#' @name as.data.frame.MarQuant
#' @aliases as.data.frame.MarStock as.data.frame.MarBiol
#'   as.data.frame.MarCatch as.data.frame.MarFleet as.data.frame.MarIndex
#'   as.data.frame.MarIndexCom as.data.frame.MarIndexSurvey
#'   as.data.frame.MarIndexAcoustic as.data.frame.MarSR
#' @export
as.data.frame.MarQuant <- function(x, row.names = NULL, optional = FALSE, ...) {
  .quantFrame(.checkQuant(x, "x"))
}

#' A quant array as a matrix of ages by years
#'
#' `as.matrix(x)` of a "MarQuant" of one unit, one season, one area and
#' one iteration gives its values as a matrix of ages (rows) by years
#' (columns), with the dimension names `age` and `year`. A quant array
#' longer than one along any other dimension is refused, naming those
#' dimensions: select one entry of each (`x[, , "F"]`), or sum over them
#' with [sumOver()].
#'
#' A plain matrix of ages by years combines with a quant array of that
#' many ages and years (and one unit, season and area) into a quant array,
#' as an array of the quant array's own dimensions does: see
#' [MarQuant-arithmetic].
#'
#' @param x a "MarQuant".
#' @param ... not used.
#' @return A matrix with dimension names `age` and `year`.
#' @examples
#' n <- MarQuant(matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003))
#' m <- as.matrix(n)
#' m
#' n * m
#' by_sex <- MarQuant(array(1:12, c(2, 3, 2)),
#'                    dimnames = list(age = 1:2, year = 2001:2003, unit = c("F", "M")))
#' try(as.matrix(by_sex))
#' as.matrix(by_sex[, , "F"])
#' @export
as.matrix.MarQuant <- function(x, ...) {
  x <- .checkQuant(x, "x")
  d <- dim(x)
  extents <- c(d[3:5], .iterationsOf(d))
  longer <- which(extents > 1L)
  if (length(longer))
    .marStop("as.matrix() gives the ages by years of a quant array of one ",
             "unit, season, area and iteration; x has ",
             paste(extents[longer], paste0(.quantDimWords[longer + 2L], "s"),
                   collapse = " and "),
             ": select one of each (x[, , \"", dimnames(x)[[3L]][1L], "\"] for ",
             "the first unit) or sum over them with sumOver()", kind = "shape")
  dn <- dimnames(x)
  matrix(as.vector(unclass(x)), d[[1L]], d[[2L]],
         dimnames = list(age = dn[[1L]], year = dn[[2L]]))
}

# One method for every composite class, registered for each in NAMESPACE.
.compositeFrame <- function(x, row.names = NULL, optional = FALSE, ...) {
  class <- class(x)[1L]
  .validate(x)
  slots <- .quantSlots[[intersect(c(class, is(x)), names(.quantSlots))[1L]]]
  frames <- .unifyFrameColumns(lapply(slots, function(s) .quantFrame(slot(x, s))))
  rows <- vapply(frames, nrow, integer(1))
  out <- do.call(rbind, frames)
  out <- cbind(slot = factor(rep(slots, rows), levels = slots), out)
  rownames(out) <- NULL
  attr(out, "units") <- vapply(slots, function(s) slot(x, s)@units,
                               character(1))
  out
}

# Data frames to be stacked, with a dimension column that is numbers in
# one and names in another made names throughout, rather than factor
# codes or a failed rbind().
.unifyFrameColumns <- function(frames) {
  for (column in intersect(.frameDimColumns, names(frames[[1L]]))) {
    kinds <- vapply(frames, function(f) class(f[[column]])[1L], character(1))
    if (length(unique(kinds)) > 1L)
      for (k in seq_along(frames))
        frames[[k]][[column]] <- as.character(frames[[k]][[column]])
  }
  frames
}

#' @evalNamespace paste0("S3method(as.data.frame, ", names(.quantSlots), ", .compositeFrame)")
NULL

# The entry each row names along one dimension, as a dimension name.
.frameKeys <- function(column) {
  if (is.factor(column)) return(as.character(column))
  if (is.numeric(column)) {
    whole <- is.finite(column) & column == round(column)
    keys <- as.character(column)
    keys[whole] <- sprintf("%.0f", column[whole])
    return(keys)
  }
  as.character(column)
}

.hasInfinite <- function(column) {
  if (is.factor(column)) column <- as.character(column)
  if (is.character(column))
    column <- suppressWarnings(as.numeric(column))
  is.numeric(column) && any(is.infinite(column))
}

# Whether every key is a whole number written the plain way ("2001", not
# "02001" or "2001.0"): such names are sorted as numbers.
.plainWholeNumbers <- function(keys) {
  numbers <- suppressWarnings(as.numeric(keys))
  !anyNA(numbers) && all(numbers == round(numbers)) &&
    identical(sprintf("%.0f", numbers), keys)
}

# The entries of dimension k, in order: factors keep their levels' order
# (those in use); iterations keep their order of first appearance; other
# numbers are sorted, and whole-number ages and years run from the smallest
# to the largest, so that the ones missing become NA rather than a gap;
# other names keep their order of first appearance.
.frameEntries <- function(column, keys, k) {
  if (is.factor(column)) {
    levels <- levels(column)
    return(levels[levels %in% keys])
  }
  unique_keys <- unique(keys)
  # Iterations keep their order, as units, seasons and areas do: a quant
  # array's iterations "5", "2" come back as they went.
  if (.quantDimLabels[k] == "iter") return(unique_keys)
  filled <- .filledRange(unique_keys, k)
  if (!is.null(filled)) return(sprintf("%.0f", seq(filled[1L], filled[2L])))
  if (is.numeric(column) || .plainWholeNumbers(unique_keys))
    return(unique_keys[order(as.numeric(unique_keys))])
  unique_keys
}

# The first and last of whole-number ages or years, which are filled in
# between; NULL for other dimensions and names.
.filledRange <- function(unique_keys, k) {
  if (k > 2L || length(unique_keys) < 2L || !.plainWholeNumbers(unique_keys))
    return(NULL)
  range(as.numeric(unique_keys))
}

# The number of entries of dimension k, as .frameEntries() gives them,
# without building them.
.frameExtent <- function(column, keys, k) {
  if (is.factor(column)) return(sum(levels(column) %in% keys))
  unique_keys <- unique(keys)
  filled <- .filledRange(unique_keys, k)
  if (is.null(filled)) length(unique_keys) else filled[2L] - filled[1L] + 1
}

.stopOnDuplicateRows <- function(frame, index) {
  twice <- duplicated(index)
  if (!any(twice)) return(invisible())
  present <- intersect(.frameDimColumns, names(frame))
  if (!length(present))
    .marStop("the data frame has ", nrow(frame), " rows but none of the ",
             "columns ", paste(.frameDimColumns, collapse = ", "), " that ",
             "say where each value sits, so it holds one value: add those ",
             "columns, or give MarQuant() the values as a vector or array",
             kind = "input")
  row <- which(index == index[which(twice)[1L]])[1:2]
  where <- paste(present, vapply(present, function(col)
    as.character(frame[[col]][row[1L]]), character(1)), sep = " ",
    collapse = ", ")
  .marStop("the data frame has ", sum(twice), " duplicate combination",
           if (sum(twice) > 1L) "s", " of ", paste(present, collapse = ", "),
           " (rows ", row[1L], " and ", row[2L], ": ", where, "): give each ",
           "value once, or summarise the duplicates first", kind = "input")
}

# Whole-number ages and years are filled in from the first to the last, so
# one mistyped year (200301 for 2003) would spread a few rows over hundreds
# of thousands of years of NA, or ask for more memory than there is.
# Refuses a frame whose array would hold more than `spread` cells per row,
# naming the dimension that spreads most and the rows at its ends. Cells
# that the frame's own entries span (20 units by 20 iterations in 20 rows)
# are what it states, not a spread: only the filling counts.
.checkSpread <- function(frame, keys, d, spread) {
  rows <- nrow(frame)
  cells <- prod(d)
  stated <- prod(vapply(keys, function(k) if (is.null(k)) 1 else
    as.double(length(unique(k))), numeric(1)))
  if (cells <= spread * max(rows, stated)) return(invisible())
  # The age or year dimension whose filling adds most entries.
  added <- vapply(1:2, function(k) {
    if (is.null(keys[[k]])) 1 else d[k] / length(unique(keys[[k]]))
  }, numeric(1))
  k <- which.max(added)
  what <- .quantDimLabels[k]
  numbers <- as.numeric(keys[[k]])
  ends <- c(which.min(numbers), which.max(numbers))
  .marStop("the data frame's ", what, "s run from ", keys[[k]][ends[1L]],
           " (row ", ends[1L], ") to ", keys[[k]][ends[2L]], " (row ",
           ends[2L], "): filled in from the first to the last, that is ",
           format(d[k], big.mark = ",", scientific = FALSE), " ", what,
           "s, and its ", rows, " rows would spread over ",
           format(cells, big.mark = ",", scientific = FALSE),
           " cells. Correct a mistyped ", what, ", or allow the spread ",
           "with MarQuant(df, spread = Inf)", kind = "input")
}

.frameUnits <- function(frame, units) {
  if (!is.null(units)) return(units)
  u <- attr(frame, "units", exact = TRUE)
  if (is.character(u) && length(u) == 1L && !is.na(u)) return(unname(u))
  if (is.character(u) && "slot" %in% names(frame) && !is.null(names(u))) {
    slots <- unique(as.character(frame$slot))
    if (length(slots) == 1L && slots %in% names(u)) return(unname(u[[slots]]))
  }
  "NA"
}

#' @name MarQuant
#' @rdname MarQuant
#' @section From a data frame:
#' `object` may be a long data frame, one row per value, as
#' [as.data.frame()][as.data.frame.MarQuant] makes: a column `data` holds
#' the values, and the columns `age`, `year`, `unit`, `season`, `area` and
#' `iter` (found by name, in any order, as numbers, character or factors)
#' say where each value sits. A dimension without a column has one entry.
#' Combinations that no row gives are NA; whole-number ages and years run
#' from the smallest to the largest, so a missing year is a year of NA.
#' Entries are in the order of a factor's levels, of whole numbers (for
#' ages and years), or else of first appearance; iterations are always in
#' their order of first appearance (or of a factor's levels). A data frame
#' whose ages or years, filled in, would spread its rows over more than
#' `spread` cells per row (a mistyped year) is refused; the cells that the
#' frame's own entries span (20 units by 20 iterations in 20 rows) do not
#' count as a spread. A combination given twice, missing values in the
#' dimension columns, no `data` column and a data frame stacking several
#' slots are refused. The units are `units` when given, else the data
#' frame's attribute "units". `MarQuant(as.data.frame(q))` is identical to
#' `q` (an array that keeps a sixth dimension of one iteration comes back
#' with five, as from any data).
NULL

# A "MarQuant" from a long data frame as as.data.frame() makes.
.quantFromFrame <- function(frame, dimnames = NULL, units = NULL,
                            spread = 10) {
  if (!is.null(dimnames))
    .marStop("a data frame names its own dimensions: give 'dimnames' only ",
             "with a vector, matrix or array", kind = "input")
  if (!is.numeric(spread) || length(spread) != 1L || is.na(spread) ||
      spread < 1)
    .marStop("'spread' is one number of at least 1 (Inf allows any spread)",
             kind = "input")
  if (!"data" %in% names(frame))
    .marStop("a data frame for MarQuant() needs a column 'data' holding the ",
             "values, and columns naming their ",
             paste(.frameDimColumns, collapse = ", "), kind = "input")
  if ("slot" %in% names(frame) && length(unique(frame$slot)) > 1L)
    .marStop("the data frame stacks several slots (",
             paste(utils::head(unique(as.character(frame$slot)), 4L),
                   collapse = ", "),
             "): take one, for example subset(df, slot == \"",
             as.character(frame$slot[1L]), "\")", kind = "input")
  if (!nrow(frame))
    .marStop("the data frame has no rows: a quant array needs at least one ",
             "value", kind = "shape")
  # The keys of every dimension, and the extents they give, before any
  # entry is built: filling ages and years may ask for too many.
  keys <- vector("list", 6L)
  d <- rep(1, 6L)
  for (k in seq_along(.frameDimColumns)) {
    column <- frame[[.frameDimColumns[k]]]
    if (!is.null(column)) {
      if (anyNA(column))
        .marStop("column '", .frameDimColumns[k], "' has missing values: ",
                 "every row needs its ", .frameDimColumns[k], kind = "input")
      # Ages and years run from the first to the last.
      if (k <= 2L && .hasInfinite(column))
        .marStop("column '", .frameDimColumns[k], "' has infinite values: ",
                 "every row needs a finite ", .frameDimColumns[k],
                 kind = "input")
      keys[[k]] <- .frameKeys(column)
      d[k] <- .frameExtent(column, keys[[k]], k)
    }
  }
  .checkSpread(frame, keys, d, spread)
  names <- vector("list", 6L)
  # Positions as doubles: a large array's linear index overflows integers.
  index <- rep(1, nrow(frame))
  stride <- 1
  for (k in seq_along(.frameDimColumns)) {
    if (is.null(keys[[k]])) {
      names[k] <- list(.defaultDimNames(k, 1L))
    } else {
      names[[k]] <- .frameEntries(frame[[.frameDimColumns[k]]], keys[[k]], k)
      index <- index + (match(keys[[k]], names[[k]]) - 1) * stride
    }
    stride <- stride * length(names[[k]])
  }
  d <- lengths(names)
  .stopOnDuplicateRows(frame, index)
  values <- frame$data
  if (!is.numeric(values) && !is.logical(values))
    .marStop("column 'data' must hold numbers, not ",
             paste0('"', class(values)[1L], '"'), kind = "input")
  a <- array(if (is.logical(values)) NA else NA_real_, d)
  if (is.integer(values)) storage.mode(a) <- "integer"
  a[index] <- values
  MarQuant(a, dimnames = stats::setNames(names, .quantDimLabels),
           units = .frameUnits(frame, units))
}
