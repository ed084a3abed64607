# Arithmetic, comparisons, logic and the Math group on quant arrays. Two
# quant arrays combine element by element when their names agree along every
# dimension; an operand with one iteration serves every iteration of the
# other, a total over ages, units, seasons or areas is repeated over the
# other's entries there, and a one-age total (age "all") meets any one-age
# array. Nothing is ever combined by position.
#
# The methods compute on the operands' values without copying them:
# unclass() of a large vector shares its data, and the result of the base
# operator (a fresh vector) takes the class attributes in place. Results
# built from valid operands under their names are valid, and are not
# checked again.

# The number of iterations of an array of extents d.
.iterationsOf <- function(d) if (length(d) == 6L) d[[6L]] else 1L

# The base operators of the group generics' members, looked up once:
# applied to the plain values, they save callGeneric()'s second dispatch on
# every operation.
.baseOps <- local({
  ops <- c(getGroupMembers("Arith"), getGroupMembers("Compare"),
           getGroupMembers("Logic"), getGroupMembers("Math"),
           getGroupMembers("Math2"))
  stats::setNames(lapply(ops, get, envir = baseenv(), mode = "function"), ops)
})
.baseOp <- function(op) .baseOps[[op]]

.stopCombine <- function(..., kind = "shape") .marStop(..., kind = kind)

# The shape of an operand for a message. An object of the class without the
# dimensions of a quant array is what rep() or c() of one leaves (pmax() and
# pmin() recycle a shorter operand with rep()).
.operandShape <- function(x) {
  d <- attr(x, "dim")
  if (length(d) %in% 5:6) paste(d, collapse = " x ")
  else if (is.null(d)) paste0("a \"MarQuant\" of ", length(x), " values without ",
                              "dimensions, as rep() or c() leave one")
  else paste(d, collapse = " x ")
}

# How two quant arrays that are not alike in shape and names combine: which
# of them gives the result its shape (1 or 2), whether the other must be
# laid flat to be recycled over its iterations, and the age names of the
# result when a one-age total meets a one-age array. Refuses anything else,
# saying what differs.
.combinePlan <- function(e1, e2) {
  d1 <- dim(e1)
  d2 <- dim(e2)
  n1 <- .iterationsOf(d1)
  n2 <- .iterationsOf(d2)
  if (n1 != n2 && n1 != 1L && n2 != 1L)
    .stopCombine("quant arrays with ", n1, " and ", n2, " iterations cannot ",
                 "be combined: give one of them a single iteration, which ",
                 "serves every iteration of the other, or both the same ",
                 "iterations")
  if (!identical(d1[1:5], d2[1:5]))
    .stopCombine("quant arrays of different shapes cannot be combined (",
                 .operandShape(e1), " and ", .operandShape(e2), "): subset ",
                 "them to the same ages, years, units, seasons and areas ",
                 "(a total over ages, units, seasons or areas, named \"all\" ",
                 "or \"unique\" as sumOver() names it, is repeated over ",
                 "the other's)",
                 if (length(d1) < 5L || length(d2) < 5L)
                   paste0(" (pmax() and pmin() recycle a shorter operand ",
                          "and lose its dimensions: give them operands of ",
                          "the same shape)"))
  dn1 <- dimnames(e1)
  dn2 <- dimnames(e2)
  ages <- NULL
  for (k in 1:5) {
    a <- dn1[[k]]
    b <- dn2[[k]]
    if (identical(a, b)) next
    if (k == 1L && d1[1L] == 1L && !is.null(a) && !is.null(b) &&
        (identical(a, "all") || identical(b, "all"))) {
      ages <- if (identical(a, "all")) b else a
      next
    }
    .stopCombine("quant arrays with different ", .quantDimLabels[k],
                 " names cannot be combined (", .describeNames(a), " and ",
                 .describeNames(b), "): subset them to the same ",
                 .quantDimLabels[k], "s first",
                 if (k == 1L && d1[1L] == 1L)
                   " (a one-age total named \"all\" meets any one age)",
                 kind = "names")
  }
  if (n1 == n2 && n1 > 1L && !identical(dn1[[6L]], dn2[[6L]]))
    .stopCombine("quant arrays with different iteration names cannot be ",
                 "combined (", .describeNames(dn1[[6L]]), " and ",
                 .describeNames(dn2[[6L]]), "): give them the same ",
                 "iterations in the same order", kind = "names")
  shape <- if (n1 != n2) (if (n1 > n2) 1L else 2L)
           else if (length(d2) > length(d1)) 2L else 1L
  list(shape = shape, flat = !identical(d1, d2), ages = ages)
}

# The names of a total over each of the first five dimensions, as
# sumOver() names them: a total over years is not one (a year is a year).
.totalNames <- c("all", NA, "unique", "all", "unique")

# Whether a dimension of extent one named `names` holds a total over the
# k-th dimension.
.isTotal <- function(names, k) {
  !is.na(.totalNames[[k]]) && length(names) == 1L && names == .totalNames[[k]]
}

# e1 and e2 with a total over ages, units, seasons or areas repeated over
# the entries of the other operand along that dimension (so that
# n / sumOver(n, "age") gives proportions at age), as plain arrays under
# the other's names there; NULL when the shapes differ otherwise, which
# .combinePlan() refuses.
.spreadTotals <- function(e1, e2) {
  d1 <- attr(e1, "dim")
  d2 <- attr(e2, "dim")
  dn1 <- attr(e1, "dimnames")
  dn2 <- attr(e2, "dimnames")
  at1 <- at2 <- NULL
  for (k in which(d1[1:5] != d2[1:5])) {
    if (d1[[k]] == 1L && .isTotal(dn1[[k]], k)) at1 <- c(at1, k)
    else if (d2[[k]] == 1L && .isTotal(dn2[[k]], k)) at2 <- c(at2, k)
    else return(NULL)
  }
  list(.repeatedTotal(e1, at1, d2, dn2), .repeatedTotal(e2, at2, d1, dn1))
}

# x repeated along the dimensions `along` to the extents of `d`, taking the
# names `dn` there; x itself when `along` is empty. One copy.
.repeatedTotal <- function(x, along, d, dn) {
  if (!length(along)) return(x)
  dx <- attr(x, "dim")
  positions <- lapply(seq_along(dx), function(k) {
    if (k %in% along) rep.int(1L, d[[k]]) else seq_len(dx[[k]])
  })
  values <- do.call(`[`, c(list(unclass(x)), positions, list(drop = FALSE)))
  names <- attr(x, "dimnames")
  names[along] <- dn[along]
  attr(values, "dimnames") <- names
  values
}

# op(e1, e2) for two quant arrays, under the names of the operand that
# gives the shape, with the given units.
# Arithmetic copies its operands' attributes to its result, R's S4 flag
# included, where comparisons and logical operators keep only the
# dimensions: `arith` says which op is.
.combineQuants <- function(op, e1, e2, units, arith = TRUE, factor = 1) {
  # The same names along every dimension: the same shape, but where a
  # dimension has no names, which base R checks in its turn. e2 in e1's
  # units is a temporary, whose memory the operator reuses for its result.
  if (identical(attr(e1, "dimnames"), attr(e2, "dimnames"))) {
    values <- if (factor != 1) op(unclass(e1), unclass(e2) * factor)
              else if (arith) op(unclass(e1), unclass(e2))
              else asS4(op(unclass(e1), unclass(e2)))
    if (!isS4(values)) values <- asS4(values)
    attr(values, "units") <- units
    class(values) <- .quantClass
    return(values)
  }
  if (factor != 1) e2 <- unclass(e2) * factor
  d1 <- attr(e1, "dim")
  d2 <- attr(e2, "dim")
  if (length(d1) >= 5L && length(d2) >= 5L && !identical(d1[1:5], d2[1:5])) {
    spread <- .spreadTotals(e1, e2)
    if (!is.null(spread)) {
      e1 <- spread[[1L]]
      e2 <- spread[[2L]]
    }
  }
  plan <- .combinePlan(e1, e2)
  a <- unclass(e1)
  b <- unclass(e2)
  # Iterations are the slowest dimension, so R's recycling of the operand
  # laid flat repeats its one iteration over every iteration of the other.
  # The result then takes its dimensions from the other.
  if (plan$flat) {
    if (plan$shape == 1L) dim(b) <- NULL else dim(a) <- NULL
  }
  values <- asS4(op(a, b))
  if (!is.null(plan$ages)) {
    dn <- dimnames(values)
    dn[[1L]] <- plan$ages
    dimnames(values) <- dn
  }
  .quantResult(values, units)
}

# A plain operand of a quant array `q` as the base operator takes it:
# numbers or logical values, recycled along the array, or an array of the
# quant array's own dimensions (and names, where it has them). Anything else
# is refused: complex values cannot be stored, and an array of another
# shape would be combined by position.
.plainOperand <- function(x, q) {
  # unclass() of a quant array keeps R's S4 flag on its plain values.
  if (isS4(x) && is.null(attr(x, "class"))) x <- asS4(x, FALSE)
  if (isS4(x))
    .stopCombine("a quant array combines with another quant array, numbers ",
                 "or logical values, not a \"", class(x)[1L], "\"",
                 kind = "input")
  if (is.complex(x))
    .stopCombine("a quant array holds real numbers and cannot be combined ",
                 "with complex values: take Re(), Im() or Mod() of them first",
                 kind = "input")
  if (!is.numeric(x) && !is.logical(x))
    .stopCombine("a quant array combines with another quant array, numbers ",
                 "or logical values, not ", class(x)[1L], " values",
                 kind = "input")
  # Base R gives a result without values or dimensions.
  if (!length(x))
    .stopCombine("a quant array cannot be combined with no values (",
                 typeof(x), "(0)): every value of the array needs a value ",
                 "to combine with (one number serves them all)", kind = "input")
  d <- attr(x, "dim")
  if (is.null(d)) return(x)
  if (!identical(as.integer(d), attr(q, "dim")) && !.agesByYears(d, q))
    .stopCombine("a plain array combines with a quant array only when it has ",
                 "the quant array's dimensions (", .describeShape(q), "), not ",
                 paste(d, collapse = " x "), ": make it a \"MarQuant\" with ",
                 "MarQuant(), or take its values with as.vector()")
  own <- dimnames(x)
  names <- dimnames(q)
  for (k in seq_along(own)) {
    if (!is.null(own[[k]]) && !identical(as.character(own[[k]]), names[[k]]))
      .stopCombine("a plain array with other ", .quantDimLabels[k], " names (",
                   .describeNames(own[[k]]), ") cannot be combined with a ",
                   "quant array (", .describeNames(names[[k]]), ")",
                   kind = "names")
  }
  # Its values alone: the result takes the quant array's attributes.
  dim(x) <- NULL
  x
}

# Whether a plain array of extents d is a matrix of the ages by years of
# quant array q, whose units, seasons and areas are one each: R's order
# then lays it along q's values, repeated over q's iterations.
.agesByYears <- function(d, q) {
  qd <- attr(q, "dim")
  length(d) == 2L && identical(as.integer(d), qd[1:2]) && all(qd[3:5] == 1L)
}

# op(e1, e2) for a quant array and plain values, in that order when
# quant_first, under the quant array's names.
.combinePlain <- function(op, q, x, quant_first, units, arith = TRUE) {
  # Numbers without dimensions, the usual operand, need no more checks.
  if (!is.numeric(x) || isS4(x) || !is.null(attr(x, "dim")) || !length(x))
    x <- .plainOperand(x, q)
  values <- if (!arith) asS4(if (quant_first) op(unclass(q), x) else op(x, unclass(q)))
            else if (quant_first) op(unclass(q), x) else op(x, unclass(q))
  if (!isS4(values)) values <- asS4(values)
  attr(values, "units") <- units
  class(values) <- .quantClass
  values
}

#' Arithmetic, comparisons and mathematical functions of quant arrays
#'
#' Two "MarQuant" objects combine element by element into a "MarQuant"
#' when their dimension names agree: the same ages, years, units, seasons
#' and areas, in the same order. They are never combined by position: an
#' error says which dimension differs. A "MarQuant" and numbers (or logical
#' values, recycled along the array), or a plain array of its own
#' dimensions, give a "MarQuant" with the array's names; complex values, and
#' plain arrays of other dimensions, are refused; a plain matrix of ages
#' by years is taken as the array of a quant array of one unit, season and
#' area (`n * as.matrix(n)`), repeated over its iterations.
#'
#' @section Iterations:
#' An operand with one iteration (five dimensions, or a sixth of one
#' entry) serves every iteration of the other: numbers at age with 500
#' iterations times weights at age known without error give 500
#' iterations of biomass. The result has the other operand's iterations and
#' their names. Operands with different numbers of iterations, neither of
#' them one, are refused; with the same number, their iteration names must
#' agree too.
#'
#' @section Totals:
#' An array with one age named "all" holds a total over ages (a stock's
#' catch or biomass, see [MarStock()]; [sumOver()] names it so). It
#' combines with an array at age by being repeated over its ages, as one
#' iteration serves many: `n / sumOver(n, "age")` gives proportions at age,
#' under the ages of `n`. The same holds for one unit named "unique", one
#' season named "all" and one area named "unique", the names of totals
#' over units, seasons and areas. Any other dimension of one entry (a year,
#' a unit named "F") does not meet a longer one and is refused.
#' A one-age total also combines with any other array of one age, whatever
#' that age is called, and the result takes the other's age: recruitment
#' at age 1 divided by the spawning stock biomass ("all") is a quant array
#' of age 1.
#'
#' @section Units:
#' Sums, differences, `%%` and `%/%` of two quant arrays read both units
#' with a unit system: the udunits2 library through the `units` package
#' when it is installed, else a table of masses and counts ("g", "kg",
#' "t", numbers such as "1000", and a number times one of them, such as
#' "1000 * kg"). Where both units convert into each other, the second
#' operand is converted and the result is in the first operand's units:
#' 1 kg plus 1 "1000 * kg" is 1001 kg, 2 t plus 1 "tonnes" is 3 t. Where
#' both are units that do not convert (a mass and a count, "kg" and
#' "1000"), the operation is refused, naming both. Strings that no unit
#' system reads ("f" and "m", which are read as labels of mortality, never
#' as metres; "NA"; words it does not know) give "NA" where they differ.
#' The spellings of data files are read as the units they name:
#' "Thousands", "thousands" (1000), "Kg", "kilograms" (kg), "tonnes" (t)
#' and "kt", which is a thousand tonnes, not a knot. Each units string is
#' read once in a session.
#' Products and quotients join known units: "1000 * kg", "1000 / kg"; an
#' array times itself gives "kg^2", and divided by itself "1". Numbers have
#' no units: `2 * a` and `a + 1` keep those of `a`, `2 / a` gives "1/kg",
#' `a^2` "kg^2" and `a^0.5` "kg^0.5". Comparisons and logical operators give
#' "NA", and so does `!x`.
#' Comparisons of two quant arrays, and so [pmax()] and [pmin()], refuse
#' units on different scales ("kg" and "t"), which they would compare by
#' number rather than by amount (`0 * a + b` gives `b` in the units of
#' `a`); one unit spelled two ways compares, and a mass and a count
#' compare as numbers.
#' Of the mathematical functions, `abs()`, `floor()`, `ceiling()`,
#' `trunc()`, `round()`, `signif()`, `cummax()`, `cummin()` and `cumsum()`
#' keep the units, `sqrt()` halves their power and `sign()` gives "1";
#' `log()`, `exp()`, the trigonometric and gamma functions and
#' `cumprod()` give "NA" unless the units are "1". `a^b` between quant
#' arrays gives "NA" unless both are "1". Unknown units ("NA") stay unknown.
#'
#' The cumulative functions run over the values in R's order (ages first,
#' then years, ...), as for any R array, and keep the array's shape.
#'
#' @param e1,e2 "MarQuant" objects, numbers, logical values or plain arrays
#'   of the quant array's dimensions.
#' @param x a "MarQuant".
#' @param digits as for [round()] and [signif()].
#' @param ... further arguments of [log()] (its `base`).
#' @return A "MarQuant".
#' @examples
#' dn <- list(age = 1:3, year = 2001:2003)
#' n <- MarQuant(matrix(1:9, 3), dimnames = dn, units = "1000")
#' w <- MarQuant(matrix(0.5, 3, 3), dimnames = dn, units = "kg")
#' n * w
#' n / w
#' n > 4
#' !(n > 4)
#' try(n + w)   # thousands and kilograms do not add up
#' w^2
#' log(w)
#' # 100 iterations of numbers times weights known without error.
#' many <- MarQuant(array(rlnorm(900), c(3, 3, 1, 1, 1, 100)), dimnames = dn,
#'                  units = "1000")
#' dim(many * w)
#' # A one-age total meets a one-age array.
#' ssb <- MarQuant(matrix(c(100, 120, 90), 1),
#'                 dimnames = list(age = "all", year = 2001:2003), units = "t")
#' rec <- MarQuant(matrix(c(500, 640, 400), 1),
#'                 dimnames = list(age = 1, year = 2001:2003), units = "1000")
#' rec / ssb
#' # A total over ages is repeated over the ages: proportions at age.
#' n / sumOver(n, "age")
#' other <- MarQuant(matrix(1, 3, 3), dimnames = list(age = 1:3, year = 2002:2004))
#' try(n * other)
#' @name MarQuant-arithmetic
#' @aliases Arith,MarQuant,MarQuant-method Compare,MarQuant,MarQuant-method
#'   Logic,MarQuant,MarQuant-method Arith,MarQuant,missing-method
#'   Arith,MarQuant,vector-method Arith,vector,MarQuant-method
#'   Arith,MarQuant,array-method Arith,array,MarQuant-method
#'   Arith,MarQuant,ANY-method Arith,ANY,MarQuant-method
#'   Compare,MarQuant,vector-method Compare,vector,MarQuant-method
#'   Compare,MarQuant,array-method Compare,array,MarQuant-method
#'   Compare,MarQuant,ANY-method Compare,ANY,MarQuant-method
#'   Logic,MarQuant,vector-method Logic,vector,MarQuant-method
#'   Logic,MarQuant,array-method Logic,array,MarQuant-method
#'   Logic,MarQuant,ANY-method Logic,ANY,MarQuant-method
#'   Math,MarQuant-method Math2,MarQuant-method log,MarQuant-method
#'   !,MarQuant-method
#' @exportMethod Arith Compare Logic Math Math2 log !
NULL

# The units are read as attributes: an operand that rep() made of a quant
# array (as pmax() makes one) has the class but neither dimensions nor
# units, and is refused for its shape.
# Sums, differences and remainders first take e2 into e1's units.
.likeUnitOps <- c("+", "-", "%%", "%/%")

setMethod("Arith", signature("MarQuant", "MarQuant"), function(e1, e2) {
  u1 <- attr(e1, "units")
  u2 <- attr(e2, "units")
  factor <- 1
  if (!identical(u1, u2) && .Generic %in% .likeUnitOps) {
    factor <- .likeUnitsFactor(.Generic, u1, u2)
    if (is.null(factor)) factor <- 1 else u2 <- u1
  }
  .combineQuants(.baseOps[[.Generic]], e1, e2, .combinedUnits(.Generic, u1, u2),
                 factor = factor)
})

# Comparisons of masses or counts on different scales would compare the
# numbers, not the amounts (500 kg > 1 t), and so would pmax() and pmin(),
# which compare with `<`. They are refused rather than converted: pmax()
# would then pick the unconverted number. The same unit spelled two ways
# ("t", "tonnes") compares. A mass and a count have no common scale, and
# compare as numbers, as before.
.stopScales <- function(op, u1, u2) {
  .marStop("quant arrays in \"", u1, "\" and \"", u2, "\" cannot be combined ",
           "with ", op, ": they are on different scales, and their numbers ",
           "are not their amounts. Take one into the other's units first: ",
           "a sum converts, so 0 * e1 + e2 is e2 in the units of e1",
           kind = "units")
}
setMethod("Compare", signature("MarQuant", "MarQuant"), function(e1, e2) {
  u1 <- attr(e1, "units")
  u2 <- attr(e2, "units")
  if (!identical(u1, u2) && .sameKind(u1, u2) && .unitsFactor(u1, u2) != 1)
    .stopScales(.Generic, u1, u2)
  .combineQuants(.baseOps[[.Generic]], e1, e2, "NA", arith = FALSE)
})

setMethod("Logic", signature("MarQuant", "MarQuant"), function(e1, e2) {
  .combineQuants(.baseOps[[.Generic]], e1, e2, "NA", arith = FALSE)
})

# A quant array and plain values. The methods package defines methods for
# "structure" and "array" operands, which a quant array extends; the
# signatures below are nearer to every plain operand than those, and "ANY"
# catches the rest (objects of other classes), which are refused.
for (other in c("vector", "array", "ANY")) {
  setMethod("Arith", signature("MarQuant", other), function(e1, e2) {
    .combinePlain(.baseOps[[.Generic]], e1, e2, TRUE,
                  .plainUnits(.Generic, e1@units, e2, TRUE))
  })
  setMethod("Arith", signature(other, "MarQuant"), function(e1, e2) {
    .combinePlain(.baseOps[[.Generic]], e2, e1, FALSE,
                  .plainUnits(.Generic, e2@units, e1, FALSE))
  })
  setMethod("Compare", signature("MarQuant", other), function(e1, e2) {
    .combinePlain(.baseOps[[.Generic]], e1, e2, TRUE, "NA", arith = FALSE)
  })
  setMethod("Compare", signature(other, "MarQuant"), function(e1, e2) {
    .combinePlain(.baseOps[[.Generic]], e2, e1, FALSE, "NA", arith = FALSE)
  })
  setMethod("Logic", signature("MarQuant", other), function(e1, e2) {
    .combinePlain(.baseOps[[.Generic]], e1, e2, TRUE, "NA", arith = FALSE)
  })
  setMethod("Logic", signature(other, "MarQuant"), function(e1, e2) {
    .combinePlain(.baseOps[[.Generic]], e2, e1, FALSE, "NA", arith = FALSE)
  })
}
rm(other)

# Negation, like the comparisons, gives a logical quant array of unknown
# units.
setMethod("!", "MarQuant", function(x) {
  .quantResult(asS4(!unclass(x)), "NA")
})

# Unary minus and plus.
setMethod("Arith", signature("MarQuant", "missing"), function(e1, e2) {
  .quantResult(asS4(.baseOp(.Generic)(unclass(e1))), e1@units)
})

# The values of a mathematical function as a quant array of x's shape. The
# cumulative functions give a plain vector, which gets x's dimensions back.
.mathResult <- function(values, x, units) {
  if (is.null(dim(values))) values <- array(values, dim(x), dimnames(x))
  .quantResult(asS4(values), units)
}

setMethod("Math", "MarQuant", function(x) {
  .mathResult(.baseOp(.Generic)(unclass(x)), x, .mathUnits(.Generic, x@units))
})

# A base or a number of digits given as an object (a quant array, say)
# would dispatch to these methods again, or be taken by position.
.plainArgument <- function(value, what, fun) {
  if (isS4(value))
    .stopCombine(fun, "() of a quant array takes '", what, "' as plain ",
                 "numbers, not a \"", class(value)[1L], "\"", kind = "input")
}

setMethod("log", "MarQuant", function(x, ...) {
  if (...length()) .plainArgument(..1, "base", "log")
  .mathResult(log(unclass(x), ...), x, .mathUnits("log", x@units))
})

setMethod("Math2", "MarQuant", function(x, digits) {
  if (!missing(digits)) .plainArgument(digits, "digits", .Generic)
  op <- .baseOp(.Generic)
  values <- if (missing(digits)) op(unclass(x)) else op(unclass(x), digits)
  .mathResult(values, x, x@units)
})
