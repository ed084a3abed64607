# Setting a stock up for a simulation: its years extended to the
# projection (window()), every slot given the iterations of the run
# (expandIters()) and the ages of mean F set by name (fbarAges()).

#' Years, iterations and fbar ages of a stock for a simulation
#'
#' * `window(x, start, end)` (R's generic, [stats::window()]) extends or
#'   cuts the years of a "MarQuant", or of every quant slot of a
#'   "MarStock" or "MarBiol" and its range. Years that `x` does not hold
#'   are NA, to be filled by the simulation; names, units and the other
#'   dimensions are kept. Either bound may be left out to keep that end.
#' * `expandIters(x, n)` gives a "MarQuant", or every quant slot of a
#'   stock, population, catch or index, `n` iterations: a slot of one
#'   iteration gets `n` copies of it, one of `n` is kept, and any other
#'   count is refused naming the slot. The new iterations take the names of
#'   a slot that held `n` already, or are numbered 1 to `n`.
#' * `fbarAges(x)` gives the first and last age of mean F ([fbar()]) of a
#'   "MarStock" or a working stock, and `fbarAges(x) <- c(first, last)` sets
#'   them (NA for the first or last age), by name in the range, checked
#'   against the ages of the harvest.
#'
#' Each result is checked as [validObject()] checks it.
#'
#' @param x a "MarQuant", "MarStock" or "MarBiol" (for `expandIters()` also
#'   a "MarCatch" or an index; for `fbarAges()` a "MarStock" or
#'   "MarWorkingStock").
#' @param start,end the first and last year; NULL (or left out) keeps the
#'   year `x` has.
#' @param n the number of iterations.
#' @param value the first and last age, two numbers (NA for the first or
#'   last age of the harvest).
#' @param ... unused.
#' @return `window()` and `expandIters()` an object of the class of `x`;
#'   `fbarAges()` two numbers named "fbar.min" and "fbar.max";
#'   `fbarAges<-` `x` with the ages set.
#' @seealso [workingStock()] for the loop itself.
#' @examples
#' dn <- list(age = 1:3, year = 2001:2005)
#' stk <- MarStock(MarQuant(matrix(1, 3, 5), dimnames = dn),
#'                 stock.n = MarQuant(matrix(100, 3, 5), dimnames = dn))
#' om <- window(stk, end = 2010)          # five projection years, NA
#' stock.n(om)[, "2006"]
#' window(stock.n(stk), 2003, 2004)
#' om <- expandIters(om, 100)
#' nIter(om)
#' fbarAges(om) <- c(2, 3)
#' fbarAges(om)
#' @name simulation-setup
#' @aliases window.MarQuant window.MarStock window.MarBiol expandIters
#'   fbarAges fbarAges<-
NULL

# The years from start to end of an array whose years are named `names`.
.windowYears <- function(names, start, end, what) {
  years <- suppressWarnings(as.numeric(names))
  if (anyNA(years))
    .marStop("window(): the years of ", what, " are not numbers (",
             .describeNames(names), ")", kind = "names")
  bound <- function(v, default, arg) {
    if (is.null(v)) return(default)
    if (!is.numeric(v) || length(v) != 1L || is.na(v) || v != round(v))
      .marStop("window(): ", arg, " is one whole year, not ",
               paste(format(v), collapse = ", "), kind = "input")
    v
  }
  first <- bound(start, years[[1L]], "start")
  last <- bound(end, years[[length(years)]], "end")
  if (first > last)
    .marStop("window(): start (", first, ") comes after end (", last, ")",
             kind = "input")
  list(years = first:last, at = match(first:last, years))
}

#' @rdname simulation-setup
#' @method window MarQuant
#' @importFrom stats window
#' @export
window.MarQuant <- function(x, start = NULL, end = NULL, ...) {
  dn <- dimnames(x)
  w <- .windowYears(dn[[2L]], start, end, "x")
  a <- unclass(x)
  nd <- length(dim(a))
  # Positions NA select a year of NA.
  values <- do.call(`[`, c(list(a, TRUE, w$at), rep(list(TRUE), nd - 2L),
                           list(drop = FALSE)))
  dn[[2L]] <- .plainNames(w$years)
  dimnames(values) <- dn
  .asQuant(values, x@units)
}

.windowComposite <- function(x, start, end) {
  class <- .tableClass(x)
  years <- NULL
  for (s in .quantSlots[[class]]) {
    q <- window.MarQuant(slot(x, s), start, end)
    slot(x, s, check = FALSE) <- q
    years <- dimnames(q)[[2L]]
  }
  at <- .rangeAt(x@range, c("minyear", "maxyear"), class)
  if (!anyNA(at))
    x@range[at] <- as.numeric(c(years[[1L]], years[[length(years)]]))
  validObject(x)
  x
}

#' @rdname simulation-setup
#' @method window MarStock
#' @export
window.MarStock <- function(x, start = NULL, end = NULL, ...) {
  .windowComposite(x, start, end)
}

#' @rdname simulation-setup
#' @method window MarBiol
#' @export
window.MarBiol <- function(x, start = NULL, end = NULL, ...) {
  .windowComposite(x, start, end)
}

# A quant array of one iteration with n copies of it, named `names`.
.widenQuant <- function(q, n, names) {
  d <- dim(q)
  dn <- dimnames(q)
  values <- array(rep.int(as.vector(unclass(q)), n), c(d[1:5], n))
  labels <- c(names(dn)[1:5], "iter")
  dimnames(values) <- stats::setNames(c(dn[1:5], list(names)), labels)
  .asQuant(values, q@units)
}

# The classes whose every iteration lives in quant slots.
.expandableClasses <- c("MarStock", "MarBiol", "MarCatch", "MarIndex",
                        "MarIndexCom", "MarIndexSurvey", "MarIndexAcoustic")

#' @rdname simulation-setup
#' @export
expandIters <- function(x, n) {
  if (!is.numeric(n) || length(n) != 1L || is.na(n) || n < 1 || n != round(n))
    .marStop("expandIters(): n is one whole number of iterations, 1 or more",
             kind = "input")
  n <- as.integer(n)
  if (isS4(x) && is(x, "MarQuant")) {
    k <- .slotIters(dim(x))
    if (k == n) return(x)
    if (k != 1L)
      .marStop("expandIters(): x holds ", k, " iterations, not 1 or ", n,
               kind = "shape")
    return(.widenQuant(x, n, .plainNames(seq_len(n))))
  }
  class <- if (isS4(x)) .tableClass(x)
  if (is.null(class) || !class %in% .expandableClasses)
    .marStop("expandIters(): x is a \"MarQuant\" or one of ",
             paste0("\"", .expandableClasses, "\"", collapse = ", "), ", not ",
             .shownClass(x), kind = "input")
  slots <- .quantSlots[[class]]
  counts <- vapply(slots, function(s) .slotIters(dim(slot(x, s))), 1L)
  wrong <- counts != 1L & counts != n
  if (any(wrong))
    .marStop("expandIters(): the slots hold iterations (",
             .partsByCount(counts[wrong]), ") that are neither 1 nor ", n,
             ": bind or take iterations to 1 or ", n, " first", kind = "shape")
  names <- if (any(counts == n & n > 1L))
    dimnames(slot(x, slots[counts == n][[1L]]))[[6L]]
  else .plainNames(seq_len(n))
  for (s in slots[counts == 1L & n > 1L])
    slot(x, s, check = FALSE) <- .widenQuant(slot(x, s), n, names)
  validObject(x)
  x
}

#' @rdname simulation-setup
#' @export
fbarAges <- function(x) {
  range <- if (is(x, "MarWorkingStock"))
    get(".meta", envir = .workingEnv(x, "fbarAges(): "))$range
  else if (is(x, "MarStock")) x@range
  else .marStop("fbarAges(): x is a \"MarStock\" or a working stock, not ",
                .shownClass(x), kind = "input")
  stats::setNames(.rangeValues(range, c("fbar.min", "fbar.max"), "MarStock"),
                  c("fbar.min", "fbar.max"))
}

#' @rdname simulation-setup
#' @export
`fbarAges<-` <- function(x, value) {
  if (!is.numeric(value) && !all(is.na(value)) || length(value) != 2L)
    .marStop("fbarAges(x) <- value: value is two ages, the first and the ",
             "last of mean F (NA for the first or last age)", kind = "input")
  value <- as.numeric(value)
  set <- function(range, ages) {
    at <- .rangeAt(range, c("fbar.min", "fbar.max"), "MarStock")
    if (anyNA(at)) {
      # Elements read by position keep their meaning under their names.
      names(range) <- .rangeLabels(range, "MarStock")
      range <- c(range, stats::setNames(c(NA_real_, NA_real_),
                                        c("fbar.min", "fbar.max"))[is.na(at)])
      at <- .rangeAt(range, c("fbar.min", "fbar.max"), "MarStock")
    }
    range[at] <- value
    # The same checks as fbar() makes, before anything is kept.
    .fbarAgeNames(ages, range, "MarStock")
    range
  }
  if (is(x, "MarWorkingStock")) {
    env <- .workingEnv(x, "fbarAges(x) <- value: ")
    meta <- get(".meta", envir = env)
    meta$range <- set(meta$range, attr(env[["harvest"]], "dimnames")[[1L]])
    assign(".meta", meta, envir = env)
    return(x)
  }
  if (!is(x, "MarStock"))
    .marStop("fbarAges(x) <- value: x is a \"MarStock\" or a working stock, ",
             "not ", .shownClass(x), kind = "input")
  x@range <- set(x@range, dimnames(x@harvest)[[1L]])
  x
}
