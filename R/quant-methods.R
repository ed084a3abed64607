# Methods that make a "MarQuant" behave as an R user expects of an array:
# arithmetic that keeps the class and refuses operands with other names,
# subsetting that keeps all dimensions, a compact show() and units().

# A short description of a dimension's names: "2001-2010" for a run of
# whole numbers, else the first few names.
.describeNames <- function(names) {
  if (is.null(names)) return("unnamed")
  n <- length(names)
  values <- .wholeNumbers(names)
  if (n >= 2L && !anyNA(values) && all(diff(values) == 1L))
    return(paste0(trimws(names[1L]), "-", trimws(names[n])))
  shown <- if (n > 6L) c(names[1:5], "...") else names
  paste(shown, collapse = ", ")
}

.describeShape <- function(x) {
  d <- dim(x)
  paste(d, collapse = " x ")
}

# Operands are combined element by element only when they have the same
# shape and the same names along every dimension; by position alone, the
# ages or years of one would silently meet other ages or years of the other.
.stopUnlessConformable <- function(e1, e2) {
  d1 <- dim(e1)
  d2 <- dim(e2)
  if (!identical(d1, d2))
    stop("quant arrays of different shapes cannot be combined (",
         .describeShape(e1), " and ", .describeShape(e2), "): subset them to ",
         "the same ages, years, units, seasons, areas and iterations",
         call. = FALSE)
  n1 <- dimnames(e1)
  n2 <- dimnames(e2)
  for (k in seq_along(d1)) {
    a <- as.character(n1[[k]])
    b <- as.character(n2[[k]])
    if (!identical(a, b))
      stop("quant arrays with different ", .quantDimLabels[k], " names ",
           "cannot be combined (", .describeNames(a), " and ",
           .describeNames(b), "): subset them to the same ",
           .quantDimLabels[k], "s first", call. = FALSE)
  }
}

# The units of e1 op e2. Sums and differences keep shared units; products
# and quotients of known units join them; anything else has unknown units.
.combinedUnits <- function(op, u1, u2) {
  known <- function(u) !is.na(u) && nzchar(u) && u != "NA"
  if (op %in% c("+", "-"))
    return(if (identical(u1, u2)) u1 else "NA")
  if (op == "/" && known(u1) && identical(u1, u2)) return("1")
  if (op %in% c("*", "/") && known(u1) && known(u2))
    return(paste(u1, op, u2))
  if (op %in% c("^", "%%", "%/%")) return(u1)
  "NA"
}

# The base operator of a group generic's member: applied to the plain
# arrays, it saves callGeneric()'s second dispatch on every operation.
.baseOp <- function(op) get(op, envir = baseenv(), mode = "function")

# A "MarQuant" holding `values` (an array of x's shape) under x's names.
.withValues <- function(x, values, units = x@units) {
  .asQuant(array(values, dim(x), dimnames(x)), units)
}

#' Arithmetic and comparisons of quant arrays
#'
#' Two "MarQuant" objects combine element by element into a "MarQuant"
#' when they have the same shape and the same dimension names; otherwise
#' an error says which dimension differs. They are never combined by
#' position. A "MarQuant" and a number (or a vector recycled along the
#' array) give a "MarQuant" with the array's names and units.
#'
#' Sums and differences keep units that both operands share, products and
#' quotients join them ("kg * 1000"); comparisons and logical operators
#' give a logical "MarQuant" without units.
#'
#' @param e1,e2 "MarQuant" objects or numbers.
#' @return A "MarQuant".
#' @examples
#' dn <- list(age = 1:3, year = 2001:2003)
#' n <- MarQuant(matrix(1:9, 3), dimnames = dn, units = "1000")
#' w <- MarQuant(matrix(0.5, 3, 3), dimnames = dn, units = "kg")
#' n * w
#' n / w
#' n > 4
#' other <- MarQuant(matrix(1, 3, 3), dimnames = list(age = 1:3, year = 2002:2004))
#' try(n * other)
#' @name MarQuant-arithmetic
#' @aliases Arith,MarQuant,MarQuant-method Compare,MarQuant,MarQuant-method
#'   Logic,MarQuant,MarQuant-method
#' @exportMethod Arith Compare Logic
NULL

setMethod("Arith", signature("MarQuant", "MarQuant"), function(e1, e2) {
  .stopUnlessConformable(e1, e2)
  .withValues(e1, .baseOp(.Generic)(e1@.Data, e2@.Data),
              .combinedUnits(.Generic, e1@units, e2@units))
})

setMethod("Compare", signature("MarQuant", "MarQuant"), function(e1, e2) {
  .stopUnlessConformable(e1, e2)
  .withValues(e1, .baseOp(.Generic)(e1@.Data, e2@.Data), "NA")
})

setMethod("Logic", signature("MarQuant", "MarQuant"), function(e1, e2) {
  .stopUnlessConformable(e1, e2)
  .withValues(e1, .baseOp(.Generic)(e1@.Data, e2@.Data), "NA")
})

#' @rdname MarQuant-arithmetic
#' @aliases Arith,MarQuant,numeric-method Arith,numeric,MarQuant-method
#'   Compare,MarQuant,numeric-method Compare,numeric,MarQuant-method
setMethod("Arith", signature("MarQuant", "numeric"), function(e1, e2) {
  .withValues(e1, .baseOp(.Generic)(e1@.Data, e2))
})

setMethod("Arith", signature("numeric", "MarQuant"), function(e1, e2) {
  .withValues(e2, .baseOp(.Generic)(e1, e2@.Data))
})

setMethod("Compare", signature("MarQuant", "numeric"), function(e1, e2) {
  .withValues(e1, .baseOp(.Generic)(e1@.Data, e2), "NA")
})

setMethod("Compare", signature("numeric", "MarQuant"), function(e1, e2) {
  .withValues(e2, .baseOp(.Generic)(e1, e2@.Data), "NA")
})

# The indices of a call to `[` or `[<-` on a quant array, one per
# dimension: those given, and every entry of each dimension left out, so
# that n[1:2, ] means every unit, season, area and iteration.
.quantIndex <- function(x, nindex, i, j, dots, missing_i, missing_j) {
  d <- dim(x)
  if (nindex > length(d))
    stop("a quant array has ", length(d), " dimensions, not ", nindex,
         call. = FALSE)
  index <- lapply(d, seq_len)
  if (!missing_i) index[[1L]] <- i
  if (nindex >= 2L && !missing_j) index[[2L]] <- j
  for (k in seq_along(dots)) if (!is.null(dots[[k]])) index[[k + 2L]] <- dots[[k]]
  lapply(index, function(ix) if (isS4(ix) && is(ix, "MarQuant")) ix@.Data else ix)
}

# The dot arguments of a `[` call, NULL for each one left empty. Each given
# one is evaluated through its own promise, where the caller wrote it.
.dotIndices <- function(exprs, env_elt) {
  lapply(seq_along(exprs), function(k) {
    if (identical(exprs[[k]], quote(expr = ))) NULL else env_elt(k)
  })
}

#' Subsetting quant arrays
#'
#' `x[i, j, ...]` keeps a "MarQuant" with all its five or six dimensions and
#' its units. Indices left out select every entry, so `n[1:2, ]`,
#' `n[, "2015"]` and `n[ages, years]` keep every unit, season, area and
#' iteration. With `drop = TRUE` the result is a plain array (or vector)
#' with the dimensions of one entry dropped, as for any R array. A single
#' index, as in `n[n > 5]` or `n[1:3]`, selects elements of the array in
#' R's order and gives a plain vector.
#'
#' `x[i, j, ...] <- value` assigns in the same way; `value` is a
#' "MarQuant" or numbers. The result is checked as a new object is: a
#' subset whose whole-number ages or years are not consecutive (`n[, c(1,
#' 3)]`) is refused, since the native library would read it under other
#' years.
#'
#' @param x a "MarQuant".
#' @param i,j,... indices of age, year, unit, season, area and iteration:
#'   positions, names or logical vectors.
#' @param drop whether to drop dimensions of one entry and return a plain
#'   array.
#' @param value the values to assign.
#' @return `[` gives a "MarQuant" (or a plain array or vector, see above);
#'   `[<-` gives `x` with the values assigned.
#' @examples
#' n <- MarQuant(matrix(1:12, 3), dimnames = list(age = 1:3, year = 2001:2004))
#' dim(n[1:2, ])
#' n[, "2003"]
#' n[2, , drop = TRUE]
#' n[n > 10]
#' n[1, "2001"] <- 0
#' n
#' @name MarQuant-subset
#' @aliases [,MarQuant-method [<-,MarQuant-method
#' @exportMethod [ [<-
NULL

setMethod("[", "MarQuant", function(x, i, j, ..., drop = FALSE) {
  nindex <- nargs() - 1L - !missing(drop)
  if (nindex == 1L && !missing(i)) {
    if (isS4(i) && is(i, "MarQuant")) i <- i@.Data
    return(x@.Data[i])
  }
  dots <- .dotIndices(as.list(substitute(list(...)))[-1L],
                      function(k) ...elt(k))
  index <- .quantIndex(x, nindex, i, j, dots, missing(i), missing(j))
  values <- do.call(`[`, c(list(x@.Data), index, list(drop = drop)))
  if (isTRUE(drop)) return(values)
  .asQuant(values, x@units)
})

setReplaceMethod("[", "MarQuant", function(x, i, j, ..., value) {
  nindex <- nargs() - 2L
  if (isS4(value) && is(value, "MarQuant")) value <- value@.Data
  values <- x@.Data
  if (nindex == 1L && !missing(i)) {
    if (isS4(i) && is(i, "MarQuant")) i <- i@.Data
    values[i] <- value
  } else {
    dots <- .dotIndices(as.list(substitute(list(...)))[-1L],
                        function(k) ...elt(k))
    index <- .quantIndex(x, nindex, i, j, dots, missing(i), missing(j))
    values <- do.call(`[<-`, c(list(values), index, list(value = value)))
  }
  .asQuant(values, x@units)
})

# The values of one age-by-year slice, or the median over iterations of
# each cell when there are several.
.sliceValues <- function(x, unit, season, area) {
  a <- x@.Data
  d <- dim(a)
  cells <- if (length(d) == 6L) a[, , unit, season, area, , drop = FALSE]
           else a[, , unit, season, area, drop = FALSE]
  values <- if (length(d) == 6L && d[6L] > 1L)
    apply(cells, c(1L, 2L), stats::median, na.rm = TRUE)
  else matrix(cells, d[1L], d[2L])
  dimnames(values) <- stats::setNames(dimnames(a)[1:2], c("age", "year"))
  values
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
#' the median of each cell). Stocks, populations, catches, fleets, indices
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
  dn <- dimnames(object)
  several <- length(d) == 6L && d[6L] > 1L
  if (several) cat("median of ", d[6L], " iterations\n", sep = "")
  for (area in seq_len(d[5L])) for (season in seq_len(d[4L]))
    for (unit in seq_len(d[3L])) {
      if (prod(d[3:5]) > 1L)
        cat("\nunit ", dn[[3L]][unit], ", season ", dn[[4L]][season],
            ", area ", dn[[5L]][area], ":\n", sep = "")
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
  dn <- dimnames(object)
  labels <- names(dn)
  if (is.null(labels)) labels <- .quantDimLabels[seq_along(dn)]
  lines <- c(.quantHeader(object),
             paste0("  ", format(labels), "  ",
                    vapply(dn, .describeNames, character(1))),
             paste0("  values: ", .valueLine(object)))
  .summaryLines(lines)
})

#' Units of measurement
#'
#' `units(x)` gives the units of a "MarQuant" (one string; "NA" when they
#' are unknown), or of each quant slot of a stock, population, catch,
#' fleet, index or fit as a named character vector. `units(x) <- value`
#' sets them: one string for a "MarQuant", and for a composite a named
#' vector or list, one string per slot to change.
#'
#' @param x a "MarQuant" or a composite object.
#' @param value the units: one string, or for a composite a named vector
#'   or list of strings.
#' @return `units()` gives the units; `units<-` gives `x` with the new units.
#' @examples
#' w <- MarQuant(matrix(1, 2, 2), units = "kg")
#' units(w)
#' units(w) <- "t"
#' units(w)
#' stk <- MarStock(w)
#' units(stk) <- c(stock.wt = "kg", stock.n = "1000")
#' units(stk)[c("stock.wt", "stock.n", "m")]
#' @name units
#' @aliases units,MarQuant-method units<-,MarQuant-method
#' @export units
#' @export "units<-"
NULL
setGeneric("units")
setGeneric("units<-")

setMethod("units", "MarQuant", function(x) x@units)

.checkUnits <- function(value, what) {
  if (is.factor(value)) value <- as.character(value)
  if ((!is.character(value) && !is.numeric(value)) || length(value) != 1L ||
      is.na(value))
    stop(what, " must be one string, for example \"kg\"", call. = FALSE)
  as.character(value)
}

setReplaceMethod("units", "MarQuant", function(x, value) {
  x@units <- .checkUnits(value, "the units of a quant array")
  x
})
