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
#' Where `harvest.spwn` (or `m.spwn`, or a population's `spwn`) is 0, none
#' of that mortality comes before spawning and it does not enter: a year
#' whose harvest is not set yet (NA) still has a spawning stock biomass.
#'
#' `years` and `iters` choose the years and iterations to compute (all by
#' default): `ssb(stk, 2021)` computes that year only, at about the cost of
#' the same sum over that year's values, from the slots where they lie.
#' Each quantity takes a working stock too (see [workingStock()]), whose
#' arrays it reads in place. Years are numbers or names; iterations are
#' positions or names, and a stock of one iteration gives its one
#' iteration for any.
#'
#' @param object a "MarStock" (or, except for `fbar()`, a "MarBiol"), or
#'   a working stock of either.
#' @param years the years to compute, as numbers or names; NULL for all.
#' @param iters the iterations to compute, as positions or names; NULL for
#'   all.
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
#' ssb(stk, 2003)                      # one year, computed alone
#' fbar(stk, years = 2004:2005)
#' @name ssb-methods
#' @aliases ssb,MarStock-method ssb,MarBiol-method tsb tsb,MarStock-method
#'   tsb,MarBiol-method fbar fbar,MarStock-method recruitment
#'   recruitment,MarStock-method recruitment,MarBiol-method
#'   ssb,MarWorkingStock-method ssb,MarWorkingBiol-method
#'   tsb,MarWorkingStock-method tsb,MarWorkingBiol-method
#'   fbar,MarWorkingStock-method recruitment,MarWorkingStock-method
#'   recruitment,MarWorkingBiol-method
#' @usage
#' \S4method{ssb}{MarStock}(object, years = NULL, iters = NULL, ...)
#' \S4method{ssb}{MarBiol}(object, years = NULL, iters = NULL, ...)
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
  .refuseUnset(slots, unset, what)
}

# The same for the arrays of a working stock, read in place: binding one
# to a variable would make its next write copy it.
.requireWorkingSlots <- function(env, slots, what) {
  unset <- vapply(slots, function(s) {
    is.na(.subset2(env[[s]], 1L)) && all(is.na(env[[s]]))
  }, logical(1))
  .refuseUnset(slots, unset, what)
}

.refuseUnset <- function(slots, unset, what) {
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
  stop(structure(class = c("MarTideUnsetSlot", "martideError", "error",
                           "condition"),
                 list(message = message, call = NULL, slots = named)))
}

.ssbSlots <- list(
  MarStock = c("stock.n", "stock.wt", "mat", "harvest", "harvest.spwn", "m",
               "m.spwn"),
  MarBiol = c("n", "wt", "fec", "m", "spwn"))

# The mortality before spawning, mortality * fraction, where a fraction of
# 0 leaves the mortality out: none of it comes before spawning, so a
# mortality not yet set (NA, the year an MSE is about to fish) does not
# make the biomass at spawning NA.
.beforeSpawning <- function(mortality, fraction) {
  x <- mortality * fraction
  zero <- unclass(fraction) == 0
  zero <- as.vector(zero & !is.na(zero))
  if (!any(zero)) return(x)
  units <- x@units
  u <- unclass(x)
  # Iterations vary slowest: a fraction of one iteration, recycled, marks
  # every iteration of a mortality of several.
  u[rep_len(zero, length(u))] <- 0
  .quantResult(asS4(u), units)
}

setMethod("ssb", "MarStock", function(object, years = NULL, iters = NULL, ...) {
  .requireSlots(object, .ssbSlots$MarStock, "ssb")
  if (!is.null(years) || !is.null(iters))
    return(.yearSums(object, "MarStock", "ssb", years, iters))
  mortality <- .beforeSpawning(object@harvest, object@harvest.spwn) +
    .beforeSpawning(object@m, object@m.spwn)
  .sumOverAges(object@stock.n * object@stock.wt,
               exp(0 - mortality) * object@mat)
})

setMethod("ssb", "MarBiol", function(object, years = NULL, iters = NULL, ...) {
  .requireSlots(object, .ssbSlots$MarBiol, "ssb")
  if (!is.null(years) || !is.null(iters))
    return(.yearSums(object, "MarBiol", "ssb", years, iters))
  .sumOverAges(object@n * object@wt,
               exp(0 - .beforeSpawning(object@m, object@spwn)) * object@fec)
})

setMethod("tsb", "MarStock", function(object, years = NULL, iters = NULL, ...) {
  .requireSlots(object, c("stock.n", "stock.wt"), "tsb")
  if (!is.null(years) || !is.null(iters))
    return(.yearSums(object, "MarStock", "tsb", years, iters))
  .sumOverAges(object@stock.n * object@stock.wt)
})

setMethod("tsb", "MarBiol", function(object, years = NULL, iters = NULL, ...) {
  .requireSlots(object, c("n", "wt"), "tsb")
  if (!is.null(years) || !is.null(iters))
    return(.yearSums(object, "MarBiol", "tsb", years, iters))
  .sumOverAges(object@n * object@wt)
})

# The slots of the sums of each class by role, as stockYearSums() takes
# them: numbers, weights, maturity, harvest, its fraction before spawning,
# m and its fraction ("" for a role the sum leaves out).
.sumRoles <- list(
  MarStock = list(ssb = c("stock.n", "stock.wt", "mat", "harvest",
                          "harvest.spwn", "m", "m.spwn"),
                  tsb = c("stock.n", "stock.wt", "", "", "", "", "")),
  MarBiol = list(ssb = c("n", "wt", "fec", "", "", "m", "spwn"),
                 tsb = c("n", "wt", "", "", "", "", "")))

# ssb() or tsb() of the given years (all for NULL) and iterations (all for
# NULL) of `holder`, a stock, a population or a working stock of class
# `class`, computed natively for those years only. `dims(s, a)` reads
# attribute `a` of slot `s` in place.
.yearSums <- function(holder, class, what, years, iters,
                      dims = function(s, a) attr(attr(holder, s), a)) {
  call <- paste0(what, "(): ")
  roles <- .sumRoles[[class]][[what]]
  dn <- dims(roles[[1L]], "dimnames")
  if (is.null(years)) years <- dn[[2L]]
  at <- .yearPositions(dn[[2L]], years, roles[[1L]], call)
  numbers <- suppressWarnings(as.integer(dn[[2L]][at]))
  if (anyNA(numbers))
    .marStop(call, "the years of \"", roles[[1L]], "\" are not numbers (",
             .describeNames(dn[[2L]]), ")", kind = "names")
  # The iterations are those of the slots with more than one.
  used <- roles[nzchar(roles)]
  counts <- vapply(used, function(s) .slotIters(dims(s, "dim")), 1L)
  n <- max(counts)
  names <- if (n > 1L) dims(used[[which.max(counts)]], "dimnames")[[6L]]
  ip <- if (!is.null(iters))
    .iterPositions(names, if (n > 1L) n else .Machine$integer.max, iters,
                   roles[[1L]], call)
  if (n == 1L) ip <- NULL
  values <- .Call(C_stockYearSums, holder, roles, numbers, ip)
  out <- c(list("all", dn[[2L]][at]), dn[3:5])
  if (n > 1L) out <- c(out, list(if (is.null(ip)) names else names[ip]))
  names(out) <- c(names(dn)[1:5], "iter")[seq_along(out)]
  attr(values, "dimnames") <- out
  .quantResult(asS4(values),
               .combinedUnits("*", dims(roles[[1L]], "units"),
                              dims(roles[[2L]], "units")))
}

# The iterations `iters` of a quant array (all for NULL); an array of one
# iteration serves every iteration and is given as it is.
.selectIters <- function(q, iters, slot, call) {
  if (is.null(iters)) return(q)
  n <- .slotIters(dim(q))
  if (n == 1L) {
    .iterPositions(NULL, .Machine$integer.max, iters, slot, call)
    return(q)
  }
  q[, , , , , .iterPositions(dimnames(q)[[6L]], n, iters, slot, call)]
}

# Years `years` of a stock's or population's slot (all for NULL), by
# position, refused with the years the slot lacks.
.selectYears <- function(q, years, slot, call) {
  if (is.null(years)) return(q)
  q[, .yearPositions(dimnames(q)[[2L]], years, slot, call)]
}

setMethod("recruitment", "MarStock", function(object, years = NULL, iters = NULL, ...) {
  call <- "recruitment(): "
  .selectIters(.selectYears(object@stock.n, years, "stock.n", call)[1L, ],
               iters, "stock.n", call)
})
setMethod("recruitment", "MarBiol", function(object, years = NULL, iters = NULL, ...) {
  call <- "recruitment(): "
  .selectIters(.selectYears(object@n, years, "n", call)[1L, ], iters, "n", call)
})

# The names of the harvest's ages from fbar.min to fbar.max.
.fbarAges <- function(object) {
  .fbarAgeNames(dimnames(object@harvest)[[1L]], object@range,
                .tableClass(object))
}

# The same from the harvest's age names and the range of a stock of class
# `class`.
.fbarAgeNames <- function(names, range, class) {
  fbar <- c("fbar.min", "fbar.max")
  lacking <- fbar[is.na(.rangeAt(range, fbar, class))]
  if (length(lacking))
    .marStop("the range has no ", paste0('"', lacking, '"', collapse = " and "),
         " (its elements: ", if (length(range))
           paste(.shownRangeLabels(range, class), collapse = ", ")
         else "none",
         "), so the ages of mean F are unknown: set them with ",
         "fbarAges(x) <- c(first, last), NA for all ages; a stock ",
         "that native code returned gets its input's with ",
         "restoreMeta(result, input)", kind = "input")
  bounds <- .rangeValues(range, fbar, class)
  if (all(is.na(bounds))) return(names)
  # Ages as the native library reads them: a plus group "8+" is age 8.
  ages <- .nameNumbers(names)
  shown <- paste(format(bounds, trim = TRUE), collapse = " to ")
  fix <- "set fbarAges(x) <- c(first, last), or NA for all ages"
  if (anyNA(ages))
    .marStop("the fbar range (ages ", shown, ") needs harvest ages named by ",
         "whole numbers, not ", .describeNames(names), ": ", fix,
         kind = "input")
  known <- bounds[!is.na(bounds)]
  if (any(known != round(known)))
    .marStop("the fbar range (ages ", shown, ") must be whole ages: ", fix,
         kind = "input")
  lower <- if (is.na(bounds[1L])) min(ages) else bounds[1L]
  upper <- if (is.na(bounds[2L])) max(ages) else bounds[2L]
  if (lower > upper)
    .marStop("the fbar range (ages ", shown, ") runs backwards: fbar.min must ",
         "not exceed fbar.max", kind = "input")
  if (lower < min(ages) || upper > max(ages))
    .marStop("the fbar range (ages ", shown, ") lies outside the ages of ",
         "harvest (", .describeNames(names), "): ", fix, " within them",
         kind = "input")
  names[ages >= lower & ages <= upper]
}

setMethod("fbar", "MarStock", function(object, years = NULL, iters = NULL, ...) {
  # Outside the call of `[`, whose dispatch would wrap an error of
  # .fbarAges() in a message about its argument.
  ages <- .fbarAges(object)
  call <- "fbar(): "
  harvest <- .selectYears(object@harvest, years, "harvest", call)
  meanOver(.selectIters(harvest[ages, ], iters, "harvest", call), "age")
})
