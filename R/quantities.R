# The quantities a stock assessment reports year by year: spawning stock
# and total biomass, mean fishing mortality and recruitment. Each is built
# from the arithmetic of quant arrays, so that slots with one iteration
# serve every iteration of the others, as they do everywhere else, and is
# a total over ages (age "all") except recruitment, which keeps its age.

#' Spawning stock biomass, total biomass, mean F and recruitment
#'
#' The quantities of the trade, computed from the slots of a stock
#' ("MarStock") or a biological population ("MarBiol"). Each is a
#' "MarQuant" of one age with the object's years, units, seasons, areas and
#' iterations: the iterations of the slots it is computed from, those with
#' one iteration serving every iteration of the others.
#'
#' For a stock:
#' * `ssb()`: the sum over ages of `stock.n * exp(-(harvest * harvest.spwn +
#'   m * m.spwn)) * stock.wt * mat`, the biomass of mature fish alive at
#'   spawning time;
#' * `tsb()`: the sum over ages of `stock.n * stock.wt`;
#' * `fbar()`: the mean of `harvest` over the ages from `range["fbar.min"]`
#'   to `range["fbar.max"]`; a bound that is NA stands for the first (or
#'   last) age, so both NA mean all ages. A range without names is read by
#'   position, as the native library reads it (fbar.min sixth, fbar.max
#'   seventh). A range that lacks the two bounds (the five elements a
#'   native `Return()` writes, before [restoreMeta()]), bounds outside the
#'   ages of `harvest`, bounds that are not whole numbers and a lower bound
#'   above the upper one are refused;
#' * `recruitment()`: `stock.n` at the first age.
#'
#' For a population, whose slots hold numbers ("n"), natural mortality
#' ("m"), weights ("wt"), fecundity or maturity ("fec") and the fraction of
#' the year before spawning ("spwn"):
#' * `ssb()`: the sum over ages of `n * exp(-m * spwn) * wt * fec`
#'   (there is no fishing mortality in a population);
#' * `tsb()`: the sum over ages of `n * wt`;
#' * `recruitment()`: `n` at the first age.
#'
#' A population has no fishing mortality, so `fbar()` has no method for it.
#' For a stock-recruitment fit ("MarSR"), `ssb()` is the accessor of its
#' "ssb" slot (see [accessors]).
#'
#' Sums and means run over ages only ([sumOver()], [meanOver()]) and keep
#' NA: one missing value at any age makes that year's total NA. A slot that
#' holds only NA, such as one a constructor was not given, would make every
#' year NA: `ssb()` and `tsb()` refuse it, naming the slot and what to set
#' (the fractions before spawning are often 0: `harvest.spwn(stk) <- 0`),
#' unless every slot they read is NA. Totals have
#' one age, named "all"; recruitment is named by its age ("1" for recruits
#' at age 1).
#'
#' Units are joined as the arithmetic joins them: biomass is in the units
#' of numbers times those of weights ("1000 * kg" for thousands of fish and
#' kilograms); the survival to spawning time and the maturity are
#' proportions and leave them as they are. Mean F has the units of
#' `harvest`, recruitment those of the numbers.
#'
#' A total over ages (age "all") meets an array of one other age in the
#' arithmetic: the result takes the other's age. So recruits per spawner,
#' `recruitment(stk) / ssb(stk)`, is one line, named by the recruitment age.
#'
#' @param object a "MarStock" (or, except for `fbar()`, a "MarBiol").
#' @param ... unused.
#' @return A "MarQuant" of one age ("all", or the first age for
#'   `recruitment()`).
#' @seealso [applyOver()] for other summaries; [plot()][plot.MarStock] to
#'   draw them.
#' @examples
#' dn <- list(age = 1:4, year = 2001:2005)
#' shape <- MarQuant(matrix(0, 4, 5), dimnames = dn)
#' stk <- MarStock(shape, name = "plaice",
#'   stock.n = MarQuant(matrix(c(1000, 600, 300, 100), 4, 5), dimnames = dn,
#'                      units = "1000"),
#'   stock.wt = MarQuant(matrix(c(0.1, 0.3, 0.6, 0.9), 4, 5), dimnames = dn,
#'                       units = "kg"),
#'   mat = MarQuant(matrix(c(0, 0.5, 1, 1), 4, 5), dimnames = dn),
#'   harvest = MarQuant(matrix(c(0.1, 0.3, 0.4, 0.4), 4, 5), dimnames = dn,
#'                      units = "f"),
#'   m = MarQuant(shape + 0.2), harvest.spwn = MarQuant(shape),
#'   m.spwn = MarQuant(shape))
#' ssb(stk)
#' tsb(stk)
#' stk@range[c("fbar.min", "fbar.max")] <- c(2, 4)
#' fbar(stk)
#' recruitment(stk)
#' @name ssb-methods
#' @aliases ssb,MarStock-method ssb,MarBiol-method tsb tsb,MarStock-method
#'   tsb,MarBiol-method fbar fbar,MarStock-method recruitment
#'   recruitment,MarStock-method recruitment,MarBiol-method
#' @usage
#' \S4method{ssb}{MarStock}(object, ...)
#' \S4method{ssb}{MarBiol}(object, ...)
#' tsb(object, ...)
#' fbar(object, ...)
#' recruitment(object, ...)
#' @export tsb fbar recruitment
NULL

setGeneric("tsb", function(object, ...) standardGeneric("tsb"))
setGeneric("fbar", function(object, ...) standardGeneric("fbar"))
setGeneric("recruitment", function(object, ...) standardGeneric("recruitment"))

# The sum over ages of biomass at age times a proportion at age (survivors
# to spawning, maturity), in the units of the biomass.
.sumOverAges <- function(biomass, share = NULL) {
  at_age <- if (is.null(share)) biomass else biomass * share
  out <- sumOver(at_age, "age")
  out@units <- biomass@units
  out
}

# What each slot that a quantity reads holds, and how to set it: the
# constructors leave a slot they are not given NA, and a slot of NA makes
# every year of the quantity NA.
.slotMeanings <- c(
  stock.n = "the numbers at age", stock.wt = "the weights at age",
  mat = "the proportion mature at age", m = "the natural mortality at age",
  harvest = "the fishing mortality at age",
  harvest.spwn = "the fraction of the year's fishing mortality before spawning",
  m.spwn = "the fraction of the year's natural mortality before spawning",
  n = "the numbers at age", wt = "the weights at age",
  fec = "the fecundity or proportion mature at age",
  spwn = "the fraction of the year before spawning")
.fractionSlots <- c("harvest.spwn", "m.spwn", "spwn")

# Refuses to compute `what` when some of `slots` hold only NA while others
# hold values: the result would be NA in every year for want of a slot that
# was never set. When every slot is NA there is nothing to lose. The error
# has class "MarTideUnsetSlot", which plot() draws as an empty panel.
.requireSlots <- function(object, slots, what) {
  # The first value settles it for a slot that holds any: one read, not a
  # scan of the array.
  unset <- vapply(slots, function(s) {
    v <- attr(object, s)
    is.na(.subset2(v, 1L)) && all(is.na(v))
  }, logical(1))
  if (!any(unset) || all(unset)) return(invisible())
  named <- slots[unset]
  how <- vapply(named, function(s) {
    if (s %in% .fractionSlots)
      paste0(s, "(object) <- 0 if none of it comes before spawning")
    else paste0(s, "(object) <- x, a \"MarQuant\" of ", .slotMeanings[[s]])
  }, character(1))
  message <- paste0(
    what, "() would be NA in every year: ",
    if (length(named) == 1L) "slot " else "slots ",
    paste0('"', named, '"', collapse = ", "),
    if (length(named) == 1L) " holds" else " hold", " only NA. Set ",
    if (length(named) == 1L) "it" else "them", ": ", paste(how, collapse = "; "))
  stop(structure(class = c("MarTideUnsetSlot", "error", "condition"),
                 list(message = message, call = NULL, slots = named)))
}

.ssbSlots <- list(
  MarStock = c("stock.n", "stock.wt", "mat", "harvest", "harvest.spwn", "m",
               "m.spwn"),
  MarBiol = c("n", "wt", "fec", "m", "spwn"))

setMethod("ssb", "MarStock", function(object, ...) {
  .requireSlots(object, .ssbSlots$MarStock, "ssb")
  mortality <- object@harvest * object@harvest.spwn + object@m * object@m.spwn
  .sumOverAges(object@stock.n * object@stock.wt,
               exp(0 - mortality) * object@mat)
})

setMethod("ssb", "MarBiol", function(object, ...) {
  .requireSlots(object, .ssbSlots$MarBiol, "ssb")
  .sumOverAges(object@n * object@wt, exp(0 - object@m * object@spwn) * object@fec)
})

setMethod("tsb", "MarStock", function(object, ...) {
  .requireSlots(object, c("stock.n", "stock.wt"), "tsb")
  .sumOverAges(object@stock.n * object@stock.wt)
})

setMethod("tsb", "MarBiol", function(object, ...) {
  .requireSlots(object, c("n", "wt"), "tsb")
  .sumOverAges(object@n * object@wt)
})

setMethod("recruitment", "MarStock", function(object, ...) object@stock.n[1L, ])
setMethod("recruitment", "MarBiol", function(object, ...) object@n[1L, ])

# The names of the harvest's ages from fbar.min to fbar.max.
.fbarAges <- function(object) {
  names <- dimnames(object@harvest)[[1L]]
  fbar <- c("fbar.min", "fbar.max")
  class <- .tableClass(object)
  lacking <- fbar[is.na(.rangeAt(object@range, fbar, class))]
  if (length(lacking))
    stop("the range has no ", paste0('"', lacking, '"', collapse = " and "),
         " (its elements: ", if (length(object@range))
           paste(.shownRangeLabels(object@range, class), collapse = ", ")
         else "none",
         "), so the ages of mean F are unknown: set ",
         "range[c(\"fbar.min\", \"fbar.max\")], NA for all ages; a stock ",
         "that native code returned gets its input's with ",
         "restoreMeta(result, input)", call. = FALSE)
  bounds <- .rangeValues(object@range, fbar, class)
  if (all(is.na(bounds))) return(names)
  # Ages as the native library reads them: a plus group "8+" is age 8.
  ages <- .nameNumbers(names)
  shown <- paste(format(bounds, trim = TRUE), collapse = " to ")
  fix <- "set range[c(\"fbar.min\", \"fbar.max\")], or NA for all ages"
  if (anyNA(ages))
    stop("the fbar range (ages ", shown, ") needs harvest ages named by ",
         "whole numbers, not ", .describeNames(names), ": ", fix,
         call. = FALSE)
  known <- bounds[!is.na(bounds)]
  if (any(known != round(known)))
    stop("the fbar range (ages ", shown, ") must be whole ages: ", fix,
         call. = FALSE)
  lower <- if (is.na(bounds[1L])) min(ages) else bounds[1L]
  upper <- if (is.na(bounds[2L])) max(ages) else bounds[2L]
  if (lower > upper)
    stop("the fbar range (ages ", shown, ") runs backwards: fbar.min must ",
         "not exceed fbar.max", call. = FALSE)
  if (lower < min(ages) || upper > max(ages))
    stop("the fbar range (ages ", shown, ") lies outside the ages of ",
         "harvest (", .describeNames(names), "): ", fix, " within them",
         call. = FALSE)
  names[ages >= lower & ages <= upper]
}

setMethod("fbar", "MarStock", function(object, ...) {
  # Outside the call of `[`, whose dispatch would wrap an error of
  # .fbarAges() in a message about its argument.
  ages <- .fbarAges(object)
  meanOver(object@harvest[ages, ], "age")
})
