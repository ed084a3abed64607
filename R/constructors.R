#' Build a quant array
#'
#' Builds a "MarQuant" from a vector, matrix or array. A vector is a series
#' of years for one age; a matrix has ages in rows and years in columns; an
#' array gives its dimensions in the order age, year, unit, season, area and
#' iteration, and missing trailing dimensions have one entry.
#'
#' Dimension names come from `dimnames` (a list, named by dimension or given
#' in dimension order), then from the object's own names, then from the
#' defaults: ages and years are numbered from 1, a single age is "all", a
#' single unit or area is "unique" and a single season is "all". The
#' iteration dimension ("iter") is kept only when there is more than one
#' iteration.
#'
#' @param object numbers: a vector, matrix or array of up to six dimensions.
#' @param dimnames optional list of dimension names, for example
#'   `list(age = 1:10, year = 1990:2020)`.
#' @param units the units of measurement.
#' @return A "MarQuant" object.
#' @examples
#' catch.n <- MarQuant(matrix(1:20, nrow = 4),
#'                     dimnames = list(age = 1:4, year = 2001:2005))
#' dim(catch.n)
#' dimnames(catch.n)$year
#' @export
MarQuant <- function(object = NA_real_, dimnames = NULL, units = "NA") {
  if (is(object, "MarQuant")) {
    object <- object@.Data
  }
  if (!is.numeric(object) && !(is.logical(object) && all(is.na(object))))
    stop("'object' must hold numbers", call. = FALSE)
  d <- dim(object)
  own <- base::dimnames(object)
  if (is.null(d)) {
    d <- c(1L, length(object))
    own <- list(NULL, names(object))
  }
  if (length(d) > 6L)
    stop("a quant array has at most six dimensions (",
         paste(.quantDimLabels, collapse = ", "), ")", call. = FALSE)
  if (any(d == 0L))
    stop("every dimension of a quant array needs at least one entry",
         call. = FALSE)
  d <- c(unname(d), rep(1L, 6L - length(d)))
  names <- .quantDimNames(d, own, dimnames)
  keep <- if (d[6L] > 1L) 6L else 5L
  values <- if (is.logical(object)) as.double(object) else as.vector(object)
  new("MarQuant", array(values, dim = d[seq_len(keep)],
                        dimnames = names[seq_len(keep)]),
      units = as.character(units))
}

# Dimension names for extents d: the caller's, then the object's own, then
# the defaults.
.quantDimNames <- function(d, own, given) {
  own <- c(own, vector("list", 6L - length(own)))[1:6]
  names(own) <- NULL
  if (!is.null(given)) {
    if (!is.list(given)) stop("'dimnames' must be a list", call. = FALSE)
    at <- if (is.null(names(given))) seq_along(given)
          else match(names(given), .quantDimLabels)
    if (anyNA(at) || any(at > 6L))
      stop("unknown dimension in 'dimnames': use ",
           paste(.quantDimLabels, collapse = ", "), call. = FALSE)
    for (k in seq_along(given)) own[[at[k]]] <- given[[k]]
  }
  single <- c("all", "1", "unique", "all", "unique", "1")
  out <- lapply(1:6, function(k) {
    n <- own[[k]]
    if (is.null(n)) {
      if (d[k] == 1L) single[k] else as.character(seq_len(d[k]))
    } else {
      if (length(n) != d[k])
        stop("dimension '", .quantDimLabels[k], "' has ", d[k],
             " entries but ", length(n), " names", call. = FALSE)
      as.character(n)
    }
  })
  stats::setNames(out, .quantDimLabels)
}

# The range that a quant array's dimension names state, named as the class
# wants it.
.rangeFromQuant <- function(quant, class) {
  dn <- dimnames(quant)
  num <- function(x) suppressWarnings(as.numeric(x))
  ages <- num(dn[[1L]])
  years <- num(dn[[2L]])
  known <- c(min = ages[1L], max = ages[length(ages)],
             plusgroup = ages[length(ages)], minyear = years[1L],
             maxyear = years[length(years)],
             fbar.min = ages[1L], fbar.max = ages[length(ages)])
  nm <- .rangeNames[[class]]
  out <- stats::setNames(rep(NA_real_, length(nm)), nm)
  common <- intersect(nm, names(known))
  out[common] <- known[common]
  out
}

# Builds a composite object: every quant slot not given in ... gets an array
# of NA shaped like `shape` (or like the first quant array given), and the
# range follows that shape unless it is given.
.newQuantComposite <- function(class, shape, ...) {
  args <- list(...)
  slots <- .quantSlots[[class]]
  unknown <- setdiff(names(args), slotNames(class))
  if (length(unknown))
    stop("no slot ", paste0('"', unknown, '"', collapse = ", "),
         " in class \"", class, "\"", call. = FALSE)
  if (is.null(shape)) {
    given <- Filter(function(x) is(x, "MarQuant"), args[names(args) %in% slots])
    shape <- if (length(given)) given[[1L]] else new("MarQuant")
  }
  blank <- MarQuant(shape)
  blank[] <- NA_real_
  for (s in setdiff(slots, names(args))) args[[s]] <- blank
  if (!is.null(.rangeNames[[class]]) && is.null(args$range))
    args$range <- .rangeFromQuant(blank, class)
  do.call(new, c(list(class), args))
}

#' Build stocks, populations, catches, fleets, indices and fits
#'
#' Each constructor fills every quant-array slot of its class with an array
#' of NA shaped like `object` (a "MarQuant", or anything [MarQuant()]
#' accepts), replaces the slots given in `...`, and computes "range" from
#' the shape: first and last age, plus group at the last age, first and last
#' year. Without `object`, the first quant array given in `...` sets the
#' shape.
#'
#' @param object the shape of the quant slots.
#' @param ... slot values, by slot name.
#' @return An object of the constructor's class.
#' @examples
#' shape <- MarQuant(matrix(0, 5, 10),
#'                   dimnames = list(age = 1:5, year = 2001:2010))
#' stk <- MarStock(shape, name = "cod")
#' stk@range
#' @name composite-constructors
NULL

#' @rdname composite-constructors
#' @export
MarStock <- function(object = NULL, ...) .newQuantComposite("MarStock", object, ...)

#' @rdname composite-constructors
#' @export
MarBiol <- function(object = NULL, ...) .newQuantComposite("MarBiol", object, ...)

#' @rdname composite-constructors
#' @export
MarCatch <- function(object = NULL, ...) .newQuantComposite("MarCatch", object, ...)

#' @rdname composite-constructors
#' @param catches a list of "MarCatch" objects.
#' @export
MarFleet <- function(object = NULL, catches = list(), ...) {
  .newQuantComposite("MarFleet", object, catches = catches, ...)
}

#' @rdname composite-constructors
#' @export
MarIndex <- function(object = NULL, ...) .newQuantComposite("MarIndex", object, ...)

#' @rdname composite-constructors
#' @export
MarIndexCom <- function(object = NULL, ...) .newQuantComposite("MarIndexCom", object, ...)

#' @rdname composite-constructors
#' @export
MarIndexSurvey <- function(object = NULL, ...) .newQuantComposite("MarIndexSurvey", object, ...)

#' @rdname composite-constructors
#' @export
MarIndexAcoustic <- function(object = NULL, ...) .newQuantComposite("MarIndexAcoustic", object, ...)

#' @rdname composite-constructors
#' @export
MarSR <- function(object = NULL, ...) .newQuantComposite("MarSR", object, ...)

#' @rdname composite-constructors
#' @details `MarIndices()` takes index objects in `...`, or one list of them.
#' @export
MarIndices <- function(...) {
  indices <- list(...)
  if (length(indices) == 1L && is.list(indices[[1L]]) && !isS4(indices[[1L]]))
    indices <- indices[[1L]]
  new("MarIndices", indices)
}
