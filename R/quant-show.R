# Printing of quant arrays: a compact show() and a summary(). Both cope
# with any valid object, including one whose units, seasons or areas have
# no names.

# A short description of a dimension's names: "2001-2010" for a run of
# whole numbers, else the first few names.
.describeNames <- function(names) {
  if (is.null(names)) return("unnamed")
  n <- length(names)
  values <- strtoi(names, 10L)
  if (n >= 2L && !anyNA(values) && all(diff(values) == 1L))
    return(paste0(trimws(names[1L]), "-", trimws(names[n])))
  .shownNames(names)
}

.describeShape <- function(x) paste(dim(x), collapse = " x ")

# The names of dimension k of x, or its positions when it has none.
.namesOrPositions <- function(x, k) {
  names <- dimnames(x)[[k]]
  if (is.null(names)) as.character(seq_len(dim(x)[k])) else names
}

# The values of one age-by-year slice, or the median over iterations of
# each cell when there are several. Iterations that are quantiles (named
# "5%", "50%", ...) are each a row of their own under their age: their
# median would be a quantile of quantiles, a number that means nothing.
.sliceValues <- function(x, unit, season, area) {
  a <- x@.Data
  d <- dim(a)
  cells <- if (length(d) == 6L) a[, , unit, season, area, , drop = FALSE]
           else a[, , unit, season, area, drop = FALSE]
  ages <- .namesOrPositions(x, 1L)
  years <- .namesOrPositions(x, 2L)
  quantiles <- .quantileIterations(x)
  if (!is.null(quantiles)) {
    # Rows by age, and within an age by quantile, in the object's order.
    values <- matrix(aperm(array(cells, c(d[1L], d[2L], d[6L])), c(3L, 1L, 2L)),
                     d[1L] * d[6L], d[2L])
    rows <- if (d[1L] == 1L) list(iter = quantiles)
            else list(`age iter` = paste(rep(format(ages), each = d[6L]),
                                         format(quantiles)))
    dimnames(values) <- c(rows, list(year = years))
    return(values)
  }
  values <- if (length(d) == 6L && d[6L] > 1L)
    apply(cells, c(1L, 2L), stats::median, na.rm = TRUE)
  else matrix(cells, d[1L], d[2L])
  dimnames(values) <- list(age = ages, year = years)
  values
}

# The names of x's iterations when they are quantiles, else NULL.
.quantileIterations <- function(x) {
  d <- dim(x)
  if (length(d) != 6L) return(NULL)
  names <- dimnames(x)[[6L]]
  if (is.null(.quantilePercents(names))) NULL else trimws(names)
}

.quantHeader <- function(x) {
  d <- dim(x)
  dn <- dimnames(x)
  plural <- function(n, word) paste0(n, " ", word, if (n != 1L) "s")
  parts <- c(paste0(plural(d[1L], "age"), " (", .describeNames(dn[[1L]]), ")"),
             paste0(plural(d[2L], "year"), " (", .describeNames(dn[[2L]]), ")"),
             plural(d[3L], "unit"), plural(d[4L], "season"),
             plural(d[5L], "area"),
             plural(if (length(d) == 6L) d[6L] else 1L, "iteration"))
  paste0("A \"MarQuant\": ", paste(parts, collapse = " x "),
         "; units: ", x@units)
}

#' Printing and summaries
#'
#' A "MarQuant" prints its shape, its units and its values as one
#' age-by-year table per unit, season and area (with several iterations,
#' the median of each cell). Iterations that are quantiles, named "5%",
#' "50%", "95%" as `applyOver(x, "iter", quantile, c(0.05, 0.5, 0.95))`
#' names them, print as they are: one row per quantile (under each age). Stocks, populations, catches, fleets, indices
#' and fits print a summary: name, range and each quant slot's extents and
#' units. `summary()` says the same at more length, with the range of the
#' values of each quant array.
#'
#' @param object a "MarQuant", or an object of one of the composite
#'   classes.
#' @param ... unused.
#' @return `show()` returns nothing; `summary()` returns an object that
#'   prints the summary.
#' @examples
#' n <- MarQuant(matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003),
#'               units = "1000")
#' n
#' summary(n)
#' stk <- MarStock(n, name = "cod")
#' stk
#' summary(stk)
#' @name MarTide-show
#' @aliases show,MarQuant-method summary,MarQuant-method
#' @exportMethod show summary
NULL

setMethod("show", "MarQuant", function(object) {
  cat(.quantHeader(object), "\n", sep = "")
  d <- dim(object)
  label <- lapply(3:5, function(k) .namesOrPositions(object, k))
  quantiles <- .quantileIterations(object)
  if (!is.null(quantiles))
    cat(if (length(quantiles) == 1L) "quantile" else "quantiles",
        " over iterations: ", paste(quantiles, collapse = ", "), "\n", sep = "")
  else if (length(d) == 6L && d[6L] > 1L)
    cat("median of ", d[6L], " iterations\n", sep = "")
  for (area in seq_len(d[5L])) for (season in seq_len(d[4L]))
    for (unit in seq_len(d[3L])) {
      if (prod(d[3:5]) > 1L)
        cat("\nunit ", label[[1L]][unit], ", season ", label[[2L]][season],
            ", area ", label[[3L]][area], ":\n", sep = "")
      print(.sliceValues(object, unit, season, area))
    }
  invisible()
})

# summary() results: lines of text that print themselves.
.summaryLines <- function(lines) structure(list(lines = lines),
                                           class = "MarTideSummary")

#' @export
print.MarTideSummary <- function(x, ...) {
  cat(x$lines, sep = "\n")
  invisible(x)
}

.valueLine <- function(x) {
  v <- as.vector(x@.Data)
  if (all(is.na(v))) return("all NA")
  s <- summary(as.double(v))
  shown <- vapply(s, function(v) format(v, digits = 4L), character(1))
  paste(paste0(names(s), " ", shown), collapse = ", ")
}

setMethod("summary", "MarQuant", function(object, ...) {
  nd <- length(dim(object))
  dn <- dimnames(object)
  if (is.null(dn)) dn <- vector("list", nd)
  labels <- names(dn)
  if (is.null(labels)) labels <- character(nd)
  labels[!nzchar(labels)] <- .quantDimLabels[seq_len(nd)][!nzchar(labels)]
  lines <- c(.quantHeader(object),
             paste0("  ", format(labels), "  ",
                    vapply(dn, .describeNames, character(1))),
             paste0("  values: ", .valueLine(object)))
  .summaryLines(lines)
})

