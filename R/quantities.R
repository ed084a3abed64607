# The quantities a stock assessment reports year by year: spawning stock
# and total biomass, mean fishing mortality, recruitment and the catch.
# Every call form reads the slots natively where they lie
# (src/stock/yearSums.cpp), giving what the arithmetic of quant arrays
# gives: slots with one iteration serve every iteration of the others, as
# they do everywhere else, and each is a total over ages (age "all")
# except recruitment, which keeps its age.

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
#' * `recruitment()`: `stock.n` at the first age;
#' * `catch()`: the "catch" slot (of chosen years and iterations, see
#'   below); `catch(object, years = NULL, iters = NULL)` takes a working
#'   stock too.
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
#' whose harvest is not set yet (NA) still has a spawning stock biomass,
#' and a `harvest` (or `m`) that holds only NA is not refused when its
#' fraction is 0 throughout.
#'
#' `years` and `iters` choose the years and iterations to compute (all by
#' default): `ssb(stk, 2021)` computes that year only, at about the cost of
#' the same sum over that year's values. Every call form reads the slots
#' where they lie, without the temporary arrays of whole-array arithmetic,
#' and allocates its result only. Each quantity takes a working stock too
#' (see [workingStock()]), whose arrays it reads in place. Years are whole
#' numbers or names as the slots write them (" 2002" and 2002.5 are
#' refused); iterations are positions or names, and a stock of one
#' iteration gives its one iteration for any.
#'
#' The slots are matched by name, as the arithmetic matches them. A slot
#' may hold more ages or years than the numbers (weights from age 0, say):
#' each value is read under the numbers' age and year names. Units,
#' seasons and areas with other names than the numbers', or iterations in
#' another order, are refused, naming the slot: pairing them by position
#' would add up values that do not belong together.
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
#' catch(stk, years = 2005)
#' @name ssb-methods
#' @aliases ssb,MarStock-method ssb,MarBiol-method tsb tsb,MarStock-method
#'   tsb,MarBiol-method fbar fbar,MarStock-method recruitment
#'   recruitment,MarStock-method recruitment,MarBiol-method
#'   ssb,MarWorkingStock-method ssb,MarWorkingBiol-method
#'   tsb,MarWorkingStock-method tsb,MarWorkingBiol-method
#'   fbar,MarWorkingStock-method recruitment,MarWorkingStock-method
#'   recruitment,MarWorkingBiol-method catch,MarWorkingStock-method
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

# The sum over ages of biomass at age times a proportion at age, in the
# units of the biomass (the catch that plot() draws from catch.n and
# catch.wt).
.sumOverAges <- function(biomass, share = NULL) {
  at_age <- if (is.null(share)) biomass else biomass * share
  out <- sumOver(at_age, "age")
  out@units <- biomass@units
  out
}

# Where a quantity reads its slots: a stock or a population, whose slots
# are its attributes, or a working stock, whose arrays are read in place
# (binding one to a variable would make its next write copy it). `value(s)`
# gives slot s; it is called where the value is used, never bound.
.quantitySource <- function(object, what) {
  call <- paste0(what, "(): ")
  # inherits() reads S4 inheritance from R's cache: is() costs more than
  # a one-year sum of a small stock.
  if (inherits(object, c("MarWorkingStock", "MarWorkingBiol"))) {
    env <- .workingEnv(object, call)
    return(list(holder = object, class = get(".class", envir = env),
                call = call, value = function(s) env[[s]],
                range = function() get(".meta", envir = env)$range))
  }
  list(holder = object, class = if (inherits(object, "MarStock")) "MarStock" else "MarBiol",
       call = call, value = function(s) attr(object, s),
       range = function() object@range)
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

# The slots of the sums of each class by role, as stockYearSums() takes
# them: numbers, weights, maturity, harvest, its fraction before spawning,
# m and its fraction ("" for a role the sum leaves out).
.sumRoles <- list(
  MarStock = list(ssb = c("stock.n", "stock.wt", "mat", "harvest",
                          "harvest.spwn", "m", "m.spwn"),
                  tsb = c("stock.n", "stock.wt", "", "", "", "", "")),
  MarBiol = list(ssb = c("n", "wt", "fec", "", "", "m", "spwn"),
                 tsb = c("n", "wt", "", "", "", "", "")))

# The order in which the arithmetic of whole arrays meets the roles: the
# first of them with a sixth dimension names the one iteration of a sum
# whose slots all hold one.
.sumArithmeticOrder <- c(1L, 2L, 4L, 5L, 6L, 7L, 3L)

# Refuses to compute `what` when some of the roles' slots hold only NA
# while others hold values: the result would be NA in every year for want
# of a slot that was never set. When every slot is NA there is nothing to
# lose. A mortality none of which comes before spawning (its fraction 0
# throughout) is not read, so it may be unset. The error has class
# "MarTideUnsetSlot", which plot() draws as an empty panel.
.requireSlots <- function(src, roles, what) {
  slots <- roles[nzchar(roles)]
  # The first value settles it for a slot that holds any: one read, not a
  # scan of the array.
  unset <- vapply(slots, function(s) {
    is.na(.subset2(src$value(s), 1L)) && all(is.na(src$value(s)))
  }, logical(1))
  for (k in c(4L, 6L)) {
    mortality <- roles[[k]]
    if (nzchar(mortality) && unset[[mortality]] &&
        isTRUE(all(src$value(roles[[k + 1L]]) == 0)))
      unset <- unset[names(unset) != mortality]
  }
  .refuseUnset(names(unset), unset, what)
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

# Positions of the years asked for (all for NULL) among a slot's years.
.quantityYears <- function(names, years, slot, call) {
  if (is.null(years)) return(seq_along(names))
  .yearPositions(names, years, slot, call,
                 fix = "extend the stock with window(), or ask for years it holds")
}

# Positions of the iterations asked for among the n iterations named
# `names`; NULL for all, and for an array of one iteration, which serves
# every iteration.
.quantityIters <- function(names, n, iters, slot, call) {
  if (is.null(iters)) return(NULL)
  if (n > 1L) return(.iterPositions(names, n, iters, slot, call))
  # Any iteration from 1 up, or the name of the one (of a stock read from
  # files, which has none: "1").
  if (isS4(iters) || is.object(iters) || !(is.numeric(iters) || is.character(iters)) ||
      !length(iters) || anyNA(iters))
    .marStop(call, "iterations are given as positions or names, without NA",
             kind = "input")
  served <- if (is.character(iters)) iters %in% c("1", names)
            else iters >= 1 & iters == round(iters)
  if (!all(served))
    .marStop(call, if (sum(!served) == 1L) "iteration " else "iterations ",
             paste(iters[!served], collapse = ", "), " lie",
             if (sum(!served) == 1L) "s", " outside the iterations of \"", slot,
             "\", which holds one that serves every iteration from 1 up",
             kind = "shape")
  NULL
}

# The index the native library gives the first of these age or year
# names: the number it reads from it, 1 for a label.
.firstIndex <- function(names) {
  first <- .nameNumbers(names[1L])
  if (is.na(first)) 1 else first
}

# Whether `within`, the age or year names of a slot, holds the names
# `names[at]` of the numbers at the places where the native library reads
# them: by the index each name gives, counted up from the first.
.readAtNames <- function(names, within, at) {
  if (identical(names, within)) return(TRUE)
  places <- match(names[at], within)
  !anyNA(places) && all(places - at == places[1L] - at[1L]) &&
    .firstIndex(names) - .firstIndex(within) == places[1L] - at[1L]
}

# Refuses slots that a sum would pair with the numbers by position where
# their names differ: ages and years not read under the numbers' names
# (years `at`), other units, seasons or areas, and iterations in another
# order. The arithmetic of whole arrays refuses them too.
.checkSumNames <- function(src, used, dn, at, counts, call) {
  numbers <- used[[1L]]
  fix <- paste0("give the slots the names of \"", numbers, "\", in its order")
  for (s in used[-1L]) {
    sn <- attr(src$value(s), "dimnames")
    if (!.readAtNames(dn[[1L]], sn[[1L]], seq_along(dn[[1L]])))
      .marStop(call, "the ages of \"", s, "\" (", .describeNames(sn[[1L]]),
               ") do not hold those of \"", numbers, "\" (",
               .describeNames(dn[[1L]]), ") under the same names: ", fix,
               kind = "names")
    if (!.readAtNames(dn[[2L]], sn[[2L]], at)) {
      lacking <- setdiff(dn[[2L]][at], sn[[2L]])
      .marStop(call, if (length(lacking))
                 paste0("years ", paste(lacking, collapse = ", "),
                        " lie outside the years of \"", s, "\" (",
                        .describeNames(sn[[2L]]), "): extend it with window()")
               else paste0("the years of \"", s, "\" (", .describeNames(sn[[2L]]),
                           ") do not hold those of \"", numbers, "\" (",
                           .describeNames(dn[[2L]]), ") under the same names: ",
                           fix), kind = "names")
    }
    for (k in 3:5) if (!identical(sn[[k]], dn[[k]]))
      .marStop(call, "the ", .quantDimWords[k], " names of \"", s, "\" (",
               .describeNames(sn[[k]]), ") are not those of \"", numbers,
               "\" (", .describeNames(dn[[k]]), "): ", fix, kind = "names")
  }
  several <- used[counts > 1L]
  if (length(several) < 2L) return(invisible())
  first <- attr(src$value(several[[1L]]), "dimnames")[[6L]]
  for (s in several[-1L]) {
    sn <- attr(src$value(s), "dimnames")[[6L]]
    if (!identical(sn, first))
      .marStop(call, "the iterations of \"", s, "\" (", .describeNames(sn),
               ") are not those of \"", several[[1L]], "\" (",
               .describeNames(first), ") in the same order: give the slots ",
               "the same iterations in one order", kind = "names")
  }
}

# ssb() or tsb() of the given years (all for NULL) and iterations (all for
# NULL), computed natively from the slots where they lie.
.quantitySums <- function(object, what, years, iters) {
  src <- .quantitySource(object, what)
  roles <- .sumRoles[[src$class]][[what]]
  .requireSlots(src, roles, what)
  call <- src$call
  used <- roles[nzchar(roles)]
  numbers <- used[[1L]]
  dn <- attr(src$value(numbers), "dimnames")
  at <- .quantityYears(dn[[2L]], years, numbers, call)
  dims <- lapply(used, function(s) attr(src$value(s), "dim"))
  counts <- vapply(dims, .slotIters, 1L)
  names(counts) <- used
  .checkSumNames(src, used, dn, at, counts, call)
  n <- max(counts)
  names <- if (n > 1L) attr(src$value(used[[which.max(counts)]]), "dimnames")[[6L]]
  ip <- .quantityIters(names, n, iters, numbers, call)
  years_read <- as.integer(.firstIndex(dn[[2L]]) + at - 1)
  out <- c(list("all", dn[[2L]][at]), dn[3:5])
  # Made S4 as it comes: asS4() of a value bound to a variable copies it.
  values <- asS4(.Call(C_stockYearSums, src$holder, roles, years_read, ip))
  if (n > 1L) {
    out <- c(out, list(if (is.null(ip)) names else names[ip]))
  } else {
    # One iteration of a slot that keeps its sixth dimension stays one.
    order <- roles[.sumArithmeticOrder]
    order <- order[nzchar(order)]
    six <- order[vapply(order, function(s)
      length(attr(src$value(s), "dim")) == 6L, NA)]
    if (length(six)) {
      dim(values) <- c(dim(values), 1L)
      out <- c(out, list(attr(src$value(six[[1L]]), "dimnames")[[6L]]))
    }
  }
  names(out) <- c(names(dn)[1:5], "iter")[seq_along(out)]
  attr(values, "dimnames") <- out
  attr(values, "units") <- .combinedUnits("*", attr(src$value(used[[1L]]), "units"),
                                          attr(src$value(used[[2L]]), "units"))
  class(values) <- .quantClass
  values
}

# The ages from position ages[1] to ages[2] of a slot, for the given years
# and iterations (all for NULL): their mean over those ages, of age "all",
# when `mean`, or the values themselves.
.slotYearAges <- function(src, slot, ages, years, iters, mean) {
  call <- src$call
  dn <- attr(src$value(slot), "dimnames")
  at <- .quantityYears(dn[[2L]], years, slot, call)
  n <- .slotIters(attr(src$value(slot), "dim"))
  ip <- .quantityIters(if (length(dn) == 6L) dn[[6L]], n, iters, slot, call)
  values <- asS4(.Call(C_quantYearAges, src$holder, slot,
                       list(as.integer(ages), as.integer(at), ip), mean))
  dn[[1L]] <- if (mean) "all" else dn[[1L]][ages[[1L]]:ages[[2L]]]
  dn[[2L]] <- dn[[2L]][at]
  if (!is.null(ip)) dn[[6L]] <- dn[[6L]][ip]
  attr(values, "dimnames") <- dn
  attr(values, "units") <- attr(src$value(slot), "units")
  class(values) <- .quantClass
  values
}

.quantityFbar <- function(object, years, iters) {
  src <- .quantitySource(object, "fbar")
  names <- attr(src$value("harvest"), "dimnames")[[1L]]
  ages <- .fbarAgeNames(names, src$range(), "MarStock")
  first <- match(ages[[1L]], names)
  .slotYearAges(src, "harvest", c(first, first + length(ages) - 1L), years,
                iters, mean = TRUE)
}

.quantityRecruitment <- function(object, years, iters) {
  src <- .quantitySource(object, "recruitment")
  slot <- if (src$class == "MarStock") "stock.n" else "n"
  .slotYearAges(src, slot, c(1L, 1L), years, iters, mean = FALSE)
}

.quantityCatch <- function(object, years, iters) {
  if (is.null(years) && is.null(iters) && inherits(object, "MarStock"))
    return(object@catch)
  src <- .quantitySource(object, "catch")
  # The slot itself: shared, as the accessor gives it.
  if (is.null(years) && is.null(iters)) return(src$value("catch"))
  nages <- attr(src$value("catch"), "dim")[[1L]]
  .slotYearAges(src, "catch", c(1L, nages), years, iters, mean = FALSE)
}

.sumMethod <- function(what) {
  force(what)
  function(object, years = NULL, iters = NULL, ...)
    .quantitySums(object, what, years, iters)
}
for (cls in c("MarStock", "MarBiol", "MarWorkingStock", "MarWorkingBiol")) {
  setMethod("ssb", cls, .sumMethod("ssb"))
  setMethod("tsb", cls, .sumMethod("tsb"))
  setMethod("recruitment", cls, function(object, years = NULL, iters = NULL, ...)
    .quantityRecruitment(object, years, iters))
}
for (cls in c("MarStock", "MarWorkingStock")) {
  setMethod("fbar", cls, function(object, years = NULL, iters = NULL, ...)
    .quantityFbar(object, years, iters))
  setMethod("catch", cls, function(object, years = NULL, iters = NULL, ...)
    .quantityCatch(object, years, iters))
}
rm(cls)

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
  # Written for a message only: format() costs more than the rest.
  shown <- function() paste(vapply(bounds, format, "", digits = 15), collapse = " to ")
  fix <- "set fbarAges(x) <- c(first, last), or NA for all ages"
  if (anyNA(ages))
    .marStop("the fbar range (ages ", shown(), ") needs harvest ages named by ",
         "whole numbers, not ", .describeNames(names), ": ", fix,
         kind = "input")
  known <- bounds[!is.na(bounds)]
  if (any(known != round(known)))
    .marStop("the fbar range (ages ", shown(), ") must be whole ages: ", fix,
         kind = "input")
  lower <- if (is.na(bounds[1L])) min(ages) else bounds[1L]
  upper <- if (is.na(bounds[2L])) max(ages) else bounds[2L]
  if (lower > upper)
    .marStop("the fbar range (ages ", shown(), ") runs backwards: fbar.min must ",
         "not exceed fbar.max", kind = "input")
  if (lower < min(ages) || upper > max(ages))
    .marStop("the fbar range (ages ", shown(), ") lies outside the ages of ",
         "harvest (", .describeNames(names), "): ", fix, " within them",
         kind = "input")
  names[ages >= lower & ages <= upper]
}

