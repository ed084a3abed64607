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

#' The quant array class
#'
#' A "MarQuant" is a numeric array of five or six dimensions: age (or length
#' class), year, unit, season, area and, when there is more than one,
#' iteration. Its dimension names give the real ages and years. It extends
#' R's array, so `new("MarQuant", a)` works for a five- or six-dimensional
#' numeric array `a`, and ordinary array arithmetic applies to its values.
#'
#' @slot .Data the numeric array.
#' @slot units the units of measurement, as text.
#' @seealso [MarQuant()] to build one from a vector, matrix or array.
#' @exportClass MarQuant
setClass("MarQuant",
  contains = "array",
  slots = c(units = "character"),
  prototype = prototype(
    array(NA_real_, dim = c(1L, 1L, 1L, 1L, 1L),
          dimnames = list(age = "all", year = "1", unit = "unique",
                          season = "all", area = "unique")),
    units = "NA"),
  validity = function(object) {
    nd <- length(dim(object))
    if (nd < 5L || nd > 6L)
      return("a quant array has five or six dimensions")
    if (!is.numeric(object@.Data) && !all(is.na(object@.Data)))
      return("a quant array holds numbers")
    TRUE
  })

# The data given to new("MarQuant", a) brings its own dimension names, or
# none: the prototype's names would not fit its extents.
setMethod("initialize", "MarQuant", function(.Object, ...) {
  args <- list(...)
  data_given <- if (is.null(names(args))) length(args) > 0L
                else any(names(args) == "")
  if (data_given) dimnames(.Object) <- NULL
  callNextMethod(.Object, ...)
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
#' @seealso [MarStock()], [MarBiol()], [MarCatch()], [MarFleet()].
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
#' @seealso [MarIndex()], [MarIndices()].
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
