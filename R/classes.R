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

# Default names of dimension k with n entries: a single age, unit, season or
# area has a word for a name, anything else is numbered from 1.
.defaultDimNames <- function(k, n) {
  single <- c("all", "1", "unique", "all", "unique", "1")
  if (n == 1L) single[k] else as.character(seq_len(n))
}

# Dimension names for extents d: the given names where there are some, the
# defaults elsewhere, labelled by dimension.
.fillDimNames <- function(d, names) {
  names <- c(names, vector("list", length(d) - length(names)))
  labels <- names(names)
  out <- lapply(seq_along(d), function(k) {
    if (is.null(names[[k]])) .defaultDimNames(k, d[k])
    else as.character(names[[k]])
  })
  if (is.null(labels)) labels <- character(length(d))
  labels[!nzchar(labels) | is.na(labels)] <- ""
  unset <- !nzchar(labels)
  labels[unset] <- .quantDimLabels[seq_along(d)][unset]
  stats::setNames(out, labels)
}

# The native library reads a quant array's ages and years from the first
# name and counts up from it. Names that are whole numbers must therefore
# say the same, or values would silently sit under other ages or years.
# The wrappers check every argument on every call, so this stays cheap:
# strtoi() reads whole numbers in C and gives NA for anything else.
.wholeNumbers <- function(x) strtoi(x, 10L)

.indexNamesProblem <- function(names, what) {
  if (length(names) < 2L) return(NULL)
  values <- .wholeNumbers(names)
  if (anyNA(values) || all(diff(values) == 1L)) return(NULL)
  shown <- if (length(names) > 6L) c(names[1:5], "...") else names
  sprintf(paste0(
    "%s names must be consecutive %ss in ascending order, not %s: ",
    "the native library counts %ss up from the first name, so values would ",
    "sit under the wrong %ss. Sort the %ss and fill the missing ones with NA"),
    what, what, paste(trimws(shown), collapse = ", "), what, what, what)
}

.quantValidity <- function(object) {
  nd <- length(dim(object))
  if (nd < 5L || nd > 6L)
    return("a quant array has five or six dimensions")
  if (!typeof(object) %in% c("double", "integer", "logical"))
    return("a quant array holds numbers")
  if (length(object@units) != 1L)
    return("'units' is a single string, for example \"kg\"")
  dn <- dimnames(object)
  for (k in 1:2) {
    problem <- .indexNamesProblem(dn[[k]], .quantDimLabels[k])
    if (!is.null(problem)) return(problem)
  }
  TRUE
}

# A "MarQuant" holding `values`, an array of five or six dimensions with
# its names. Arithmetic and subsetting build one on every call, and new()'s
# generic initialisation costs far more than the values: this sets the
# attributes directly and runs the class's own check, which new() would run.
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
    stop(gettextf("invalid class %s object: %s", dQuote("MarQuant"), problem),
         call. = FALSE)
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
#' Ages and years named by whole numbers must be consecutive and ascending:
#' the native library reads the first name and counts up from it, so years
#' 2001, 2005, 2010 would come back as 2001, 2002, 2003. Such objects are
#' refused by [MarQuant()], `new()` and [validObject()]; fill the missing
#' years (or ages) with NA instead. Names that are not whole numbers, such
#' as "all", are accepted. Without names, `new("MarQuant", a)` and
#' [MarQuant()] both number ages and years from 1.
#'
#' A logical "MarQuant", the result of a comparison, is valid too; the
#' native library reads its values as 1, 0 and NA.
#'
#' Arithmetic (`+`, `-`, `*`, `/`, `^`, ...), comparisons and logical
#' operators between two "MarQuant" objects give a "MarQuant"; operands
#' whose dimension names differ are refused, never combined by position.
#' Subsetting keeps the class and all five or six dimensions; see
#' \code{\link{[,MarQuant-method}}.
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
    if (length(args)) validObject(.Object)
    return(.Object)
  }
  dimnames(.Object) <- NULL
  .Object <- callNextMethod(.Object, ...)
  d <- dim(.Object)
  if (length(d) %in% 5:6) {
    own <- dimnames(.Object)
    names <- .fillDimNames(d, own)
    if (!identical(own, names)) dimnames(.Object) <- names
  }
  .Object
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
           where = topenv(parent.frame()))
}

#' Stock, population, catch and fleet classes
#'
#' Each class holds a name, a description, a set of quant arrays and a
#' "range" vector naming the first and last age ("min", "max"), the plus
#' group ("plusgroup") and the first and last year ("minyear", "maxyear").
#'
#' * "MarStock": one fish stock; slots "catch", "catch.n", "catch.wt",
#'   "discards", "discards.n", "discards.wt", "landings", "landings.n",
#'   "landings.wt", "stock", "stock.n", "stock.wt", "m", "mat", "harvest",
#'   "harvest.spwn", "m.spwn"; its range also holds "fbar.min" and
#'   "fbar.max".
#' * "MarBiol": the biology of one population; slots "n", "m", "wt", "fec",
#'   "spwn".
#' * "MarCatch": one catch of a fleet; slots "catch", "catch.n", "catch.wt",
#'   "catch.sel" and the same four for "landings" and "discards", plus
#'   "catchability" and "price".
#' * "MarFleet": one fleet; slots "effort", "capacity", "crewshare",
#'   "vcost", "fcost" and "catches", a list of "MarCatch" objects.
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
  TRUE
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
#' * "MarIndices": a list of index objects.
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
setClass("MarIndices", contains = "list",
  validity = function(object) {
    ok <- vapply(object, function(x) class(x)[1] %in% .indexClasses,
                 logical(1))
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
