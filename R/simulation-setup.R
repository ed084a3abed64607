# Setting a stock up for a simulation: its years extended to the
# projection (window()), the slots the loop writes given the iterations of
# the run (expandIters()) and the ages of mean F set by name (fbarAges()).

#' Years, iterations and fbar ages of a stock for a simulation
#'
#' * `window(x, start, end)` (R's generic, [stats::window()]) extends or
#'   cuts the years of a "MarQuant", or of every quant slot of a
#'   "MarStock", "MarBiol", "MarCatch", index ("MarIndex" and its kin) or
#'   "MarIndices" and its range. Years that `x` does not hold are NA, to be
#'   filled by the simulation; names, units and the other dimensions are
#'   kept. Either bound may be left out to keep that end. A window that
#'   would add more than `extend` years (1000 by default, the bound the
#'   file readers set) is refused as a typo (`end = 20300` for 2030): give
#'   a larger `extend` to mean it.
#' * `expandIters(x, n, slots)` gives a "MarQuant", or the quant slots
#'   `slots` of a stock, population, catch, index or working stock (every
#'   slot by default), `n` iterations: a slot of one iteration gets `n`
#'   copies of it, one of `n` is kept, and any other count is refused naming
#'   the slot. The new iterations take the names of a slot that held `n`
#'   already, or are numbered 1 to `n`. A slot of one iteration serves
#'   every iteration, so a simulation widens only the slots its loop writes.
#'   On a working stock ([workingStock()]) the slots are widened in place
#'   and the result is `x` itself: each widened array is new and the
#'   working stock's alone, so no later write copies it again. That is the
#'   set-up to use: `ws <- workingStock(window(stk, end = 2040))`, then
#'   `expandIters(ws, 1000, slots = c("stock.n", "harvest", "catch.n"))`
#'   costs about what `array()` of those slots costs. Widening a stock
#'   instead (`expandIters(stk, 1000)`) copies every slot, and a working
#'   stock made from it copies each slot it writes once more, since the
#'   stock still holds it.
#' * `fbarAges(x)` gives the first and last age of mean F ([fbar()]) of a
#'   "MarStock" or a working stock, and `fbarAges(x) <- c(first, last)` sets
#'   them (NA for the first or last age), by name in the range, checked
#'   against the ages of the harvest.
#'
#' Each result is checked as [validObject()] checks it.
#'
#' @param x a "MarQuant", "MarStock", "MarBiol", "MarCatch", an index or
#'   (for `window()`) a "MarIndices"; for `expandIters()` also a working
#'   stock; for `fbarAges()` a "MarStock" or "MarWorkingStock".
#' @param start,end the first and last year; NULL (or left out) keeps the
#'   year `x` has.
#' @param extend the most years the window may add to those of `x`; `Inf`
#'   for any number.
#' @param n the number of iterations.
#' @param slots the names of the quant slots to widen; NULL for all.
#' @param value the first and last age, two numbers (NA for the first or
#'   last age of the harvest).
#' @param ... unused.
#' @return `window()` and `expandIters()` an object of the class of `x`
#'   (for a working stock `x` itself, invisibly, widened in place);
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
#' try(window(stk, end = 20100))          # a typo for 2010
#' fbarAges(om) <- c(2, 3)
#' fbarAges(om)
#' # The slots a loop writes get the run's iterations, in the working stock.
#' ws <- workingStock(om)
#' expandIters(ws, 100, slots = c("stock.n", "harvest"))
#' dim(readYears(ws, "stock.n", 2006))
#' dim(readYears(ws, "m", 2006))          # one iteration serves them all
#' nIter(expandIters(om, 100))            # every slot of a stock
#' @name simulation-setup
#' @aliases window.MarQuant window.MarStock window.MarBiol window.MarCatch
#'   window.MarIndex window.MarIndexCom window.MarIndexSurvey
#'   window.MarIndexAcoustic window.MarIndices expandIters fbarAges
#'   fbarAges<-
NULL

# The years from start to end of an array whose years are named `names`,
# and their positions among those names (NA for a year added). A window
# adds at most `extend` years, 1000 by default: the bound that the file
# readers also set, past which a span is a typo (20300 for 2030).
.windowYears <- function(names, start, end, extend, what) {
  years <- suppressWarnings(as.numeric(names))
  if (anyNA(years))
    .marStop("window(): the years of ", what, " are not numbers (",
             .describeNames(names), ")", kind = "names")
  bound <- function(v, default, arg) {
    if (is.null(v)) return(default)
    if (!is.numeric(v) || is.object(v) || length(v) != 1L || !is.finite(v) ||
        v != round(v))
      .marStop("window(): ", arg, " is one whole year, not ",
               .shownArgument(v), kind = "input")
    if (v < .nativeIndexRange[1L] || v > .nativeIndexRange[2L])
      .marStop("window(): ", arg, " (", format(v, scientific = FALSE),
               ") lies outside the years a quant array can hold (",
               .nativeIndexRange[1L], " to ", .nativeIndexRange[2L], ")",
               kind = "input")
    as.numeric(v)
  }
  if (!is.numeric(extend) || is.object(extend) || length(extend) != 1L ||
      is.na(extend) || extend < 0)
    .marStop("window(): extend is the most years the window may add, one ",
             "number of 0 or more (Inf for any), not ", .shownArgument(extend),
             kind = "input")
  first <- bound(start, years[[1L]], "start")
  last <- bound(end, years[[length(years)]], "end")
  if (first > last)
    .marStop("window(): start (", first, ") comes after end (", last, ")",
             kind = "input")
  added <- max(0, years[[1L]] - first) + max(0, last - years[[length(years)]])
  if (added > extend)
    .marStop("window(): years ", format(first, scientific = FALSE), " to ",
             format(last, scientific = FALSE), " would add ",
             format(added, big.mark = ",", scientific = FALSE),
             " years of NA to the years of ", what, " (",
             .describeNames(names), "), more than the ", extend,
             " a window adds unless asked: check the year for a typo, or give ",
             "extend = ", format(added, scientific = FALSE), " (or Inf)",
             kind = "input")
  span <- seq(first, last)
  list(years = span, at = match(span, years))
}

# An argument as a message shows it: its value, or its class or type.
.shownArgument <- function(v) {
  if (isS4(v) || is.object(v) || is.function(v) || !is.atomic(v) || !length(v))
    return(.shownClass(v))
  shown <- if (is.numeric(v)) vapply(v, format, "", digits = 15L)
           else as.character(v)
  if (length(shown) > 3L) shown <- c(shown[1:3], "...")
  paste(shown, collapse = ", ")
}

#' @rdname simulation-setup
#' @method window MarQuant
#' @importFrom stats window
#' @export
window.MarQuant <- function(x, start = NULL, end = NULL, ..., extend = 1000) {
  .windowQuant(x, .windowYears(dimnames(x)[[2L]], start, end, extend, "x"))
}

# x over the years of w, a result of .windowYears().
.windowQuant <- function(x, w) {
  dn <- dimnames(x)
  a <- unclass(x)
  nd <- length(dim(a))
  # Positions NA select a year of NA.
  values <- do.call(`[`, c(list(a, TRUE, w$at), rep(list(TRUE), nd - 2L),
                           list(drop = FALSE)))
  dn[[2L]] <- .plainNames(w$years)
  dimnames(values) <- dn
  .asQuant(values, x@units)
}

.windowComposite <- function(x, start, end, extend) {
  class <- .tableClass(x)
  years <- NULL
  for (s in .quantSlots[[class]]) {
    q <- slot(x, s)
    w <- .windowYears(dimnames(q)[[2L]], start, end, extend, "x")
    q <- .windowQuant(q, w)
    slot(x, s, check = FALSE) <- q
    years <- dimnames(q)[[2L]]
  }
  if ("range" %in% slotNames(x)) {
    at <- .rangeAt(x@range, c("minyear", "maxyear"), class)
    if (!anyNA(at))
      x@range[at] <- as.numeric(c(years[[1L]], years[[length(years)]]))
  }
  .validate(x)
  x
}

#' @rdname simulation-setup
#' @method window MarStock
#' @export
window.MarStock <- function(x, start = NULL, end = NULL, ..., extend = 1000) {
  .windowComposite(x, start, end, extend)
}

#' @rdname simulation-setup
#' @method window MarBiol
#' @export
window.MarBiol <- function(x, start = NULL, end = NULL, ..., extend = 1000) {
  .windowComposite(x, start, end, extend)
}

#' @rdname simulation-setup
#' @method window MarCatch
#' @export
window.MarCatch <- function(x, start = NULL, end = NULL, ..., extend = 1000) {
  .windowComposite(x, start, end, extend)
}

#' @rdname simulation-setup
#' @method window MarIndex
#' @export
window.MarIndex <- function(x, start = NULL, end = NULL, ..., extend = 1000) {
  .windowComposite(x, start, end, extend)
}

#' @rdname simulation-setup
#' @method window MarIndexCom
#' @export
window.MarIndexCom <- window.MarIndex

#' @rdname simulation-setup
#' @method window MarIndexSurvey
#' @export
window.MarIndexSurvey <- window.MarIndex

#' @rdname simulation-setup
#' @method window MarIndexAcoustic
#' @export
window.MarIndexAcoustic <- window.MarIndex

#' @rdname simulation-setup
#' @method window MarIndices
#' @export
window.MarIndices <- function(x, start = NULL, end = NULL, ..., extend = 1000) {
  for (k in seq_along(x)) {
    index <- x[[k]]
    x[[k]] <- .windowComposite(index, start, end, extend)
  }
  .validate(x)
  x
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

# n as a count of iterations, or an error that says what it is.
.iterCount <- function(n) {
  if (!is.numeric(n) || is.object(n) || length(n) != 1L || !is.finite(n) ||
      n < 1 || n != round(n))
    .marStop("expandIters(): n is one whole number of iterations, 1 or more, ",
             "not ", .shownArgument(n), kind = "input")
  if (n > .Machine$integer.max)
    .marStop("expandIters(): n (", format(n, digits = 15L), ") is more ",
             "iterations than a quant array holds (at most ",
             .Machine$integer.max, ")", kind = "input")
  as.integer(n)
}

# The slots to widen: all of them (NULL), or those named, each once.
.slotsToWiden <- function(slots, all, what) {
  if (is.null(slots)) return(all)
  if (!is.character(slots) || is.object(slots) || !length(slots) ||
      anyNA(slots))
    .marStop("expandIters(): slots names quant slots of ", what, " (NULL ",
             "for all), not ", .shownArgument(slots), kind = "input")
  unknown <- setdiff(slots, all)
  if (length(unknown))
    .marStop("expandIters(): ", what, " has no quant slot ",
             paste0("\"", unknown, "\"", collapse = ", "), "; its slots are ",
             paste0("\"", all, "\"", collapse = ", "), kind = "input")
  unique(slots)
}

# Refuses slots whose iteration counts are neither 1 nor n.
.checkWidenCounts <- function(counts, n) {
  wrong <- counts != 1L & counts != n
  if (any(wrong))
    .marStop("expandIters(): the slots hold iterations (",
             .partsByCount(counts[wrong]), ") that are neither 1 nor ", n,
             ": bind or take iterations to 1 or ", n, " first", kind = "shape")
}

#' @rdname simulation-setup
#' @export
expandIters <- function(x, n, slots = NULL) {
  n <- .iterCount(n)
  if (isS4(x) && is(x, "MarQuant")) {
    if (!is.null(slots))
      .marStop("expandIters(): slots names slots of a composite; a ",
               "\"MarQuant\" is widened whole (slots = NULL)", kind = "input")
    k <- .slotIters(dim(x))
    if (k == n) return(x)
    if (k != 1L)
      .marStop("expandIters(): x holds ", k, " iterations, not 1 or ", n,
               kind = "shape")
    return(.widenQuant(x, n, .plainNames(seq_len(n))))
  }
  if (.isWorking(x)) return(.expandWorking(x, n, slots))
  class <- .expandableClasses[vapply(.expandableClasses, function(k) is(x, k), NA)]
  if (!isS4(x) || !length(class))
    .marStop("expandIters(): x is a \"MarQuant\", a working stock or one of ",
             paste0("\"", .expandableClasses, "\"", collapse = ", "), ", not ",
             .shownClass(x), kind = "input")
  all <- .quantSlots[[class[[1L]]]]
  widen <- .slotsToWiden(slots, all, paste0("a \"", class[[1L]], "\""))
  counts <- vapply(all, function(s) .slotIters(dim(slot(x, s))), 1L)
  .checkWidenCounts(counts[widen], n)
  # The new iterations take the names of the slots that hold n already.
  names <- if (any(counts == n & n > 1L))
    dimnames(slot(x, all[counts == n][[1L]]))[[6L]]
  else .plainNames(seq_len(n))
  for (s in widen[counts[widen] == 1L & n > 1L])
    slot(x, s, check = FALSE) <- .widenQuant(slot(x, s), n, names)
  .validate(x)
  x
}

# Widens slots of a working stock in place: each widened array is new and
# the working stock's alone, so no later write copies it again.
.expandWorking <- function(ws, n, slots) {
  env <- .workingEnv(ws, "expandIters(): ")
  all <- .workingSlots(env)
  widen <- .slotsToWiden(slots, all, "the working stock")
  counts <- vapply(all, function(s) .slotIters(attr(env[[s]], "dim")), 1L)
  .checkWidenCounts(counts[widen], n)
  total <- .workingIters(env)
  if (total > 1L && total != n)
    .marStop("expandIters(): the working stock holds ", total, " iterations: ",
             "widen its slots to ", total, ", not ", n, kind = "shape")
  if (n == 1L) return(invisible(ws))
  .refuseOpenViews(env, widen, "expandIters(): ")
  names <- .workingIterNames(env, n)
  for (s in widen[counts[widen] == 1L])
    .Call(C_workingWiden, ws, s, names)
  invisible(ws)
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
  # is.na() of a function or an S4 object would warn before the refusal.
  unset <- is.logical(value) && !isS4(value) && all(is.na(value))
  if (!(is.numeric(value) && !isS4(value) || unset) || length(value) != 2L)
    .marStop("fbarAges(x) <- value: value is two ages, the first and the ",
             "last of mean F (NA for the first or last age)", kind = "input")
  value <- as.numeric(value)
  known <- value[!is.na(value)]
  if (any(!is.finite(known) | known != round(known)))
    .marStop("fbarAges(x) <- value: the ages of mean F are whole ages (or ",
             "NA), not ", .shownArgument(value), kind = "input")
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
