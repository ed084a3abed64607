#' Build a quant array
#'
#' Builds a "MarQuant" from a vector, matrix or array. A vector is a series
#' of years for one age; a matrix has ages in rows and years in columns; an
#' array gives its dimensions in the order age, year, unit, season, area and
#' iteration, and missing trailing dimensions have one entry. An array whose
#' dimension names are labelled by dimension is placed by those labels:
#' a matrix with `dimnames = list(year = ..., age = ...)` has its years in
#' columns in the result. Labels that name some dimensions but leave others
#' unlabelled, out of that order, are refused.
#'
#' Dimension names come from `dimnames` (a list, named by dimension or given
#' in dimension order), then from the object's own names, then from the
#' defaults: ages and years are numbered from 1, a single age is "all", a
#' single unit or area is "unique" and a single season is "all". The
#' iteration dimension ("iter") is kept only when there is more than one
#' iteration.
#'
#' @param object numbers (or logical values): a vector, matrix or array of
#'   up to six dimensions.
#' @param dimnames optional list of dimension names, for example
#'   `list(age = 1:10, year = 1990:2020)`.
#' @param units the units of measurement, one string; by default those of
#'   `object` when it is a "MarQuant", else "NA".
#' @param spread for a data frame: how many cells per row of the data frame
#'   the quant array may hold. Whole-number ages and years run from the
#'   smallest to the largest, and a mistyped year (200301 for 2003) would
#'   fill thousands of years with NA: a data frame that would fill more
#'   than `spread` cells per row is refused, with a message naming the
#'   span and its rows. `Inf` allows any.
#' @return A "MarQuant" object. Ages and years named by whole numbers must
#'   be consecutive and ascending (see [MarQuant-class]).
#' @examples
#' catch.n <- MarQuant(matrix(1:20, nrow = 4),
#'                     dimnames = list(age = 1:4, year = 2001:2005))
#' dim(catch.n)
#' dimnames(catch.n)$year
#' # A matrix of years by ages is placed by its labels.
#' by_year <- matrix(1:6, 3, dimnames = list(year = 2001:2003, age = 1:2))
#' MarQuant(by_year)
#' @export
MarQuant <- function(object = NA_real_, dimnames = NULL, units = NULL,
                     spread = 10) {
  if (is.data.frame(object))
    return(.quantFromFrame(object, dimnames, units, spread))
  # is() is slow on what is not an S4 object, the usual input here.
  quant <- isS4(object) && is(object, "MarQuant")
  units <- if (is.null(units)) { if (quant) object@units else "NA" }
           else .checkUnits(units, "'units'")
  if (quant) object <- object@.Data
  if (!is.numeric(object) && !is.logical(object))
    .marStop("'object' must hold numbers", kind = "input")
  d <- dim(object)
  own <- base::dimnames(object)
  if (is.null(d)) {
    d <- c(1L, length(object))
    own <- list(NULL, names(object))
  }
  if (length(d) > 6L)
    .marStop("a quant array has at most six dimensions (",
             paste(.quantDimLabels, collapse = ", "), ")", kind = "shape")
  if (any(d == 0L))
    .marStop("every dimension of a quant array needs at least one entry",
             kind = "shape")
  placed <- .placedByLabels(object, d, own)
  if (!is.null(placed)) {
    object <- placed
    d <- dim(placed)
    own <- base::dimnames(placed)
  }
  d <- c(unname(d), rep(1L, 6L - length(d)))
  names <- .quantDimNames(d, own, dimnames)
  keep <- if (d[6L] > 1L) 6L else 5L
  # A bare NA is a missing number; other logicals stay flags.
  values <- if (is.logical(object) && all(is.na(object))) as.double(object)
            else as.vector(object)
  # One copy of the values at most (as.vector() drops the attributes of an
  # array by copying it; dim<- copies a vector it shares), and the class's
  # own check without new()'s generic initialisation, which costs a
  # millisecond: a simulation builds quant arrays by the thousand.
  dim(values) <- d[seq_len(keep)]
  dimnames(values) <- names[seq_len(keep)]
  .asQuant(values, as.character(units))
}

# An array whose dimension names are labelled by dimension ("year",
# "age") in another order than the quant array's, its values moved to the
# quant array's order; NULL when the labels are in that order already or
# there are none. Labels that say some dimensions but not which the others
# are, out of order, are refused: the values would sit under the wrong
# names.
.placedByLabels <- function(object, d, own) {
  labels <- names(own)
  if (is.null(labels)) return(NULL)
  at <- match(labels, .quantDimLabels)
  known <- !is.na(at)
  if (!any(known) || identical(at[known], seq_along(at)[known])) return(NULL)
  if (!all(known) || anyDuplicated(at)) {
    shown <- ifelse(nzchar(labels), labels, "(unlabelled)")
    .marStop("the dimensions of 'object' are labelled ",
             paste(shown, collapse = ", "), ", which do not say where each ",
             "belongs among ", paste(.quantDimLabels, collapse = ", "),
             ": label every dimension once by its name (a matrix of years ",
             "by ages as list(year = ..., age = ...)), or put them in the ",
             "order age, year, unit, season, area, iter", kind = "names")
  }
  # The dimensions the object lacks come after its own, with one entry.
  full <- c(at, setdiff(seq_len(6L), at))
  a <- object
  dim(a) <- c(d, rep(1L, 6L - length(d)))
  dimnames(a) <- c(own, vector("list", 6L - length(d)))
  a <- aperm(a, order(full))
  # Trailing dimensions of one entry that the object did not have go, as
  # for any object of fewer than six dimensions.
  keep <- max(at)
  dn <- base::dimnames(a)[seq_len(keep)]
  names(dn) <- .quantDimLabels[seq_len(keep)]
  array(a, dim(a)[seq_len(keep)], dn)
}

# Dimension names for extents d: the caller's, then the object's own, then
# the defaults.
.quantDimNames <- function(d, own, given) {
  own <- c(own, vector("list", 6L - length(own)))[1:6]
  names(own) <- NULL
  if (!is.null(given)) {
    if (!is.list(given)) .marStop("'dimnames' must be a list", kind = "input")
    at <- if (is.null(names(given))) seq_along(given)
          else match(names(given), .quantDimLabels)
    if (anyNA(at) || any(at > 6L))
      .marStop("unknown dimension in 'dimnames': use ",
               paste(.quantDimLabels, collapse = ", "), kind = "names")
    # own[k] <- list(NULL) keeps the element: a NULL in 'dimnames' asks for
    # the default names, where own[[k]] <- NULL would drop the dimension.
    for (k in seq_along(given)) own[at[k]] <- list(given[[k]])
  }
  out <- lapply(1:6, function(k) {
    n <- own[[k]]
    if (is.null(n)) return(.defaultDimNames(k, d[k]))
    if (length(n) != d[k])
      .marStop("dimension '", .quantDimLabels[k], "' has ", d[k],
               " entries but ", length(n), " names", kind = "names")
    .plainNames(n)
  })
  stats::setNames(out, .quantDimLabels)
}

# The range that a quant array's dimension names state, named as the class
# wants it: the first and last age and year as the native library reads
# them (NA for names that are labels, such as "all").
.rangeFromQuant <- function(quant, class) {
  dn <- dimnames(quant)
  span <- function(names) {
    if (is.na(.nameNumbers(names[1L]))) c(NA_real_, NA_real_)
    else .indexSpan(names)
  }
  ages <- span(dn[[1L]])
  years <- span(dn[[2L]])
  known <- c(min = ages[1L], max = ages[2L], plusgroup = ages[2L],
             minyear = years[1L], maxyear = years[2L],
             fbar.min = ages[1L], fbar.max = ages[2L])
  nm <- .rangeNames[[class]]
  out <- stats::setNames(rep(NA_real_, length(nm)), nm)
  common <- intersect(nm, names(known))
  out[common] <- known[common]
  out
}

# An array of NA for a slot not given: the shape's ages (or the one age
# "all" of a total), years, units, seasons and areas, and one iteration,
# which serves every iteration of the others.
.blankQuant <- function(shape, total = FALSE) {
  d <- dim(shape)[1:5]
  dn <- dimnames(shape)[1:5]
  if (total) {
    d[1L] <- 1L
    dn[1L] <- list("all")
  }
  .quantResult(asS4(array(NA_real_, d, dn)), "NA")
}

# The shape a constructor gives the slots it is not given: `object`, or the
# first quant array at age given in ..., or the first total, or a single NA.
.compositeShape <- function(class, object, args) {
  if (!is.null(object)) return(MarQuant(object))
  given <- Filter(function(x) is(x, "MarQuant"),
                  args[names(args) %in% .quantSlots[[class]]])
  at_age <- given[!names(given) %in% .totalSlots[[class]]]
  if (length(at_age)) at_age[[1L]]
  else if (length(given)) given[[1L]]
  else new("MarQuant")
}

# Builds a composite object: every quant slot not given in ... gets NA (see
# .blankQuant()), and the range follows the shape unless it is given.
.newQuantComposite <- function(class, shape, ...) {
  if (.isStackedFrame(shape)) return(.compositeFromFrame(class, shape, ...))
  args <- list(...)
  slots <- .quantSlots[[class]]
  unknown <- setdiff(names(args), slotNames(class))
  if (length(unknown))
    .marStop("no slot ", paste0('"', unknown, '"', collapse = ", "),
             " in class \"", class, "\"", kind = "input")
  shape <- .compositeShape(class, shape, args)
  missing <- setdiff(slots, names(args))
  totals <- .totalSlots[[class]]
  if (length(missing)) {
    blank <- .blankQuant(shape)
    total <- .blankQuant(shape, total = TRUE)
    for (s in missing) args[[s]] <- if (s %in% totals) total else blank
  }
  if (!is.null(.rangeNames[[class]]) && is.null(args$range))
    args$range <- .rangeFromQuant(shape, class)
  .withValidity(do.call(new, c(list(class), args)))
}

# Roxygen text of a constructor's page, from the slot tables: the
# constructor's arguments are its class's slots.
.constructorRd <- function(class, what) {
  slots <- .quantSlots[[class]]
  totals <- .totalSlots[[class]]
  others <- setdiff(slotNames(class), c(slots, "catches"))
  code <- function(x) paste0("`", x, "`", collapse = ", ")
  c(paste0("@title Build ", what),
    paste0("@description `", class, "()` builds ", what, " (class \"", class,
           "\"). Every quant slot that `...` does not give is an array of ",
           "NA with the ages, years, units, seasons and areas of `object` ",
           "and one iteration, which serves every iteration of the others",
           if (length(totals)) paste0("; ", code(totals), ", which hold one ",
             "value per year (a total over ages, or a quantity without age), ",
             "get one age, \"all\""),
           if ("range" %in% others) paste0(". The \"range\" follows ",
             "the shape unless it is given: first and last age, plus group ",
             "at the last age, first and last year"), ". ",
           if ("range" %in% others) paste0("The object is checked as `new()` ",
             "checks it: every quant slot must hold the years of the range, ",
             "and every slot at age its ages.")),
    paste0("@param object the shape of the quant slots: a \"MarQuant\", or ",
           "anything [MarQuant()] accepts. Without it, the first quant array ",
           "at age given in `...` sets the shape (or else the first given, ",
           "or a single NA). A data frame with a column `slot`, as ",
           "`as.data.frame()` gives of a composite, gives the slots: see ",
           "[composite-frames]."),
    paste0("@param ... slot values by name: the quant arrays ", code(slots),
           " (each a \"MarQuant\"), and ", code(others), ". ",
           "See [", class, "-class] for their meaning."),
    paste0("@return A \"", class, "\" object."),
    "@seealso [accessors] to get and set the slots; [MarTide-show] for its summary.")
}

#' @eval .constructorRd("MarStock", "a stock")
#' @examples
#' shape <- MarQuant(matrix(0, 5, 10),
#'                   dimnames = list(age = 1:5, year = 2001:2010))
#' stk <- MarStock(shape, name = "cod", m = MarQuant(shape + 0.2))
#' stk@range
#' m(stk)[, "2001"]
#' @export
MarStock <- function(object = NULL, ...) .newQuantComposite("MarStock", object, ...)

#' @eval .constructorRd("MarBiol", "a biological population")
#' @examples
#' n <- MarQuant(matrix(100, 4, 3), dimnames = list(age = 0:3, year = 2010:2012))
#' biol <- MarBiol(n = n, name = "hake")
#' biol@range
#' @export
MarBiol <- function(object = NULL, ...) .newQuantComposite("MarBiol", object, ...)

#' @eval .constructorRd("MarCatch", "a catch")
#' @examples
#' shape <- MarQuant(matrix(0, 3, 5), dimnames = list(age = 1:3, year = 2016:2020))
#' trawl <- MarCatch(shape, name = "trawl", price = MarQuant(shape + 2.5))
#' price(trawl)[, "2020"]
#' @export
MarCatch <- function(object = NULL, ...) .newQuantComposite("MarCatch", object, ...)

#' @eval .constructorRd("MarFleet", "a fleet")
#' @param catches a list of "MarCatch" objects, the fleet's catches.
#' @examples
#' shape <- MarQuant(matrix(0, 3, 5), dimnames = list(age = 1:3, year = 2016:2020))
#' fleet <- MarFleet(shape, catches = list(MarCatch(shape, name = "cod"),
#'                                         MarCatch(shape, name = "hake")),
#'                   name = "trawlers")
#' fleet
#' @export
MarFleet <- function(object = NULL, catches = list(), ...) {
  .newQuantComposite("MarFleet", object, catches = catches, ...)
}

#' @eval .constructorRd("MarIndex", "an index of abundance")
#' @examples
#' shape <- MarQuant(matrix(0, 4, 6), dimnames = list(age = 1:4, year = 2015:2020))
#' survey <- MarIndex(shape, name = "autumn survey")
#' survey@range[c("start", "end")] <- c(0.75, 0.85)
#' survey@range
#' @export
MarIndex <- function(object = NULL, ...) .newQuantComposite("MarIndex", object, ...)

#' @eval .constructorRd("MarIndexCom", "a commercial index")
#' @examples
#' shape <- MarQuant(matrix(0, 4, 6), dimnames = list(age = 1:4, year = 2015:2020))
#' cpue <- MarIndexCom(shape, name = "trawl CPUE")
#' dim(index(cpue))
#' @export
MarIndexCom <- function(object = NULL, ...) .newQuantComposite("MarIndexCom", object, ...)

#' @eval .constructorRd("MarIndexSurvey", "a survey index")
#' @examples
#' shape <- MarQuant(matrix(0, 4, 6), dimnames = list(age = 1:4, year = 2015:2020))
#' survey <- MarIndexSurvey(shape, name = "spring survey")
#' survey@range
#' @export
MarIndexSurvey <- function(object = NULL, ...) .newQuantComposite("MarIndexSurvey", object, ...)

#' @eval .constructorRd("MarIndexAcoustic", "an acoustic index")
#' @examples
#' shape <- MarQuant(matrix(0, 1, 6), dimnames = list(age = "all", year = 2015:2020))
#' acoustic <- MarIndexAcoustic(shape, name = "acoustic survey")
#' dimnames(index(acoustic))$age
#' @export
MarIndexAcoustic <- function(object = NULL, ...) .newQuantComposite("MarIndexAcoustic", object, ...)

#' @eval .constructorRd("MarSR", "a stock-recruitment fit")
#' @examples
#' years <- list(age = 1, year = 2001:2010)
#' ssb <- MarQuant(matrix(seq(100, 190, by = 10), 1), dimnames = years)
#' fit <- MarSR(ssb = ssb, rec = MarQuant(ssb * 5), model = "mean")
#' fit@model
#' @export
MarSR <- function(object = NULL, ...) .newQuantComposite("MarSR", object, ...)

#' Build a list of indices
#'
#' `MarIndices()` builds a "MarIndices", a list of index objects ("MarIndex",
#' "MarIndexCom", "MarIndexSurvey" or "MarIndexAcoustic").
#'
#' @param ... index objects, or one list of them, or one data frame by
#'   fleet (see [indices-frames]).
#' @return A "MarIndices" object.
#' @seealso [MarIndex-class].
#' @examples
#' shape <- MarQuant(matrix(0, 4, 6), dimnames = list(age = 1:4, year = 2015:2020))
#' indices <- MarIndices(MarIndexSurvey(shape, name = "spring"),
#'                       MarIndexAcoustic(shape, name = "acoustic"))
#' indices
#' @export
MarIndices <- function(...) {
  indices <- list(...)
  if (length(indices) == 1L && .isFleetFrame(indices[[1L]]))
    return(.indicesFromFrame(indices[[1L]]))
  if (length(indices) == 1L && is.list(indices[[1L]]) && !isS4(indices[[1L]]))
    indices <- indices[[1L]]
  .withValidity(new("MarIndices", indices))
}
