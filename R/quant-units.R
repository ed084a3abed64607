# Units of measurement of quant arrays: the units() accessors, the units
# that arithmetic and the mathematical functions derive, and the reading
# of units by a unit system, by which sums convert. Units are strings;
# "NA" means unknown, and "1" a pure number. Derived units are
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

# Units as a unit system reads them. Each units string is parsed once and
# the answer kept: arithmetic asks on every call, and a session meets few
# units. A string is read by the udunits2 library (through the units
# package) when that is installed, else by the hand table below, which
# knows the masses and counts of weights, biomass and numbers.

# Labels of rates that fisheries data use and that are not units of
# measurement, although a unit system may read them: "m" (natural
# mortality) is a metre to udunits, "M" a prefix. They stay labels.
.unitLabels <- c("f", "F", "m", "M", "z", "Z")

# Spellings that files and users give, read case-blind, as the unit
# system's own strings. "kt" is a thousand tonnes here, never a knot (what
# udunits makes of it): no quant array holds speeds, and catches in
# kilotonnes are common. "Kg" would be kelvin grams to udunits.
.unitAliases <- c(
  thousands = "1000", thousand = "1000", millions = "1e6", million = "1e6",
  kt = "1000 * t", kilotonnes = "1000 * t", kilotonne = "1000 * t",
  kilotons = "1000 * t",
  t = "t", tonnes = "t", tonne = "t", tons = "t", ton = "t",
  kg = "kg", kgs = "kg", kilograms = "kg", kilogram = "kg", kilos = "kg",
  g = "g", grams = "g", gram = "g")

# The hand table: the kind of each unit and its size in the kind's base
# unit (kg, or one individual).
.handUnits <- list(g = c("mass", 1e-3), kg = c("mass", 1), t = c("mass", 1e3),
                   "1" = c("count", 1))

# The unit's own string, its alias resolved: what the unit system parses.
.unitSpelling <- function(u) {
  alias <- .unitAliases[tolower(u)]
  if (is.na(alias)) u else unname(alias)
}

# What the hand table reads from u: a kind and a size, or NULL. It knows
# its units, numbers ("1000", "1e6") and a number times a unit
# ("1000 * kg").
.handParse <- function(u) {
  u <- .unitSpelling(u)
  known <- .handUnits[[u]]
  if (!is.null(known)) return(list(kind = known[[1L]], size = as.numeric(known[[2L]])))
  number <- "^[0-9.]+([eE][+-]?[0-9]+)?$"
  if (grepl(number, u)) {
    size <- suppressWarnings(as.numeric(u))
    if (is.finite(size) && size > 0) return(list(kind = "count", size = size))
    return(NULL)
  }
  parts <- strsplit(u, "[[:space:]]*\\*[[:space:]]*")[[1L]]
  if (length(parts) != 2L || !grepl(number, parts[[1L]])) return(NULL)
  inner <- .handParse(parts[[2L]])
  scale <- suppressWarnings(as.numeric(parts[[1L]]))
  if (is.null(inner) || !is.finite(scale) || scale <= 0) return(NULL)
  list(kind = inner$kind, size = scale * inner$size)
}

# Whether the units package, and the conversion it does, are there. Its
# converter is not exported: it is looked up once, and the hand table
# serves where it is missing.
.unitSystemMemo <- new.env(parent = emptyenv())
.udConvert <- function() {
  if (!exists("convert", envir = .unitSystemMemo, inherits = FALSE)) {
    convert <- if (isTRUE(getOption("MarTide.udunits", TRUE)) &&
                   requireNamespace("units", quietly = TRUE))
      tryCatch(utils::getFromNamespace("ud_convert", "units"),
               error = function(e) NULL)
    assign("convert", if (is.function(convert)) convert, envir = .unitSystemMemo)
  }
  .unitSystemMemo$convert
}

# u as udunits reads it (products without blanks around "*" and "/"), or
# NULL where it does not read it: udunits takes powers as whole numbers
# only, and reads "kg^0.5" as something else.
.udSpelling <- function(u) {
  s <- gsub("[[:space:]]*([*/])[[:space:]]*", "\\1", .unitSpelling(u))
  if (grepl("\\^-?[0-9]*\\.", s)) return(NULL)
  s
}

# Forgets what was read, so that the option "MarTide.udunits" (FALSE: the
# hand table only) takes effect.
.resetUnitMemos <- function() {
  for (memo in list(.unitSystemMemo, .unitMemo, .factorMemo))
    rm(list = ls(memo, all.names = TRUE), envir = memo)
  invisible()
}

.udFactor <- function(convert, from, to) {
  tryCatch(convert(1, from, to), error = function(e) conditionMessage(e))
}

# How u is read: NULL for a string that no unit system knows (labels such
# as "f" and "m", "NA", words), else what the unit system needs to convert
# it: its udunits string, or its hand-table kind and size.
.unitMemo <- new.env(hash = TRUE, parent = emptyenv())
.parseUnits <- function(u) {
  known <- .unitMemo[[u]]
  if (!is.null(known)) return(if (isFALSE(known)) NULL else known)
  parsed <- .parseUnitsOnce(u)
  if (length(.unitMemo) < 1000L)
    assign(u, if (is.null(parsed)) FALSE else parsed, envir = .unitMemo)
  parsed
}

.parseUnitsOnce <- function(u) {
  if (!.knownUnits(u) || u %in% .unitLabels) return(NULL)
  convert <- .udConvert()
  if (is.null(convert)) return(.handParse(u))
  s <- .udSpelling(u)
  # A string the parser reads converts to itself.
  if (is.null(s) || !is.numeric(.udFactor(convert, s, s))) return(NULL)
  list(ud = s)
}

# The factor that takes values in u2 to u1 (1 t is 1000 kg: 1000 for "kg"
# and "t"); NULL where either is a string no unit system knows; NA where
# both are units that measure different things (a mass and a count). Kept
# for each pair.
.factorMemo <- new.env(hash = TRUE, parent = emptyenv())
.unitsFactor <- function(u1, u2) {
  key <- paste(u1, u2, sep = "\r")
  known <- .factorMemo[[key]]
  if (!is.null(known)) return(if (isFALSE(known)) NULL else known)
  factor <- .unitsFactorOnce(u1, u2)
  if (length(.factorMemo) < 1000L)
    assign(key, if (is.null(factor)) FALSE else factor, envir = .factorMemo)
  factor
}

.unitsFactorOnce <- function(u1, u2) {
  p1 <- .parseUnits(u1)
  p2 <- .parseUnits(u2)
  if (is.null(p1) || is.null(p2)) return(NULL)
  if (!is.null(p1$ud) && !is.null(p2$ud)) {
    f <- .udFactor(.udConvert(), p2$ud, p1$ud)
    return(if (is.numeric(f) && is.finite(f)) f else NA_real_)
  }
  if (is.null(p1$kind) || is.null(p2$kind)) return(NULL)
  if (p1$kind != p2$kind) return(NA_real_)
  p2$size / p1$size
}

# Sums, differences and remainders need operands in the same units: 500 kg
# plus 1 t is 1500 kg. The factor that takes e2 into e1's units, 1 where
# they are the same, or NULL where either is a string no unit system knows
# (fishing and natural mortality as "f" and "m", which add up, and unknown
# units, "NA"), which gives unknown units. Units that cannot be converted
# into each other (a mass and a count) are refused.
.likeUnitsFactor <- function(op, u1, u2) {
  if (identical(u1, u2)) return(1)
  if (!.knownUnits(u1) || !.knownUnits(u2)) return(NULL)
  f <- .unitsFactor(u1, u2)
  if (!is.null(f) && is.na(f))
    .marStop("quant arrays in \"", u1, "\" and \"", u2, "\" cannot be combined ",
             "with ", op, ": ", .unlikeWhy(u1, u2), ". Combine quantities ",
             "of one kind, or set the units that are meant with units(x) <- ",
             "\"", u1, "\" if the two are the same", kind = "units")
  f
}

# What the hand table says of two units that do not convert.
.unlikeWhy <- function(u1, u2) {
  k1 <- .handParse(u1)$kind
  k2 <- .handParse(u2)$kind
  if (!is.null(k1) && !is.null(k2) && k1 != k2)
    paste0("one is a ", k1, " and the other a ", k2)
  else "their units measure different things and do not convert"
}

# Whether two units are on different scales of one kind ("kg" and "t"):
# comparing their numbers would compare the wrong amounts.
.sameKind <- function(u1, u2) {
  if (!.knownUnits(u1) || !.knownUnits(u2)) return(FALSE)
  f <- .unitsFactor(u1, u2)
  !is.null(f) && !is.na(f)
}

# The units of e1 op e2 for two quant arrays.
.combinedUnits <- function(op, u1, u2) {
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
#' results, and sums and differences take the second operand into the
#' first's units where a unit system reads both ("kg" and "t", "t" and
#' "tonnes", "Thousands" and "1"); see [MarQuant-arithmetic].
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
  # A quant array or another object would be taken as its numbers.
  if (is.object(value) || (!is.character(value) && !is.numeric(value)) ||
      length(value) != 1L || is.na(value))
    .marStop(what, " must be one string, for example \"kg\"", kind = "units")
  as.character(value)
}

setReplaceMethod("units", "MarQuant", function(x, value) {
  x@units <- .checkUnits(value, "the units of a quant array")
  x
})
