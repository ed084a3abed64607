# Units of measurement of quant arrays: the units() accessors, and the
# units that arithmetic and the mathematical functions derive. Units are
# strings; "NA" means unknown, and "1" a pure number. Derived units are
# written so that they read left to right ("1000 * kg", "1/kg", "kg^2"),
# and are "NA" wherever they cannot be known.

.knownUnits <- function(u) length(u) == 1L && !is.na(u) && nzchar(u) && u != "NA"

# A unit that needs no brackets when raised to a power or divided into: a
# single word or number, possibly raised to a power already.
.simpleUnits <- function(u) grepl("^[[:alnum:]._]+(\\^-?[0-9.]+)?$", u)

.formatPower <- function(p) as.character(signif(p, 6L))

# u^p.
.unitsPower <- function(u, p) {
  if (!.knownUnits(u) || length(p) != 1L || !is.finite(p)) return("NA")
  if (u == "1" || p == 0) return("1")
  if (p == 1) return(u)
  if (p == -1) return(.unitsReciprocal(u))
  parts <- regmatches(u, regexec("^([[:alnum:]._]+)\\^(-?[0-9.]+)$", u))[[1L]]
  if (length(parts)) {
    base <- parts[2L]
    p <- p * as.numeric(parts[3L])
    if (p == 1) return(base)
  } else {
    base <- if (.simpleUnits(u)) u else paste0("(", u, ")")
  }
  paste0(base, "^", .formatPower(p))
}

# 1/u.
.unitsReciprocal <- function(u) {
  if (!.knownUnits(u)) return("NA")
  if (u == "1") return("1")
  inner <- sub("^1/", "", u)
  if (!identical(inner, u)) return(sub("^\\((.*)\\)$", "\\1", inner))
  paste0("1/", if (.simpleUnits(u)) u else paste0("(", u, ")"))
}

# The units of e1 op e2 for two quant arrays.
.combinedUnits <- function(op, u1, u2) {
  known <- .knownUnits(u1) && .knownUnits(u2)
  same <- identical(u1, u2)
  switch(op,
    "+" = , "-" = if (same) u1 else "NA",
    "*" = if (!known) "NA" else if (u1 == "1") u2 else if (u2 == "1") u1
          else if (same) .unitsPower(u1, 2) else paste(u1, "*", u2),
    "/" = if (!known) "NA" else if (same) "1" else if (u2 == "1") u1
          else if (u1 == "1") .unitsReciprocal(u2)
          else paste(u1, "/", if (.simpleUnits(u2)) u2 else paste0("(", u2, ")")),
    "^" = if (identical(u1, "1") && identical(u2, "1")) "1" else "NA",
    "%%" = if (same) u1 else "NA",
    "%/%" = if (same && known) "1" else "NA",
    "NA")
}

# The units of q op x, or x op q when !quant_first, for a quant array of
# units u and plain numbers x, which have no units.
.plainUnits <- function(op, u, x, quant_first) {
  switch(op,
    "+" = , "-" = , "*" = u,
    "/" = if (quant_first) u else .unitsReciprocal(u),
    "^" = if (!quant_first) { if (identical(u, "1")) "1" else "NA" }
          else {
            p <- unique(as.vector(x))
            if (length(p) == 1L) .unitsPower(u, as.double(p)) else "NA"
          },
    "%%" = , "%/%" = if (quant_first) u else "NA",
    "NA")
}

# Mathematical functions that keep units, and those of pure numbers.
.unitKeepingMath <- c("abs", "floor", "ceiling", "trunc", "round", "signif",
                      "cummax", "cummin", "cumsum")

.mathUnits <- function(fun, u) {
  if (fun %in% .unitKeepingMath) return(u)
  if (fun == "sqrt") return(.unitsPower(u, 0.5))
  if (fun == "sign") return("1")
  if (identical(u, "1")) "1" else "NA"
}

#' Units of measurement
#'
#' `units(x)` gives the units of a "MarQuant" (one string; "NA" when they
#' are unknown), of each quant slot of a stock, population, catch, fleet,
#' index or fit as a named character vector, and of each index of a
#' "MarIndices" as a list of such vectors. `units(x) <- value` sets them:
#' one string for a "MarQuant", and for a composite a named vector or list,
#' one string per slot to change. Arithmetic derives the units of its
#' results; see [MarQuant-arithmetic].
#'
#' @param x a "MarQuant", a composite object or a "MarIndices".
#' @param value the units: one string, or for a composite a named vector
#'   or list of strings.
#' @return `units()` gives the units; `units<-` gives `x` with the new units.
#' @examples
#' w <- MarQuant(matrix(1, 2, 2), units = "kg")
#' units(w)
#' units(w) <- "t"
#' units(w)
#' units(w * w)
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
