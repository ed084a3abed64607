# Units of measurement of quant arrays: the units() accessors, and the
# units that arithmetic and the mathematical functions derive. Units are
# strings; "NA" means unknown, and "1" a pure number. Derived units are
# written so that they read left to right ("1000 * kg", "1/kg", "kg^2"),
# and are "NA" wherever they cannot be known.

.knownUnits <- function(u) length(u) == 1L && !is.na(u) && nzchar(u) && u != "NA"

# A unit that needs no brackets when raised to a power or divided into: a
# single word or number, possibly raised to a power already. The answer for
# each unit is kept: arithmetic asks on every call, and a session meets few
# units.
.simpleMemo <- new.env(hash = TRUE, parent = emptyenv())
.simpleUnits <- function(u) {
  known <- .simpleMemo[[u]]
  if (!is.null(known)) return(known)
  simple <- grepl("^[[:alnum:]._]+(\\^-?[0-9.]+)?$", u)
  if (length(.simpleMemo) < 1000L) assign(u, simple, envir = .simpleMemo)
  simple
}

.formatPower <- function(p) {
  if (p == round(p) && abs(p) < 1e6) as.character(as.integer(p))
  else as.character(signif(p, 6L))
}

# u^p.
.unitsPower <- function(u, p) {
  if (!.knownUnits(u) || length(p) != 1L || !is.finite(p)) return("NA")
  if (u == "1" || p == 0) return("1")
  if (p == 1) return(u)
  if (p == -1) return(.unitsReciprocal(u))
  # A word raised to a power already: the powers multiply.
  raised <- "^([[:alnum:]._]+)\\^(-?[0-9.]+)$"
  if (grepl("^", u, fixed = TRUE) && grepl(raised, u)) {
    base <- sub(raised, "\\1", u)
    # The power read back carries six significant digits: the product is
    # good to five, so (kg^(1/3))^3 is kg.
    p <- signif(p * as.numeric(sub(raised, "\\2", u)), 5L)
    if (p == 1) return(base)
    if (p == 0) return("1")
  } else {
    base <- if (.simpleUnits(u)) u else paste0("(", u, ")")
  }
  paste0(base, "^", .formatPower(p))
}

# Whether u is one group in brackets: its first bracket closes at its end.
.oneGroup <- function(u) {
  if (!startsWith(u, "(") || !endsWith(u, ")")) return(FALSE)
  chars <- strsplit(u, "", fixed = TRUE)[[1L]]
  depth <- cumsum((chars == "(") - (chars == ")"))
  # The first bracket closes where the depth first comes back to 0.
  which(depth == 0L)[1L] == length(chars)
}

# 1/u. "1/" comes off only where the rest of u is what it divides: one unit
# or one group in brackets ("1/kg * t" is t per kg, whose reciprocal is not
# "kg * t").
.unitsReciprocal <- function(u) {
  if (!.knownUnits(u)) return("NA")
  if (u == "1") return("1")
  if (startsWith(u, "1/")) {
    inner <- substring(u, 3L)
    if (.simpleUnits(inner)) return(inner)
    if (.oneGroup(inner)) return(substring(inner, 2L, nchar(inner) - 1L))
  }
  paste0("1/", if (.simpleUnits(u)) u else paste0("(", u, ")"))
}

# Units whose kind and scale the package knows: masses and counts, the
# units of weights, biomass and numbers. Other strings ("f", "m", derived
# units) are labels whose meaning it does not know.
.unitKinds <- c(g = "mass", kg = "mass", t = "mass",
                "1" = "count", "10" = "count", "100" = "count",
                "1000" = "count", "1e6" = "count", "1000000" = "count",
                # What units(x) <- 1e6 stores.
                "1e+06" = "count")

.kindPlurals <- c(mass = "masses", count = "counts")

# Sums, differences and remainders need operands in the same units: 500 kg
# plus 1 t is neither 501 kg nor 501 t. Two units of known kinds that
# differ are refused; labels the package does not know (fishing and
# natural mortality as "f" and "m", which add up) give unknown units, as
# unknown ones ("NA") do.
.checkLikeUnits <- function(op, u1, u2) {
  if (!.knownUnits(u1) || !.knownUnits(u2) || identical(u1, u2))
    return(invisible())
  kinds <- .unitKinds[c(u1, u2)]
  if (anyNA(kinds)) return(invisible())
  .marStop("quant arrays in \"", u1, "\" and \"", u2, "\" cannot be combined ",
           "with ", op, ": ",
           if (kinds[[1L]] == kinds[[2L]])
             paste0("both are ", .kindPlurals[[kinds[[1L]]]], ", on different scales")
           else paste0("one is a ", kinds[[1L]], " and the other a ", kinds[[2L]]),
           ". Convert one of them to the other's units and set them with ",
           "units(x) <- \"", u2, "\", or set the units that are meant if ",
           "the two are the same", kind = "units")
}

# Whether two units are known masses, or known counts, both.
.sameKind <- function(u1, u2) {
  if (!.knownUnits(u1) || !.knownUnits(u2)) return(FALSE)
  kinds <- .unitKinds[c(u1, u2)]
  !anyNA(kinds) && kinds[[1L]] == kinds[[2L]]
}

# The units of e1 op e2 for two quant arrays.
.combinedUnits <- function(op, u1, u2) {
  if ((op == "+" || op == "-" || op == "%%" || op == "%/%") &&
      !identical(u1, u2)) .checkLikeUnits(op, u1, u2)
  switch(op,
    "+" = , "-" = , "%%" = if (identical(u1, u2)) u1 else "NA",
    "*" = , "/" = if (.knownUnits(u1) && .knownUnits(u2)) .memoUnits(op, u1, u2)
                  else "NA",
    "^" = if (identical(u1, "1") && identical(u2, "1")) "1" else "NA",
    "%/%" = if (identical(u1, u2) && .knownUnits(u1)) "1" else "NA",
    "NA")
}

# The units of a product, a quotient or a power of known units: u1 * u2,
# u1 / u2, or u1 ^ u2 for a power written as a number.
.deriveUnits <- function(op, u1, u2) {
  switch(op,
    "*" = if (u1 == "1") u2 else if (u2 == "1") u1
          else if (u1 == u2) .unitsPower(u1, 2) else paste(u1, "*", u2),
    "/" = if (u1 == u2) "1" else if (u2 == "1") u1
          else if (u1 == "1") .unitsReciprocal(u2)
          else paste(u1, "/", if (.simpleUnits(u2)) u2 else paste0("(", u2, ")")),
    "^" = .unitsPower(u1, as.numeric(u2)))
}

# Derived units are kept by operator and operands: arithmetic asks on
# every call, string work costs more than the arithmetic on small arrays,
# and a session meets few units.
.unitsMemo <- new.env(hash = TRUE, parent = emptyenv())
.memoUnits <- function(op, u1, u2) {
  known <- .unitsMemo[[op]][[u1]][[u2]]
  if (!is.null(known)) return(known)
  by_op <- .unitsMemo[[op]]
  if (is.null(by_op)) {
    by_op <- new.env(hash = TRUE, parent = emptyenv())
    assign(op, by_op, envir = .unitsMemo)
  }
  by_first <- by_op[[u1]]
  if (is.null(by_first)) {
    if (length(by_op) >= 1000L) rm(list = ls(by_op, all.names = TRUE), envir = by_op)
    by_first <- new.env(hash = TRUE, parent = emptyenv())
    assign(u1, by_first, envir = by_op)
  }
  derived <- .deriveUnits(op, u1, u2)
  if (length(by_first) < 1000L) assign(u2, derived, envir = by_first)
  derived
}

# The units of q op x, or x op q when !quant_first, for a quant array of
# units u and plain numbers x, which have no units.
.plainUnits <- function(op, u, x, quant_first) {
  switch(op,
    "+" = , "-" = , "*" = u,
    "/" = if (quant_first) u
          else if (.knownUnits(u)) .memoUnits("/", "1", u) else "NA",
    "^" = if (!quant_first) { if (identical(u, "1")) "1" else "NA" }
          else {
            p <- if (length(x) == 1L) x else unique(as.vector(x))
            if (length(p) == 1L && is.finite(p) && .knownUnits(u))
              .memoUnits("^", u, as.character(p))
            else "NA"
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
#'   units,MarIndices-method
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
    .marStop(what, " must be one string, for example \"kg\"", kind = "units")
  as.character(value)
}

setReplaceMethod("units", "MarQuant", function(x, value) {
  x@units <- .checkUnits(value, "the units of a quant array")
  x
})
