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

# One method for every composite class, registered for each in NAMESPACE.
.compositeFrame <- function(x, row.names = NULL, optional = FALSE, ...) {
  class <- class(x)[1L]
  validObject(x)
  slots <- .quantSlots[[intersect(c(class, is(x)), names(.quantSlots))[1L]]]
  frames <- lapply(slots, function(s) .quantFrame(slot(x, s)))
  # A column that is numbers in one slot and names in another becomes
  # names throughout, rather than factor codes or a failed rbind().
  for (column in .frameDimColumns) {
    kinds <- vapply(frames, function(f) class(f[[column]])[1L], character(1))
    if (length(unique(kinds)) > 1L)
      for (k in seq_along(frames))
        frames[[k]][[column]] <- as.character(frames[[k]][[column]])
  }
  rows <- vapply(frames, nrow, integer(1))
  out <- do.call(rbind, frames)
  out <- cbind(slot = factor(rep(slots, rows), levels = slots), out)
  rownames(out) <- NULL
  attr(out, "units") <- vapply(slots, function(s) slot(x, s)@units,
                               character(1))
  out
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
# (those in use); numbers are sorted, and whole-number ages and years run
# from the smallest to the largest, so that the ones missing become NA
# rather than a gap; other names keep their order of first appearance.
.frameEntries <- function(column, keys, k) {
  if (is.factor(column)) {
    levels <- levels(column)
    return(levels[levels %in% keys])
  }
  unique_keys <- unique(keys)
  if (is.numeric(column) || .plainWholeNumbers(unique_keys)) {
    numbers <- as.numeric(unique_keys)
    if (.quantDimLabels[k] %in% c("age", "year") &&
        .plainWholeNumbers(unique_keys) && length(numbers) > 1L)
      return(sprintf("%.0f", seq(min(numbers), max(numbers))))
    return(unique_keys[order(numbers)])
  }
  unique_keys
}

.stopOnDuplicateRows <- function(frame, index) {
  twice <- duplicated(index)
  if (!any(twice)) return(invisible())
  row <- which(index == index[which(twice)[1L]])[1:2]
  present <- intersect(.frameDimColumns, names(frame))
  where <- paste(present, vapply(present, function(col)
    as.character(frame[[col]][row[1L]]), character(1)), sep = " ",
    collapse = ", ")
  stop("the data frame has ", sum(twice), " duplicate combination",
       if (sum(twice) > 1L) "s", " of ", paste(present, collapse = ", "),
       " (rows ", row[1L], " and ", row[2L], ": ", where, "): give each ",
       "value once, or summarise the duplicates first", call. = FALSE)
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
#' Entries are in the order of a factor's levels, of whole numbers, or else
#' of first appearance. A combination given twice, missing values in the
#' dimension columns, no `data` column and a data frame stacking several
#' slots are refused. The units are `units` when given, else the data
#' frame's attribute "units". `MarQuant(as.data.frame(q))` is identical to
#' `q` (an array that keeps a sixth dimension of one iteration comes back
#' with five, as from any data).
NULL

# A "MarQuant" from a long data frame as as.data.frame() makes.
.quantFromFrame <- function(frame, dimnames = NULL, units = NULL) {
  if (!is.null(dimnames))
    stop("a data frame names its own dimensions: give 'dimnames' only with ",
         "a vector, matrix or array", call. = FALSE)
  if (!"data" %in% names(frame))
    stop("a data frame for MarQuant() needs a column 'data' holding the ",
         "values, and columns naming their ",
         paste(.frameDimColumns, collapse = ", "), call. = FALSE)
  if ("slot" %in% names(frame) && length(unique(frame$slot)) > 1L)
    stop("the data frame stacks several slots (",
         paste(utils::head(unique(as.character(frame$slot)), 4L), collapse = ", "),
         "): take one, for example subset(df, slot == \"",
         as.character(frame$slot[1L]), "\")", call. = FALSE)
  if (!nrow(frame))
    stop("the data frame has no rows: a quant array needs at least one value",
         call. = FALSE)
  d <- integer(6L)
  names <- vector("list", 6L)
  # Positions as doubles: a large array's linear index overflows integers.
  index <- rep(1, nrow(frame))
  stride <- 1
  for (k in seq_along(.frameDimColumns)) {
    column <- frame[[.frameDimColumns[k]]]
    if (is.null(column)) {
      names[k] <- list(.defaultDimNames(k, 1L))
    } else {
      if (anyNA(column))
        stop("column '", .frameDimColumns[k], "' has missing values: every ",
             "row needs its ", .frameDimColumns[k], call. = FALSE)
      # Ages and years run from the first to the last.
      if (k <= 2L && .hasInfinite(column))
        stop("column '", .frameDimColumns[k], "' has infinite values: every ",
             "row needs a finite ", .frameDimColumns[k], call. = FALSE)
      keys <- .frameKeys(column)
      names[[k]] <- .frameEntries(column, keys, k)
      at <- match(keys, names[[k]])
      index <- index + (at - 1L) * stride
    }
    d[k] <- length(names[[k]])
    stride <- stride * d[k]
  }
  .stopOnDuplicateRows(frame, index)
  values <- frame$data
  if (!is.numeric(values) && !is.logical(values))
    stop("column 'data' must hold numbers, not ",
         paste0('"', class(values)[1L], '"'), call. = FALSE)
  a <- array(if (is.logical(values)) NA else NA_real_, d)
  if (is.integer(values)) storage.mode(a) <- "integer"
  a[index] <- values
  MarQuant(a, dimnames = stats::setNames(names, .quantDimLabels),
           units = .frameUnits(frame, units))
}
