# Iterations: counting an object's iterations, taking some of them and
# binding pieces back together. Binding lives in iter-bind.R, running a
# function over chunks of iterations on workers in iter-apply.R.
#
# An object's iterations live in its quant arrays (sixth dimension) and in
# the rows of a fit's parameter matrix. Within one object every such part
# holds either all n iterations or one, and a part with one iteration serves
# every iteration, as it does in the native computations. iter() leaves
# those parts alone; bindIter() keeps one when it is the same in every piece
# and otherwise repeats it over its piece's iterations before binding.
#
# A quant array's iteration dimension varies slowest, so each iteration is
# one contiguous block of its values: taking and binding iterations copy
# whole blocks natively (quantTakeIters, quantPutIters), and the bound
# result is filled in place, piece by piece, as pieces come.

# The package's classes. Membership follows S4 inheritance, so that a
# subclass defined in another package or environment counts as its class.
# For an S4 object inherits() follows the same inheritance as is() (the
# classes the object's class extends), at a twentieth of is()'s cost, which
# matters here: it runs for every slot of every piece.
.marTideClasses <- c("MarQuant", names(.quantSlots), "MarIndices")

# Slots whose rows, not a sixth dimension, are iterations, by class.
.iterRowSlots <- list(MarSR = "params")
# Slots holding lists of package objects, each with its own iterations.
.iterListSlots <- list(MarFleet = "catches")

.isMarTide <- function(x) isS4(x) && inherits(x, .marTideClasses)

.isQuant <- function(x) isS4(x) && inherits(x, "MarQuant")

# Dimensions are read as attributes: dim() on an S4 object looks for
# methods first, at several times the cost.
.quantIters <- function(q, arg = "x") {
  d <- attr(q, "dim")
  n <- length(d)
  if (n == 6L) d[[6L]] else if (n == 5L) 1L else .dimCountError(arg, n)
}

# A quant array whose dim attribute was set to other than five or six
# dimensions has no place for its iterations.
.dimCountError <- function(arg, n) {
  .marStop("'", arg, "' is a quant array of ", n, " dimension",
           if (n != 1L) "s" else "", "; a \"MarQuant\" has five (age, year, unit, ",
           "season, area) or six (and iteration): rebuild it with MarQuant() ",
           "rather than setting its dim attribute", kind = "shape")
}

# The iteration counts of a list of quant arrays, in one pass of
# primitives; `arg` names the object they are the slots of.
.quantCounts <- function(quants, arg = "x") {
  dims <- lapply(quants, attr, "dim")
  len <- lengths(dims, use.names = FALSE)
  bad <- len != 5L & len != 6L & len != 0L
  if (any(bad)) {
    k <- which(bad)[[1L]]
    .dimCountError(paste0(arg, "@", names(quants)[[k]]), len[[k]])
  }
  n <- rep.int(1L, length(dims))
  six <- len >= 6L
  # A quant array has six dimensions at most: the sixth is the last.
  if (any(six)) n[six] <- unlist(dims[six], use.names = FALSE)[cumsum(len[six])]
  # A slot given back as the input's (.inputSlot) says how many it holds.
  none <- len == 0L
  if (any(none))
    n[none] <- vapply(quants[none], function(q) {
      k <- attr(q, "iterations")
      if (is.null(k)) 1L else k
    }, integer(1), USE.NAMES = FALSE)
  n
}

# A list whose elements are package objects: a fleet's catches, or the
# named inputs that iterApply() splits together.
.isObjectList <- function(v) {
  is.list(v) && !isS4(v) && length(v) > 0L &&
    all(vapply(v, .isMarTide, logical(1)))
}

.elementLabel <- function(path, v, k) {
  nm <- names(v)[k]
  key <- if (is.null(nm) || is.na(nm) || nm == "") k else paste0('"', nm, '"')
  paste0(path, "[[", key, "]]")
}

.slotLabel <- function(path, s) {
  if (nzchar(path)) paste0(path, "@", s) else s
}

# The names of the slots of x whose rows are iterations.
.rowSlotsOf <- function(x) {
  unlist(.iterRowSlots[vapply(names(.iterRowSlots), function(cl) inherits(x, cl),
                              logical(1))], use.names = FALSE)
}

# The slots of a composite object by what they hold: quant arrays, rows of
# iterations (a fit's "params"), lists of package objects (a fleet's
# catches), and the rest, which has no iterations. Slots are the object's
# attributes, read in one call; which kind a slot is follows its value, so
# that subclasses with slots of their own are walked alike.
.slotSurvey <- function(x) {
  values <- attributes(x)
  values <- values[names(values) != "class"]
  known <- .knownSurvey(x)
  if (!is.null(known)) {
    if (!length(known$lists)) return(c(list(values = values), known))
    is_objects <- vapply(values[known$lists], .isObjectList, logical(1))
    return(list(values = values, quant = known$quant, rows = known$rows,
                objects = known$lists[is_objects],
                fixed = c(known$fixed, known$lists[!is_objects])))
  }
  slots <- names(values)
  # Primitives first: this runs for every piece of every call.
  s4 <- vapply(values, isS4, logical(1))
  quant <- s4
  quant[s4] <- vapply(values[s4], inherits, logical(1), what = "MarQuant")
  # A chunk's result may give a quant slot back as the marker .inputSlot().
  quant[!s4] <- vapply(values[!s4], inherits, logical(1),
                       what = c("MarTideInputSlot", "MarTideRawSlot"))
  rows <- !quant & slots %in% .rowSlotsOf(x)
  lists <- !s4 & !quant & !rows & vapply(values, is.list, logical(1))
  objects <- lists
  objects[lists] <- vapply(values[lists], .isObjectList, logical(1))
  list(values = values, quant = slots[quant], rows = slots[rows],
       objects = slots[objects], fixed = slots[!quant & !rows & !objects])
}

# The package's own classes are surveyed from their definitions once: which
# slots hold quant arrays, rows of iterations, and lists that may hold
# objects. NULL for any other class, subclasses included, whose slots are
# surveyed by their values.
.surveys <- new.env(parent = emptyenv())
.knownSurvey <- function(x) {
  cl <- class(x)
  if (!identical(attr(cl, "package"), "MarTide") || !cl %in% .marTideClasses)
    return(NULL)
  found <- .surveys[[cl]]
  if (is.null(found)) {
    declared <- getClass(cl)@slots
    declared <- declared[names(declared) != ".Data"]
    slots <- names(declared)
    quant <- slots[vapply(declared, extends, logical(1), "MarQuant")]
    rows <- intersect(slots, .iterRowSlots[[cl]])
    lists <- setdiff(slots[declared == "list"], rows)
    found <- list(quant = quant, rows = rows, objects = character(),
                  fixed = setdiff(slots, c(quant, rows, lists)), lists = lists)
    assign(cl, found, envir = .surveys)
  }
  found
}

# Iteration counts of every part of x that carries iterations, named by
# where the part sits.
.iterExtents <- function(x, path = "") {
  if (.isQuant(x)) return(stats::setNames(.quantIters(x), path))
  if (inherits(x, "MarIndices")) {
    return(unlist(lapply(seq_along(x), function(k)
      .iterExtents(x[[k]], .elementLabel(path, x, k)))))
  }
  parts <- .slotSurvey(x)
  v <- parts$values
  label <- function(s) if (nzchar(path) && length(s)) paste0(path, "@", s) else s
  c(stats::setNames(vapply(v[parts$quant], .quantIters, integer(1)),
                    label(parts$quant)),
    stats::setNames(vapply(v[parts$rows], NROW, integer(1)), label(parts$rows)),
    unlist(lapply(parts$objects, function(s) {
      lapply(seq_along(v[[s]]), function(k)
        .iterExtents(v[[s]][[k]], .elementLabel(label(s), v[[s]], k)))
    })))
}

.checkMarTide <- function(x, arg = "x") {
  if (!.isMarTide(x))
    .marStop("'", arg, "' must be a MarTide object (a \"MarQuant\", a stock, ",
             "population, fit, catch, fleet, index or index list), not ",
             paste0('"', class(x)[1L], '"'), kind = "input")
}

# The one count that parts holding more than one iteration share; `ext`
# names the parts, `what` says what they are parts of.
.commonCount <- function(ext, what, rule) {
  if (!length(ext)) return(1L)
  n <- max(ext)
  if (any(ext != 1L & ext != n)) {
    .marStop(what, " hold different numbers of iterations (",
             .partsByCount(ext[ext != 1L]), "); ", rule, kind = "shape")
  }
  as.integer(n)
}

# The number of iterations of x: that of its parts holding more than one.
.nIter <- function(x, arg = "x") {
  if (.isObjectList(x)) return(.commonCount(.elementCounts(x, arg),
    paste0("the elements of '", arg, "'"),
    "every element holds either one iteration or as many as the others"))
  .checkMarTide(x, arg)
  counts <- .iterCounts(x, arg)
  if (!length(counts)) return(1L)
  n <- max(counts)
  if (all(counts == 1L | counts == n)) return(as.integer(n))
  # The parts are named for the message only.
  .commonCount(.iterExtents(x), paste0("the parts of '", arg, "'"),
               "every part holds either one iteration or all of them")
}

# The iteration counts of the parts of x, unnamed; `arg` names x in
# messages.
.iterCounts <- function(x, arg = "x") {
  if (.isQuant(x)) return(.quantIters(x, arg))
  if (inherits(x, "MarIndices"))
    return(unlist(lapply(seq_along(x@.Data), function(k)
      .iterCounts(x@.Data[[k]], paste0(arg, "[[", k, "]]"))), use.names = FALSE))
  parts <- .slotSurvey(x)
  v <- parts$values
  c(.quantCounts(v[parts$quant], arg),
    vapply(v[parts$rows], NROW, integer(1), USE.NAMES = FALSE),
    unlist(lapply(parts$objects, function(s) lapply(seq_along(v[[s]]), function(k)
      .iterCounts(v[[s]][[k]], paste0(arg, "@", s, "[[", k, "]]")))),
      use.names = FALSE))
}

# The iteration count of each element of a list of objects, named by the
# element's name (or position).
.elementCounts <- function(x, arg = "x") {
  labels <- vapply(seq_along(x), function(k) {
    nm <- names(x)[k]
    if (is.null(nm) || is.na(nm) || !nzchar(nm)) paste0("[[", k, "]]") else nm
  }, character(1))
  counts <- vapply(seq_along(x), function(k)
    .nIter(x[[k]], arg = paste0(arg, "$", labels[[k]])), integer(1))
  stats::setNames(counts, labels)
}

# "4 in catch, catch.n, catch.wt and 12 more; 3 in harvest"
.partsByCount <- function(ext) {
  counts <- sort(unique(ext), decreasing = TRUE)
  paste(vapply(counts, function(n) {
    parts <- names(ext)[ext == n]
    more <- length(parts) - 3L
    paste0(n, " in ", paste(parts[seq_len(min(3L, length(parts)))],
                            collapse = ", "),
           if (more > 0L) paste0(" and ", more, " more"))
  }, character(1)), collapse = "; ")
}

#' Number of iterations
#'
#' The number of iterations of a MarTide object: the extent of the
#' iteration dimension of its quant arrays (and the rows of a fit's
#' "params"). Parts with one iteration serve every iteration and do not
#' count; a five-dimensional quant array holds one iteration. Parts holding
#' different numbers of iterations, other than one, are an error.
#'
#' For a list of MarTide objects, such as the inputs
#' `list(stock = stk, devs = devs)` that [iterApply()] splits together, the
#' number of iterations that its elements holding more than one share;
#' elements with other counts are an error that names them.
#'
#' @param x a "MarQuant", a composite object, a "MarIndices", or a list of
#'   them.
#' @return An integer.
#' @examples
#' q <- MarQuant(array(1:12, c(2, 2, 1, 1, 1, 3)))
#' nIter(q)
#' nIter(MarStock(q, m = MarQuant(matrix(0.2, 2, 2))))
#' nIter(list(numbers = q, weights = MarQuant(matrix(1, 2, 2))))
#' @export
nIter <- function(x) .nIter(x)

.checkIterations <- function(i, n) {
  if (!is.numeric(i) || !length(i) || anyNA(i) || any(i != round(i)))
    .marStop("'i' must be iteration numbers: whole numbers without NA",
             kind = "input")
  out <- which(i < 1 | i > n)
  if (length(out))
    .marStop("'x' has ", n, " iteration", if (n > 1L) "s" else "", "; 'i' asks for ",
             paste(i[out][seq_len(min(5L, length(out)))], collapse = ", "),
             if (length(out) > 5L) ", ..." else "", kind = "input")
  as.integer(i)
}

# A quant array holding `values` (a plain vector) with the dimensions d,
# the names dn and every other attribute of `like`: its class and slots.
# Nothing is copied, and nothing is checked: the pieces of a valid array
# keep its ages, years, units and slots.
.quantLike <- function(like, values, d, dn) {
  a <- .shapeOf(like)
  a$dim <- d
  a$dimnames <- dn
  # dim goes first: dimnames are checked against it.
  attributes(values) <- a[c("dim", names(a)[names(a) != "dim"])]
  asS4(values)
}

# Iterations i of a quant array, a five-dimensional one counting as one
# iteration named "1". `renumber`, when given, is a pair of names: an array
# whose iterations are named `from` gets the taken ones named `to`.
.takeQuant <- function(q, i, renumber = NULL) {
  d <- attr(q, "dim")
  block <- prod(d[1:5])
  values <- .Call(C_quantTakeIters, q, block, i)
  dn <- attr(q, "dimnames")
  if (!is.null(dn)) {
    labels <- if (length(dn) >= 6L) dn[[6L]] else "1"
    nm <- names(dn)
    taken <- if (!is.null(renumber) && identical(labels, renumber$from)) renumber$to
             else if (!is.null(labels)) labels[i]
    dn <- c(dn[1:5], list(taken))
    if (!is.null(nm)) names(dn) <- c(nm[1:5], if (length(nm) >= 6L &&
                                                   nzchar(nm[[6L]])) nm[[6L]] else "iter")
  }
  .quantLike(q, values, c(d[1:5], length(i)), dn)
}

.takeRows <- function(m, i) {
  if (NROW(m) == 1L) m else m[i, , drop = FALSE]
}

# Iterations i of a part of an object: a part with one iteration is kept
# whole. `renumber` as for .takeQuant().
.takeIter <- function(x, i, renumber = NULL) {
  if (.isQuant(x))
    return(if (.quantIters(x) == 1L) x else .takeQuant(x, i, renumber))
  if (inherits(x, "MarIndices")) {
    x@.Data <- lapply(x@.Data, .takeIter, i = i, renumber = renumber)
    return(x)
  }
  parts <- .slotSurvey(x)
  v <- parts$values
  for (s in parts$quant[.quantCounts(v[parts$quant]) != 1L])
    slot(x, s, check = FALSE) <- .takeQuant(v[[s]], i, renumber)
  for (s in parts$rows) slot(x, s, check = FALSE) <- .takeRows(v[[s]], i)
  for (s in parts$objects)
    slot(x, s, check = FALSE) <- lapply(v[[s]], .takeIter, i = i, renumber = renumber)
  x
}

# Iterations i of x as iter() takes them: a quant array given directly is
# always indexed, and so are the elements of a list that hold more than
# one iteration (`counts`); the others are kept whole.
.takeFrom <- function(x, i, counts = NULL, renumber = NULL) {
  if (.isQuant(x)) return(.takeQuant(x, i, renumber))
  if (is.null(counts)) return(.takeIter(x, i, renumber))
  out <- x
  for (k in which(counts != 1L)) out[[k]] <- .takeFrom(x[[k]], i, renumber = renumber)
  out
}

#' Take and bind iterations
#'
#' `iter(x, i)` takes iterations `i` of any MarTide object: a quant array,
#' a stock, population, fit, catch, index, a fleet with its catches, or an
#' index list. Every quant array holding all iterations keeps iterations
#' `i` along its sixth dimension, which stays even when one iteration is
#' taken, with its name; a fit's "params" keeps rows `i`. A part with one
#' iteration serves every iteration and is kept as it is. A quant array
#' given directly always gives iterations `i`; a five-dimensional one holds
#' one iteration, so `iter(q, 1)` is `q`, and `iter(q, c(1, 1))` repeats it.
#'
#' `x` may also be a list of MarTide objects holding the same number of
#' iterations, or one: the elements holding many give iterations `i`, the
#' others are kept whole. This is how [iterApply()] cuts a list of inputs.
#'
#' `bindIter(...)` binds objects of one class along the iteration
#' dimension, in the order given. Quant arrays given directly are always
#' bound, a five-dimensional one counting as one iteration. Within a
#' composite object, a part with one iteration that is identical in every
#' piece stays one iteration; any other part with one iteration is repeated
#' over its piece's iterations and bound. The iteration names of the pieces
#' are kept when every piece has them and none repeats; otherwise the bound
#' iterations are numbered from 1. Everything that has no iterations (ages,
#' years, units, names, ranges, the fit's "se", "covar" and single numbers)
#' must be identical in every piece, and an error names the first part that
#' differs.
#'
#' Pieces that are lists of MarTide objects, such as the results of
#' `forecast()` or the inputs that [iterApply()] splits, are bound element
#' by element, each element as the slot of an object: the lists must have
#' the same names and classes, and an element with one iteration that is
#' identical in every piece stays one. A list of pieces given as one
#' argument is the pieces, not one piece: bind lists of objects as
#' separate arguments, or as a list of such lists.
#'
#' `bindIter(iter(x, 1:2), iter(x, 3:n))` is `identical()` to `x`, for a
#' list of objects too. Both
#' copy each value once, block by block, and check nothing twice: the
#' pieces of a valid object are valid.
#'
#' @param x a MarTide object, or a list of them.
#' @param i iteration numbers, between 1 and `nIter(x)`.
#' @param ... objects of one class, or one list of them.
#' @return An object of the class of `x` (or of the pieces); a list for a
#'   list.
#' @seealso [iterApply()] to run a function over chunks of iterations.
#' @examples
#' n <- MarQuant(array(runif(40), c(2, 5, 1, 1, 1, 4)),
#'               dimnames = list(age = 1:2, year = 2001:2005))
#' stk <- MarStock(n, stock.n = n,
#'                 m = MarQuant(matrix(0.2, 2, 5), dimnames = dimnames(n)[1:2]))
#' first <- iter(stk, 1:2)
#' dim(first@stock.n)          # two iterations
#' dim(first@m)                # one iteration, serving both
#' identical(bindIter(first, iter(stk, 3:4)), stk)
#' inputs <- iter(list(stock = stk, devs = n), 3)
#' dim(inputs$devs)            # iteration 3 of the deviations
#' @export
iter <- function(x, i) {
  counts <- if (.isObjectList(x)) .elementCounts(x)
  n <- if (is.null(counts)) .nIter(x)
       else .commonCount(counts, "the elements of 'x'",
                         "every element holds either one iteration or as many as the others")
  i <- .checkIterations(i, n)
  if (length(i) == n && all(i == seq_len(n)) && (n > 1L || !.isQuant(x) ||
                                                 .quantIters(x) == 1L))
    return(x)
  .takeFrom(x, i, counts)
}

#' @rdname iter
#' @export
bindIter <- function(...) {
  pieces <- list(...)
  if (length(pieces) == 1L && is.list(pieces[[1L]]) && !isS4(pieces[[1L]]))
    pieces <- pieces[[1L]]
  if (!length(pieces)) .marStop("'bindIter' needs at least one object", kind = "input")
  counts <- vapply(seq_along(pieces), function(k)
    .nIter(pieces[[k]], arg = paste("piece", k)), integer(1))
  pieces <- unname(pieces)
  if (length(pieces) == 1L) return(pieces[[1L]])
  .checkClasses(pieces)
  binder <- .binder(pieces[[1L]], "", sum(counts), first = 1L, direct = TRUE)
  at <- cumsum(c(1L, counts))
  for (k in seq_along(pieces)) binder$add(pieces[[k]], at[[k]], counts[[k]], k)
  binder$finish()
}

.checkClasses <- function(pieces) {
  classes <- unique(vapply(pieces, function(p) class(p)[1L], character(1)))
  if (length(classes) > 1L) .classesError(classes)
}
