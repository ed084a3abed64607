# Class definitions. The quant-array slots of the composite classes are kept
# in one table, so a class definition and its constructor cannot disagree.

# Quant-array slots of each composite class, in slot order.
.quantSlots <- list(
  MarStock = c("catch", "catch.n", "catch.wt", "discards", "discards.n",
               "discards.wt", "landings", "landings.n", "landings.wt",
               "stock", "stock.n", "stock.wt", "m", "mat", "harvest",
               "harvest.spwn", "m.spwn"),
  MarBiol = c("n", "m", "wt", "fec", "spwn"),
  MarSR = c("ssb", "rec", "rechat", "residuals"),
  MarIndex = c("index", "index.var", "catch", "catch.wt", "effort",
               "sel.pattern", "index.q"),
  MarIndexCom = c("catch", "catch.wt", "effort", "sel.pattern", "index.q",
                  "index", "index.var"),
  MarIndexSurvey = c("catch.n", "catch.wt", "effort", "index.q", "index",
                     "index.var"),
  MarIndexAcoustic = c("index.q", "index", "index.var"),
  MarCatch = c("catch", "catch.n", "catch.wt", "catch.sel", "landings",
               "landings.n", "landings.wt", "landings.sel", "discards",
               "discards.n", "discards.wt", "discards.sel", "catchability",
               "price"),
  MarFleet = c("effort", "capacity", "crewshare", "vcost", "fcost")
)

# Quant slots of the table that the native class of the same name does not
# hold: the native "MarIndex" reads "index" and "index.var" only. Every other
# slot of the table is a member of the native class (inst/include) and a row
# of its slot table (src/), and the help pages name them all; the suite
# checks those against this table (test-slot-schema.R).
.nativeOmits <- list(
  MarIndex = c("catch", "catch.wt", "effort", "sel.pattern", "index.q")
)

# Slots of each class that hold one value per year rather than one per age:
# a total over ages (a stock's "catch") or a quantity that has no age (a
# fleet's "effort", a fit's series). The constructors give them one age,
# "all"; every other quant slot is at age and covers the ages of the range.
.totalSlots <- list(
  MarStock = c("catch", "landings", "discards", "stock"),
  MarBiol = character(0),
  MarSR = c("ssb", "rec", "rechat", "residuals"),
  MarIndex = c("catch", "effort"),
  MarIndexCom = c("catch", "effort"),
  MarIndexSurvey = "effort",
  MarIndexAcoustic = character(0),
  MarCatch = c("catch", "landings", "discards"),
  MarFleet = c("effort", "capacity", "crewshare", "vcost", "fcost")
)

# Names of the "range" slot of each class that has one.
.rangeNames <- local({
  base <- c("min", "max", "plusgroup", "minyear", "maxyear")
  index <- c(base, "start", "end")
  list(MarStock = c(base, "fbar.min", "fbar.max"), MarBiol = base,
       MarCatch = base, MarFleet = base, MarIndex = index,
       MarIndexCom = index, MarIndexSurvey = index,
       MarIndexAcoustic = index)
})

.quantDimLabels <- c("age", "year", "unit", "season", "area", "iter")
# The dimensions as messages name them.
.quantDimWords <- c("age", "year", "unit", "season", "area", "iteration")

# Default names of dimension k with n entries: a single age, unit, season or
# area has a word for a name, anything else is numbered from 1.
.defaultDimNames <- function(k, n) {
  single <- c("all", "1", "unique", "all", "unique", "1")
  if (n == 1L) single[k] else .plainNames(seq_len(n))
}

# Names as strings held in full. R converts numbers to strings lazily,
# and every subset of such names is converted again when read: a check of
# the names of x[, years] would format each year anew.
.plainNames <- function(x) c(as.character(x))

# Dimension names for extents d: the given names where there are some, the
# defaults elsewhere, labelled by dimension.
.fillDimNames <- function(d, names) {
  names <- c(names, vector("list", length(d) - length(names)))
  labels <- names(names)
  out <- lapply(seq_along(d), function(k) {
    if (is.null(names[[k]])) .defaultDimNames(k, d[k])
    else .plainNames(names[[k]])
  })
  if (is.null(labels)) labels <- character(length(d))
  labels[!nzchar(labels) | is.na(labels)] <- ""
  unset <- !nzchar(labels)
  labels[unset] <- .quantDimLabels[seq_along(d)][unset]
  stats::setNames(out, labels)
}

.quantValidity <- function(object) {
  problem <- .quantShapeProblem(object)
  if (is.null(problem)) problem <- .dimNamesProblem(attr(object, "dimnames"))
  if (is.null(problem)) TRUE else problem
}

# All of a quant array's rules but those of its names.
.quantShapeProblem <- function(object) {
  d <- attr(object, "dim")
  nd <- length(d)
  if (nd < 5L || nd > 6L)
    return("a quant array has five or six dimensions")
  type <- typeof(object)
  if (type != "double" && type != "integer" && type != "logical")
    return(paste0("a quant array holds numbers (double, integer or logical), ",
                  "not ", type, " values"))
  if (!all(d))
    return(paste0("a quant array needs at least one entry along every ",
                  "dimension; it has no ", .quantDimLabels[which(d == 0L)[1L]]))
  if (length(attr(object, "units")) != 1L)
    return("'units' is a single string, for example \"kg\"")
  NULL
}

# A "MarQuant" holding `values`, an array of five or six dimensions with
# its names. This sets the attributes directly and runs the class's own
# check, which new() would run, without new()'s generic initialisation.
# Values from outside come through here; a method that builds its result
# from valid operands and keeps their names uses .quantResult() instead.
.quantClass <- structure("MarQuant", package = "MarTide")

.asQuant <- function(values, units = "NA") {
  d <- dim(values)
  own <- dimnames(values)
  if (length(d) %in% 5:6 && (is.null(own) || any(vapply(own, is.null, NA)) ||
                             is.null(names(own))))
    dimnames(values) <- .fillDimNames(d, own)
  attr(values, "units") <- units
  class(values) <- .quantClass
  values <- asS4(values)
  problem <- .quantValidity(values)
  if (!isTRUE(problem))
    .marStop(gettextf("invalid class %s object: %s", dQuote("MarQuant"),
                      problem), kind = "input")
  values
}

# A "MarQuant" holding `values` (numbers for every element of x, or fewer
# recycled) under x's names, checked as values from outside are.
.withValues <- function(x, values, units = x@units) {
  .asQuant(array(values, dim(x), dimnames(x)), units)
}

# The result of a method, valid by construction: `values` is an array that
# already carries R's S4 flag (pass it as asS4(expression) of a fresh
# array, so that nothing is copied) and names that the method kept from
# valid operands.
.quantResult <- function(values, units) {
  attr(values, "units") <- units
  class(values) <- .quantClass
  values
}

#' The quant array class
#'
#' A "MarQuant" is a numeric array of five or six dimensions: age (or length
#' class), year, unit, season, area and, when there is more than one,
#' iteration. Its dimension names give the real ages and years. It extends
#' R's array, so `new("MarQuant", a)` works for a five- or six-dimensional
#' numeric array `a`, and array arithmetic applies to its values.
#'
#' Ages and years must have names, and names that the native library reads
#' as numbers must be consecutive and ascending: the library reads the
#' first name and counts up from it, so years 2001, 2005, 2010 would come
#' back as 2001, 2002, 2003. It reads a name by its leading whole number
#' ("5+" as 5, "2.5" as 2), so ages "1", "3", "5+" are refused too, and
#' "1", "2", "3+" accepted; a name with a letter, such as "all", is a label
#' and accepted anywhere. Ages and years must also lie between -2147483647
#' and 2147483646, and every dimension needs one entry at least. Objects
#' that break these rules are refused by [MarQuant()], `new()`,
#' [validObject()], subsetting and every function that calls the native
#' library, with a message that says how to mend them (fill missing years
#' with NA, for instance). `new("MarQuant", a)` and [MarQuant()] number
#' unnamed ages and years from 1; an array whose names were removed
#' afterwards is refused, since the native library would number it from 0.
#' `dimnames(x) <- value` (and `dimnames(x)$year <- value`) assigns the
#' names and then checks them as [validObject()] does, refusing names that
#' break these rules with the same message.
#'
#' A logical "MarQuant", the result of a comparison, is valid too; the
#' native library reads its values as 1, 0 and NA. Complex values are not.
#'
#' Arithmetic (`+`, `-`, `*`, `/`, `^`, ...), comparisons and logical
#' operators between two "MarQuant" objects give a "MarQuant"; operands
#' whose dimension names differ are refused, never combined by position,
#' and an operand with one iteration serves every iteration of the other
#' (see [MarQuant-arithmetic]). Subsetting keeps the class and all five or
#' six dimensions; see \code{\link{[,MarQuant-method}}.
#'
#' @slot .Data the numeric array.
#' @slot units the units of measurement, one string.
#' @seealso [MarQuant()] to build one from a vector, matrix or array;
#'   [units()] for the units.
#' @examples
#' a <- array(1:6, dim = c(3, 2, 1, 1, 1),
#'            dimnames = list(age = 1:3, year = 2001:2002, unit = "unique",
#'                            season = "all", area = "unique"))
#' n <- new("MarQuant", a, units = "1000")
#' n
#' n * n
#' n[2:3, ]
#' # Years with a gap are refused: fill the missing year with NA.
#' try(new("MarQuant", array(1:2, c(1, 2, 1, 1, 1),
#'                           dimnames = list(1, c(2001, 2003), 1, 1, 1))))
#' @exportClass MarQuant
setClass("MarQuant",
  contains = "array",
  slots = c(units = "character"),
  prototype = prototype(
    array(NA_real_, dim = c(1L, 1L, 1L, 1L, 1L),
          dimnames = list(age = "all", year = "1", unit = "unique",
                          season = "all", area = "unique")),
    units = "NA"),
  validity = .quantValidity)

# The data given to new("MarQuant", a) brings its own dimension names, and
# any it lacks get the defaults that MarQuant() gives: the prototype's names
# would not fit its extents.
setMethod("initialize", "MarQuant", function(.Object, ...) {
  args <- list(...)
  data_given <- if (is.null(names(args))) length(args) > 0L
                else any(names(args) == "")
  if (!data_given) {
    # Slots alone: R's array initializer cannot merge them with the
    # prototype's data, so they are set one by one.
    .Object <- callNextMethod(.Object)
    for (s in names(args)) slot(.Object, s) <- args[[s]]
    if (length(args)) .validate(.Object)
    return(.Object)
  }
  # The data get their names before the class's check sees them.
  for (k in which(if (is.null(names(args))) TRUE else names(args) == "")) {
    d <- dim(args[[k]])
    if (length(d) %in% 5:6) {
      own <- dimnames(args[[k]])
      names <- .fillDimNames(d, own)
      if (!identical(own, names)) dimnames(args[[k]]) <- names
    }
  }
  attr(.Object, "dimnames") <- NULL
  do.call(callNextMethod, c(list(.Object), args))
})

#' @rdname MarQuant-class
#' @param x a "MarQuant".
#' @param value the new dimension names: a list of six (or five) character
#'   vectors, or NULL.
#' @usage \S4method{dimnames}{MarQuant}(x) <- value
#' @aliases dimnames<-,MarQuant-method
setReplaceMethod("dimnames", "MarQuant", function(x, value) {
  x <- callNextMethod()
  .validate(x)
  x
})

# Slot classes and prototypes for a set of quant-array slots.
.quantRepresentation <- function(slots) {
  stats::setNames(rep("MarQuant", length(slots)), slots)
}
.quantPrototype <- function(slots) {
  stats::setNames(lapply(slots, function(s) new("MarQuant")), slots)
}
.rangePrototype <- function(class) {
  nm <- .rangeNames[[class]]
  stats::setNames(rep(NA_real_, length(nm)), nm)
}

# Every reader of a composite's "range" goes through the functions below.
# A named range is read by name; an unnamed one (as a native Return()
# writes it) by position, in the order of the class's names, which is the
# order in which the native library reads and writes it. An element without
# a name (as `[<-` leaves them when it names a new element of an unnamed
# range) is read by its position too.
.rangeLabels <- function(range, class) {
  labels <- attr(range, "names")
  by_position <- .rangeNames[[class]][seq_along(range)]
  if (is.null(labels)) return(by_position)
  unnamed <- is.na(labels) | !nzchar(labels)
  labels[unnamed] <- by_position[unnamed]
  labels
}

# The labels for messages and printing: "[k]" for an element past the
# class's names.
.shownRangeLabels <- function(range, class) {
  labels <- .rangeLabels(range, class)
  labels[is.na(labels)] <- paste0("[", which(is.na(labels)), "]")
  labels
}

# Positions of the elements `names` in the range; NA for one it lacks.
.rangeAt <- function(range, names, class) match(names, .rangeLabels(range, class))

# The elements `names` of the range, unnamed; NA for one it lacks.
.rangeValues <- function(range, names, class) {
  as.double(range)[.rangeAt(range, names, class)]
}

# Why a named range cannot be read as the native library reads it, or
# NULL. R reads a named range by name and the native library by position,
# so a name away from the position of that name in the class's order would
# give the two different values.
.rangeOrderProblem <- function(class, range) {
  labels <- attr(range, "names")
  if (is.null(labels)) return(NULL)
  # Elements beyond the class's are read by neither side, unless R would
  # take one for an element of the class.
  own <- .rangeNames[[class]]
  expected <- own[seq_along(range)]
  named <- !is.na(labels) & nzchar(labels)
  wrong <- which(named & ifelse(is.na(expected), labels %in% own,
                                labels != expected))
  if (!length(wrong)) return(NULL)
  k <- wrong[[1L]]
  paste0("the range holds \"", labels[[k]], "\" at position ", k, " where ",
         if (is.na(expected[[k]])) "the class has no element"
         else paste0("the class reads \"", expected[[k]], "\""),
         ": give the range its elements in the order ",
         paste(.rangeNames[[class]], collapse = ", "))
}

# The first and last age and year that a range states, in this order.
.boundNames <- c("min", "max", "minyear", "maxyear")

.rangeBounds <- function(range, class) .rangeValues(range, .boundNames, class)

# The first and last index the native library reads from a dimension's
# names.
.indexSpan <- function(names) {
  n <- length(names)
  if (!n) return(NULL)
  first <- strtoi(names[[1L]], 10L)
  if (is.na(first)) {
    first <- .nameNumbers(names[[1L]])
    if (is.na(first)) first <- 1
  }
  c(first, first + n - 1)
}

# Why quant slot `slot` of a composite of class `class` does not cover the
# years (and, at age, the ages) of `range`, or NULL when it does. Native
# code walks a composite's range, and an age or year that a slot lacks
# would be read as a missing value, or not at all.
.coverageProblem <- function(class, slot, q, range,
                             bounds = if (length(range)) .rangeBounds(range, class)) {
  if (!length(range)) return(NULL)
  dn <- attr(q, "dimnames")
  if (!.covers(dn[[2L]], bounds[[3L]], bounds[[4L]]))
    return(.spanProblem(slot, dn[[2L]], bounds[[3L]], bounds[[4L]], "year"))
  if (class %in% .rangeYearsOnly &&
      !.covers(dn[[2L]], bounds[[3L]], bounds[[4L]], exactly = TRUE))
    return(.overSpanProblem(slot, dn[[2L]], bounds[[3L]], bounds[[4L]]))
  if (!.covers(dn[[1L]], bounds[[1L]], bounds[[2L]]) &&
      !slot %in% .totalSlots[[class]])
    return(.spanProblem(slot, dn[[1L]], bounds[[1L]], bounds[[2L]], "age"))
  NULL
}

# Whether names, read as the native library reads them, run from `from` to
# `to` at least; bounds that are NA, and missing names (which validity
# refuses on their own), say nothing.
# `exactly`: from `from` to `to` and no further.
.covers <- function(names, from, to, exactly = FALSE) {
  n <- length(names)
  if (is.na(from) || is.na(to) || !n) return(TRUE)
  first <- strtoi(names[[1L]], 10L)
  if (is.na(first)) {
    first <- .nameNumbers(names[[1L]])
    if (is.na(first)) first <- 1
  }
  if (exactly) first == from && first + n - 1 == to
  else first <= from && first + n - 1 >= to
}

# Classes whose slots hold the range's years and no others: the quantities
# of a stock pair its slots year by year. (An index may hold effort over
# more years than its index.)
.rangeYearsOnly <- "MarStock"

# A slot of more years than the range.
.overSpanProblem <- function(slot, names, from, to) {
  sprintf(paste0(
    "slot \"%s\" holds years %s but the range runs from year %s to %s: give ",
    "it the years of the range only (window() cuts a slot to them), or ",
    "change the range"),
    slot, .describeNames(names), format(from), format(to))
}

.spanProblem <- function(slot, names, from, to, what) {
  sprintf(paste0(
    "slot \"%s\" holds %ss %s but the range runs from %s %s to %s: give ",
    "it every %s of the range (NA where a value is unknown), or change ",
    "the range"),
    slot, what, .describeNames(names), what, format(from), format(to), what)
}

# The iteration counts of the parts of a composite that hold iterations,
# named by part: its quant slots, the rows of a fit's "params" (an empty
# matrix states none) and the catches of a fleet, each counted as a whole.
.slotIterations <- function(class, object) {
  quant <- .quantSlots[[class]]
  counts <- stats::setNames(.quantCounts(attributes(object)[quant]), quant)
  for (s in .iterRowSlots[[class]]) {
    rows <- NROW(attr(object, s))
    if (rows > 0L) counts[[s]] <- rows
  }
  for (s in .iterListSlots[[class]]) {
    parts <- attr(object, s)
    for (k in seq_along(parts)) {
      inner <- .iterCounts(parts[[k]])
      counts[[.elementLabel(s, parts, k)]] <- if (length(inner)) max(inner) else 1L
    }
  }
  counts
}

# Why the parts of a composite hold iteration counts that do not go
# together, or NULL: each holds one iteration, which serves every
# iteration, or as many as the others.
.iterationProblem <- function(class, object) {
  counts <- .slotIterations(class, object)
  n <- max(1L, counts)
  if (all(counts == 1L | counts == n)) return(NULL)
  paste0("the slots hold different numbers of iterations (",
         .partsByCount(counts[counts != 1L]), "): each slot holds one ",
         "iteration, which serves every iteration, or as many as the others")
}

# Validity of a composite: the iterations of its slots go together, and
# every quant slot covers the range.
.compositeValidity <- function(class) {
  force(class)
  function(object) {
    problem <- .iterationProblem(class, object)
    if (!is.null(problem)) return(problem)
    if (!"range" %in% slotNames(class)) return(TRUE)
    range <- object@range
    problem <- .rangeOrderProblem(class, range)
    if (!is.null(problem)) return(problem)
    # The range's bounds once for every slot: a stock has seventeen.
    bounds <- if (length(range)) .rangeBounds(range, class)
    for (s in .quantSlots[[class]]) {
      problem <- .coverageProblem(class, s, slot(object, s), range, bounds)
      if (!is.null(problem)) return(problem)
    }
    TRUE
  }
}

# Defines a class holding a name, a description, the table's quant slots, a
# range and any further slots.
.setQuantClass <- function(class, extra = character(), extraPrototype = list()) {
  slots <- .quantSlots[[class]]
  representation <- c(name = "character", desc = "character",
                      .quantRepresentation(slots), extra)
  proto <- c(list(name = character(0), desc = character(0)),
             .quantPrototype(slots), extraPrototype)
  if (!is.null(.rangeNames[[class]])) {
    representation <- c(representation, range = "numeric")
    proto <- c(proto, list(range = .rangePrototype(class)))
  }
  setClass(class, slots = representation,
           prototype = do.call(prototype, proto),
           validity = .compositeValidity(class),
           where = topenv(parent.frame()))
}

#' Stock, population, catch and fleet classes
#'
#' Each class holds a name, a description, a set of quant arrays and a
#' "range" vector naming the first and last age ("min", "max"), the plus
#' group ("plusgroup") and the first and last year ("minyear", "maxyear").
#' R reads a named range by name and native code by position, so a named
#' range holds its elements in this order (an unnamed one is read by
#' position on both sides); validity refuses names in another order.
#'
#' * "MarStock": one fish stock; slots "catch", "catch.n", "catch.wt",
#'   "discards", "discards.n", "discards.wt", "landings", "landings.n",
#'   "landings.wt", "stock", "stock.n", "stock.wt", "m", "mat", "harvest",
#'   "harvest.spwn", "m.spwn"; its range also holds "fbar.min" and
#'   "fbar.max".
#' * "MarBiol": the biology of one population; slots "n", "m", "wt", "fec",
#'   "spwn".
#' * "MarCatch": one catch of a fleet; slots "catch", "catch.n", "catch.wt",
#'   "catch.sel", "landings", "landings.n", "landings.wt", "landings.sel",
#'   "discards", "discards.n", "discards.wt", "discards.sel",
#'   "catchability" and "price".
#' * "MarFleet": one fleet; slots "effort", "capacity", "crewshare",
#'   "vcost", "fcost" and "catches", a list of "MarCatch" objects.
#'
#' Some slots hold one value per year: a stock's totals over ages "catch",
#' "landings", "discards" and "stock", a catch's "catch", "landings" and
#' "discards", and all five slots of a fleet. The constructors give them one
#' age, "all" (see [MarQuant-arithmetic] for how such a total meets a
#' one-age array); every other slot is at age. A valid object's quant slots
#' hold every year of its range, and its slots at age every age of it: native
#' code walks the range, and would read a missing year as a missing value.
#' `new()`, [validObject()], the constructors and the setters refuse an
#' object that breaks this rule, naming the slot. A slot may hold more ages
#' than the range; a stock's slots hold no year outside it (its quantities
#' pair slots year by year), while the other classes' slots may hold more
#' years. A range of NA (the class prototype's) asks for nothing.
#'
#' A quant slot is read with its accessor (`stock.n(stk)`) and replaced with
#' its setter (`stock.n(stk) <- x`), see [accessors]; `print()` and
#' `summary()` give the slots' extents and units, see [MarTide-show].
#'
#' @seealso [MarStock()], [MarBiol()], [MarCatch()], [MarFleet()].
#' @examples
#' new("MarBiol")
#' shape <- MarQuant(matrix(0, 3, 4), dimnames = list(age = 1:3, year = 2001:2004))
#' stk <- MarStock(shape, name = "plaice")
#' slotNames(stk)
#' stk
#' @name MarStock-class
#' @aliases MarBiol-class MarCatch-class MarFleet-class
#' @exportClass MarStock MarBiol MarCatch MarFleet
NULL
.setQuantClass("MarStock")
.setQuantClass("MarBiol")
.setQuantClass("MarCatch")
.setQuantClass("MarFleet", extra = c(catches = "list"),
               extraPrototype = list(catches = list()))
setValidity("MarFleet", function(object) {
  ok <- vapply(object@catches, is, logical(1), "MarCatch")
  if (!all(ok)) return("every element of 'catches' is a \"MarCatch\"")
  .compositeValidity("MarFleet")(object)
})

#' Index classes
#'
#' Indices of abundance. Each holds a name, a description, a "range" vector
#' ("min", "max", "plusgroup", "minyear", "maxyear", and the fraction of the
#' year at which the index starts and ends, "start" and "end") and quant
#' arrays:
#'
#' * "MarIndex": "index" and "index.var", plus "catch", "catch.wt",
#'   "effort", "sel.pattern" and "index.q", so that every index of a list
#'   can be written as one.
#' * "MarIndexCom": a commercial index; "catch", "catch.wt", "effort",
#'   "sel.pattern", "index.q", "index", "index.var".
#' * "MarIndexSurvey": a survey index; "catch.n", "catch.wt", "effort",
#'   "index.q", "index", "index.var".
#' * "MarIndexAcoustic": an acoustic index; "index.q", "index", "index.var".
#' * "MarIndices": a list of index objects, of these classes or of classes
#'   that extend them.
#'
#' "effort" is one value per year, and so is "catch" in "MarIndex" and
#' "MarIndexCom" (the catch weight of the fishery, as a stock's "catch"):
#' the constructors give them one age, "all". Every other slot is at age; an
#' index of one value per year, such as an acoustic biomass, is built from a
#' shape of one age. As for the stock classes, a valid index's quant slots
#' hold every year of its range, and its slots at age every age of it.
#'
#' @seealso [MarIndex()], [MarIndexCom()], [MarIndexSurvey()],
#'   [MarIndexAcoustic()], [MarIndices()].
#' @examples
#' shape <- MarQuant(matrix(0, 2, 3), dimnames = list(age = 1:2, year = 2020:2022))
#' survey <- MarIndexSurvey(shape, name = "survey")
#' slotNames(survey)
#' MarIndices(survey, MarIndex(shape, name = "index"))
#' @name MarIndex-class
#' @aliases MarIndexCom-class MarIndexSurvey-class MarIndexAcoustic-class
#'   MarIndices-class
#' @exportClass MarIndex MarIndexCom MarIndexSurvey MarIndexAcoustic
#'   MarIndices
NULL
.setQuantClass("MarIndex")
.setQuantClass("MarIndexCom")
.setQuantClass("MarIndexSurvey")
.setQuantClass("MarIndexAcoustic")

.indexClasses <- c("MarIndex", "MarIndexCom", "MarIndexSurvey",
                   "MarIndexAcoustic")
# An index of a class defined elsewhere that extends one of these is an
# index too.
.isIndex <- function(x) {
  isS4(x) && any(vapply(.indexClasses, function(cl) is(x, cl), logical(1)))
}

setClass("MarIndices", contains = "list",
  validity = function(object) {
    ok <- vapply(object, .isIndex, logical(1))
    if (!all(ok)) return("every element is an index object")
    TRUE
  })

#' The stock-recruitment fit class
#'
#' A fitted stock-recruitment relationship: its "name", "desc" and "model"
#' (the model's name), the quant arrays "ssb", "rec", "rechat" and
#' "residuals", the fitted parameters "params" (a matrix with one row per
#' iteration and one column per parameter), their standard errors "se" and
#' covariance matrix "covar", and the single numbers "var", "vara" and
#' "aic".
#'
#' The four quant arrays are series over years, one value a year: the
#' constructor gives those it is not given one age, "all". A fit has no
#' range, and its series may hold years of their own. Recruitment given at
#' its age (say age 1) still meets the spawning stock biomass ("all") in
#' arithmetic; see [MarQuant-arithmetic].
#'
#' @seealso [MarSR()].
#' @examples
#' fit <- new("MarSR")
#' fit@model
#' dim(fit@params)
#' @name MarSR-class
#' @exportClass MarSR
NULL
.setQuantClass("MarSR",
  extra = c(model = "character", params = "matrix", se = "numeric",
            covar = "matrix", var = "numeric", vara = "numeric",
            aic = "numeric"),
  extraPrototype = list(model = "mean",
                        params = matrix(NA_real_, 1L, 3L),
                        se = rep(NA_real_, 3L),
                        covar = matrix(NA_real_, 3L, 3L),
                        var = NA_real_, vara = NA_real_, aic = NA_real_))
