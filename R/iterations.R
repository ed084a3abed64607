# Iterations: taking some of an object's iterations, binding pieces back
# together, and running a function over chunks of iterations on the
# workers of the user's future plan.
#
# An object's iterations live in its quant arrays (sixth dimension) and in
# the rows of a fit's parameter matrix. Within one object every such part
# holds either all n iterations or one, and a part with one iteration serves
# every iteration, as it does in the native computations. iter() leaves
# those parts alone; bindIter() keeps one when it is the same in every piece
# and otherwise repeats it over its piece's iterations before binding.

# Slots whose rows, not a sixth dimension, are iterations.
.iterRowSlots <- list(MarSR = "params")

.isMarTide <- function(x) {
  isS4(x) && identical(attr(class(x), "package"), "MarTide")
}

.quantIters <- function(q) {
  d <- dim(q)
  if (length(d) >= 6L) d[[6L]] else 1L
}

# A list slot whose elements are package objects (a fleet's catches) is
# walked element by element.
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

# The kind of slot s of an object of class `class` holding v.
.slotKind <- function(class, s, v) {
  if (is(v, "MarQuant")) "quant"
  else if (s %in% .iterRowSlots[[class]]) "rows"
  else if (.isObjectList(v)) "objects"
  else "fixed"
}

# Iteration counts of every part of x that carries iterations, named by
# where the part sits.
.iterExtents <- function(x, path = "") {
  if (is(x, "MarQuant")) return(stats::setNames(.quantIters(x), path))
  if (is(x, "MarIndices")) {
    return(unlist(lapply(seq_along(x), function(k)
      .iterExtents(x[[k]], .elementLabel(path, x, k)))))
  }
  class <- class(x)[1L]
  out <- lapply(slotNames(x), function(s) {
    v <- slot(x, s)
    where <- .slotLabel(path, s)
    switch(.slotKind(class, s, v),
      quant = stats::setNames(.quantIters(v), where),
      rows = stats::setNames(NROW(v), where),
      objects = unlist(lapply(seq_along(v), function(k)
        .iterExtents(v[[k]], .elementLabel(where, v, k)))),
      NULL)
  })
  unlist(out)
}

.checkMarTide <- function(x, arg = "x") {
  if (!.isMarTide(x))
    stop("'", arg, "' must be a MarTide object (a \"MarQuant\", a stock, ",
         "population, fit, catch, fleet, index or index list), not ",
         paste0('"', class(x)[1L], '"'), call. = FALSE)
}

# The number of iterations of x: that of its parts holding more than one.
.nIter <- function(x, arg = "x") {
  .checkMarTide(x, arg)
  ext <- .iterExtents(x)
  if (!length(ext)) return(1L)
  n <- max(ext)
  odd <- ext[ext != 1L & ext != n]
  if (length(odd)) {
    stop("the parts of '", arg, "' hold different numbers of iterations (",
         .partsByCount(ext[ext != 1L]), "); every part holds either one ",
         "iteration or all of them", call. = FALSE)
  }
  as.integer(n)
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
#' count. Parts holding different numbers of iterations, other than one,
#' are an error.
#'
#' @param x a "MarQuant", a composite object or a "MarIndices".
#' @return An integer.
#' @examples
#' q <- MarQuant(array(1:12, c(2, 2, 1, 1, 1, 3)))
#' nIter(q)
#' nIter(MarStock(q, m = MarQuant(matrix(0.2, 2, 2))))
#' @export
nIter <- function(x) .nIter(x)

.checkIterations <- function(i, n) {
  if (!is.numeric(i) || !length(i) || anyNA(i) || any(i != round(i)))
    stop("'i' must be iteration numbers: whole numbers without NA",
         call. = FALSE)
  out <- which(i < 1 | i > n)
  if (length(out))
    stop("'x' has ", n, " iteration", if (n > 1L) "s", "; 'i' asks for ",
         paste(i[out][seq_len(min(5L, length(out)))], collapse = ", "),
         if (length(out) > 5L) ", ...", call. = FALSE)
  as.integer(i)
}

# Iterations i of one part; a part with one iteration is kept whole.
.takeQuant <- function(q, i) {
  if (.quantIters(q) == 1L) return(q)
  q@.Data <- q@.Data[, , , , , i, drop = FALSE]
  q
}

.takeRows <- function(m, i) {
  if (NROW(m) == 1L) m else m[i, , drop = FALSE]
}

.takeIter <- function(x, i) {
  if (is(x, "MarQuant")) return(.takeQuant(x, i))
  if (is(x, "MarIndices")) {
    x@.Data <- lapply(x@.Data, .takeIter, i = i)
    return(x)
  }
  class <- class(x)[1L]
  for (s in slotNames(x)) {
    v <- slot(x, s)
    slot(x, s) <- switch(.slotKind(class, s, v),
      quant = .takeQuant(v, i),
      rows = .takeRows(v, i),
      objects = lapply(v, .takeIter, i = i),
      v)
  }
  x
}

#' Take and bind iterations
#'
#' `iter(x, i)` takes iterations `i` of any MarTide object: a quant array,
#' a stock, population, fit, catch, index, a fleet with its catches, or an
#' index list. Every quant array holding all iterations keeps iterations
#' `i` along its sixth dimension, which stays even when one iteration is
#' taken, with its name; a fit's "params" keeps rows `i`. A part with one
#' iteration serves every iteration and is kept as it is.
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
#' `bindIter(iter(x, 1:2), iter(x, 3:n))` is `identical()` to `x`.
#'
#' @param x a MarTide object.
#' @param i iteration numbers, between 1 and `nIter(x)`.
#' @param ... objects of one class, or one list of them.
#' @return An object of the class of `x` (or of the pieces).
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
#' @export
iter <- function(x, i) {
  n <- .nIter(x)
  i <- .checkIterations(i, n)
  .takeIter(x, i)
}

#' @rdname iter
#' @export
bindIter <- function(...) {
  pieces <- list(...)
  if (length(pieces) == 1L && is.list(pieces[[1L]]) && !isS4(pieces[[1L]]))
    pieces <- pieces[[1L]]
  if (!length(pieces)) stop("'bindIter' needs at least one object", call. = FALSE)
  counts <- vapply(seq_along(pieces), function(k)
    .nIter(pieces[[k]], arg = paste("piece", k)), integer(1))
  .bindPieces(unname(pieces), counts)
}

# Binds pieces of one class holding counts[k] iterations each.
.bindPieces <- function(pieces, counts, path = "") {
  classes <- vapply(pieces, function(p) class(p)[1L], character(1))
  if (length(unique(classes)) > 1L)
    stop("cannot bind iterations of objects of different classes (",
         paste0('"', unique(classes), '"', collapse = ", "), ")",
         call. = FALSE)
  first <- pieces[[1L]]
  if (length(pieces) == 1L) return(first)
  if (is(first, "MarQuant")) return(.bindQuants(pieces, counts, path))
  if (is(first, "MarIndices")) {
    first@.Data <- .bindObjectLists(lapply(pieces, function(p) p@.Data),
                                    counts, path, names(first))
    return(first)
  }
  class <- classes[[1L]]
  for (s in slotNames(first)) {
    values <- lapply(pieces, slot, name = s)
    where <- .slotLabel(path, s)
    kinds <- unique(vapply(values, function(v) .slotKind(class, s, v),
                           character(1)))
    kind <- if ("objects" %in% kinds) "objects" else kinds[[1L]]
    slot(first, s) <- switch(kind,
      quant = .bindShared(values, counts, where, .bindQuants, .quantIters),
      rows = .bindShared(values, counts, where, .bindRows, NROW),
      objects = .bindObjectLists(values, counts, where, names(values[[1L]])),
      .sameInPieces(values, where))
  }
  first
}

# A part with one iteration in every piece, identical in all, stays one;
# otherwise every piece's part is brought to its piece's iterations and
# bound.
.bindShared <- function(values, counts, where, bind, iters) {
  single <- vapply(values, iters, numeric(1)) == 1
  if (all(single) && all(vapply(values[-1L], identical, logical(1),
                                values[[1L]])))
    return(values[[1L]])
  bind(values, counts, where, expand = TRUE)
}

.sameInPieces <- function(values, where) {
  for (k in seq_along(values)[-1L]) {
    if (!identical(values[[k]], values[[1L]]))
      stop("cannot bind iterations: '", where, "' differs between piece 1 ",
           "and piece ", k, "; it has no iterations and must be the same in ",
           "every piece", call. = FALSE)
  }
  values[[1L]]
}

.bindObjectLists <- function(lists, counts, where, labels) {
  n <- lengths(lists)
  if (any(n != n[[1L]]))
    stop("cannot bind iterations: '", where, "' holds ",
         paste(n, collapse = ", "), " objects in the pieces; every piece ",
         "needs the same", call. = FALSE)
  .sameInPieces(lapply(lists, names), paste0("names of ", where))
  out <- lapply(seq_len(n[[1L]]), function(k)
    .bindPieces(lapply(lists, `[[`, k), counts,
                .elementLabel(where, lists[[1L]], k)))
  names(out) <- labels
  out
}

.dimLabels <- c("ages", "years", "units", "seasons", "areas")

# Binds quant arrays along their sixth dimension. With `expand`, an array
# with one iteration is first repeated to its piece's count.
.bindQuants <- function(quants, counts, where, expand = FALSE) {
  label <- if (nzchar(where)) paste0(" in '", where, "'") else ""
  first <- quants[[1L]]
  d5 <- dim(first)[1:5]
  dn5 <- dimnames(first)[1:5]
  for (k in seq_along(quants)[-1L]) {
    q <- quants[[k]]
    differs <- which(dim(q)[1:5] != d5 |
                       !vapply(1:5, function(j) identical(dimnames(q)[j],
                                                          dn5[j]), logical(1)))
    if (length(differs))
      stop("cannot bind iterations", label, ": piece ", k, " has other ",
           .dimLabels[differs[[1L]]], " than piece 1; bind objects that ",
           "differ in their iterations only", call. = FALSE)
  }
  for (s in setdiff(slotNames(first), ".Data"))
    .sameInPieces(lapply(quants, slot, name = s), .slotLabel(where, s))
  iters <- vapply(quants, .quantIters, integer(1))
  reps <- if (expand) ifelse(iters == 1L, counts, 1L)
          else rep(1L, length(quants))
  # c() flattens the quant arrays themselves in one copy (taking their .Data
  # first would copy each again, and unlist() is slower still); the
  # dimensions are then set on its result in place.
  values <- do.call(c, unname(Map(function(q, r) if (r == 1L) q
                                                 else rep(as.vector(q@.Data), r),
                                  quants, reps)))
  n <- sum(iters * reps)
  dim(values) <- c(d5, n)
  dimnames(values) <- .boundDimnames(quants, reps, n)
  first@.Data <- values
  first
}

# The six dimension names of bound quant arrays: the pieces' iteration names
# when each has them and none repeats, otherwise 1 to n.
.boundDimnames <- function(quants, reps, n) {
  dn <- dimnames(quants[[1L]])
  if (is.null(dn)) return(NULL)
  has <- vapply(quants, function(q) length(dim(q)) >= 6L &&
                  !is.null(dimnames(q)[[6L]]), logical(1))
  kept <- if (all(has)) unlist(Map(function(q, r) rep(dimnames(q)[[6L]], r),
                                   quants, reps), use.names = FALSE)
  labels <- if (length(kept) == n && !anyDuplicated(kept)) kept
            else as.character(seq_len(n))
  nm <- names(dn)
  out <- c(dn[1:5], list(labels))
  names(out) <- if (is.null(nm)) NULL else c(nm[1:5], if (length(nm) >= 6L)
                                                 nm[[6L]] else "iter")
  out
}

.bindRows <- function(mats, counts, where, expand = FALSE) {
  cols <- vapply(mats, NCOL, numeric(1))
  if (any(cols != cols[[1L]]))
    stop("cannot bind iterations: '", where, "' has ",
         paste(cols, collapse = ", "), " columns in the pieces", call. = FALSE)
  if (expand) {
    mats <- Map(function(m, r) if (NROW(m) == 1L) m[rep(1L, r), , drop = FALSE]
                               else m, mats, counts)
  }
  do.call(rbind, mats)
}

# Splits iterations 1 to n into `chunks` runs of consecutive iterations
# whose lengths differ by one at most.
.chunkIterations <- function(n, chunks) {
  if (!is.numeric(chunks) || length(chunks) != 1L || is.na(chunks) ||
      chunks < 1 || chunks != round(chunks))
    stop("'chunks' must be a whole number of at least 1", call. = FALSE)
  # A plan may have no bound on its workers (nbrOfWorkers() is Inf).
  chunks <- as.integer(min(chunks, n))
  unname(split(seq_len(n), rep(seq_len(chunks), diff(round(
    seq(0, n, length.out = chunks + 1L))))))
}

.iterSpan <- function(i) {
  if (length(i) == 1L) paste("iteration", i)
  else paste0("iterations ", i[[1L]], " to ", i[[length(i)]])
}

# The function each future runs: FUN on one chunk, its error kept as a
# value so that the caller learns which chunk failed.
.chunkRunner <- function(FUN, progress) {
  force(FUN)
  force(progress)
  function(task, ...) {
    out <- tryCatch(FUN(task$object, ...),
                    error = function(e) structure(list(condition = e),
                                                  class = "MarTideChunkFailure"))
    progress(sprintf("chunk %d of %d", task$chunk, task$of))
    out
  }
}

.chunkError <- function(message, chunk, iterations, parent = NULL) {
  structure(class = c("iterApplyError", "error", "condition"),
            list(message = message, call = NULL, chunk = chunk,
                 iterations = iterations, parent = parent))
}

# Stops on the first failed chunk, naming it and every other that failed.
.stopOnFailure <- function(results, groups) {
  failed <- which(vapply(results, inherits, logical(1), "MarTideChunkFailure"))
  if (!length(failed)) return(invisible())
  k <- failed[[1L]]
  parent <- results[[k]]$condition
  others <- if (length(failed) > 1L)
    paste0(" (chunks ", paste(failed[-1L], collapse = ", "), " failed too)")
  stop(.chunkError(
    paste0("FUN failed on chunk ", k, " of ", length(groups), " (",
           .iterSpan(groups[[k]]), ")", others, ": ",
           conditionMessage(parent)),
    chunk = k, iterations = groups[[k]], parent = parent))
}

# The package objects a chunk's result consists of: the result itself, or
# the elements of a list of such objects; NULL for anything else.
.resultParts <- function(r) {
  if (.isMarTide(r)) list(r)
  else if (.isObjectList(r)) r
  else NULL
}

# Every result must be a package object, or a list of them, holding its
# chunk's iterations.
.checkChunkResults <- function(results, groups) {
  for (k in seq_along(results)) {
    fail <- function(what)
      stop(.chunkError(paste0("FUN on chunk ", k, " (", .iterSpan(groups[[k]]),
                              ") ", what), chunk = k, iterations = groups[[k]]))
    parts <- .resultParts(results[[k]])
    if (is.null(parts))
      fail(paste0("returned a \"", class(results[[k]])[1L], "\"; iterApply ",
                  "binds MarTide objects or lists of them"))
    for (part in parts) {
      got <- tryCatch(.nIter(part, "the result"),
                      error = function(e) fail(conditionMessage(e)))
      if (got != length(groups[[k]]))
        fail(paste0("returned ", got, " iteration", if (got != 1L) "s",
                    " for ", length(groups[[k]]), "; FUN must keep every ",
                    "iteration of its chunk"))
    }
  }
}

# Binds the chunks' results: objects directly, lists element by element.
.bindResults <- function(results, counts) {
  if (.isMarTide(results[[1L]])) return(.bindPieces(results, counts))
  .bindObjectLists(results, counts, "the result", names(results[[1L]]))
}

#' Run a function over chunks of iterations
#'
#' Splits the iterations of `x` into `chunks` runs of consecutive
#' iterations, calls `FUN(iter(x, chunk), ...)` on each run as one future,
#' and binds the results with [bindIter()]. Where the futures run is the
#' user's choice, made with [future::plan()]: in this process
#' (`plan(sequential)`), on local processes (`plan(multisession)`), on a
#' cluster of machines or through a batch scheduler; the call is the same.
#'
#' Results do not depend on the plan. A deterministic `FUN` that treats
#' iterations one by one gives the result of `FUN(x)`. Random numbers come
#' from one parallel-safe stream per chunk (`future.seed`), so that the
#' same seed and the same `chunks` give the same result on any plan and any
#' number of workers; a different `chunks` draws different numbers.
#'
#' Progress is signalled through \pkg{progressr}, one step per finished
#' chunk; wrap the call in [progressr::with_progress()] (or set
#' `progressr::handlers(global = TRUE)`) to see it.
#'
#' An error in `FUN` stops `iterApply()` after every chunk has run, with an
#' error of class "iterApplyError" whose message names the failing chunk
#' and its iterations, and which carries `chunk`, `iterations` and the
#' original condition as `parent`. The same holds for a result that is not a
#' MarTide object or does not hold the iterations of its chunk. A worker
#' process that dies sends no error back; the future framework's own error
#' then names the future "iterApply chunk k". Nothing is returned in any of
#' these cases.
#'
#' @param x a MarTide object (see [iter()]).
#' @param FUN a function taking a piece of `x` as its first argument and
#'   returning a MarTide object holding the same iterations, or a list of
#'   such objects with the same names for every piece (each element is bound
#'   on its own). Arguments in `...` reach every chunk whole: give
#'   per-iteration inputs as part of `x`.
#' @param ... further arguments to `FUN`.
#' @param chunks the number of chunks, at most the number of iterations.
#'   The default is the number of workers of the current plan; fix it to
#'   reproduce random draws on another plan.
#' @param seed passed to [future.apply::future_lapply()] as `future.seed`:
#'   `TRUE` draws the chunks' streams from the current random seed, an
#'   integer sets it.
#' @return The bound results: an object of the class `FUN` returns, or a
#'   list of bound objects named as `FUN`'s lists.
#' @seealso [iter()], [bindIter()].
#' @importFrom future nbrOfWorkers
#' @examples
#' n <- MarQuant(array(runif(60), c(3, 5, 1, 1, 1, 4)),
#'               dimnames = list(age = 1:3, year = 2001:2005))
#' stk <- MarStock(n, stock.n = n,
#'                 m = MarQuant(matrix(0.2, 3, 5), dimnames = dimnames(n)[1:2]))
#' survive <- function(s, z) {
#'   s@stock.n <- s@stock.n * exp(-z)
#'   s
#' }
#' future::plan(future::sequential)
#' out <- iterApply(stk, survive, z = 0.3, chunks = 2)
#' identical(out, survive(stk, 0.3))
#' @export
iterApply <- function(x, FUN, ..., chunks = nbrOfWorkers(), seed = TRUE) {
  FUN <- match.fun(FUN)
  n <- .nIter(x)
  groups <- .chunkIterations(n, chunks)
  tasks <- lapply(seq_along(groups), function(k)
    list(chunk = k, of = length(groups), object = .takeIter(x, groups[[k]])))
  progress <- progressr::progressor(steps = length(tasks))
  results <- future.apply::future_lapply(
    tasks, .chunkRunner(FUN, progress), ...,
    future.seed = seed, future.chunk.size = 1L,
    future.label = "iterApply chunk %d", future.packages = "MarTide")
  .stopOnFailure(results, groups)
  .checkChunkResults(results, groups)
  tryCatch(.bindResults(results, lengths(groups)),
           error = function(e)
             stop("iterApply could not bind the chunks' results: ",
                  conditionMessage(e), call. = FALSE))
}
