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

.isMarTide <- function(x) isS4(x) && inherits(x, .marTideClasses)

.isQuant <- function(x) isS4(x) && inherits(x, "MarQuant")

# Dimensions are read as attributes: dim() on an S4 object looks for
# methods first, at several times the cost.
.quantIters <- function(q) {
  d <- attr(q, "dim")
  if (length(d) >= 6L) d[[6L]] else 1L
}

# The iteration counts of a list of quant arrays, in one pass of primitives.
.quantCounts <- function(quants) {
  dims <- lapply(quants, attr, "dim")
  len <- lengths(dims, use.names = FALSE)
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
  quant[!s4] <- vapply(values[!s4], inherits, logical(1), what = "MarTideInputSlot")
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
    stop("'", arg, "' must be a MarTide object (a \"MarQuant\", a stock, ",
         "population, fit, catch, fleet, index or index list), not ",
         paste0('"', class(x)[1L], '"'), call. = FALSE)
}

# The one count that parts holding more than one iteration share; `ext`
# names the parts, `what` says what they are parts of.
.commonCount <- function(ext, what, rule) {
  if (!length(ext)) return(1L)
  n <- max(ext)
  if (any(ext != 1L & ext != n)) {
    stop(what, " hold different numbers of iterations (",
         .partsByCount(ext[ext != 1L]), "); ", rule, call. = FALSE)
  }
  as.integer(n)
}

# The number of iterations of x: that of its parts holding more than one.
.nIter <- function(x, arg = "x") {
  if (.isObjectList(x)) return(.commonCount(.elementCounts(x, arg),
    paste0("the elements of '", arg, "'"),
    "every element holds either one iteration or as many as the others"))
  .checkMarTide(x, arg)
  counts <- .iterCounts(x)
  if (!length(counts)) return(1L)
  n <- max(counts)
  if (all(counts == 1L | counts == n)) return(as.integer(n))
  # The parts are named for the message only.
  .commonCount(.iterExtents(x), paste0("the parts of '", arg, "'"),
               "every part holds either one iteration or all of them")
}

# The iteration counts of the parts of x, unnamed.
.iterCounts <- function(x) {
  if (.isQuant(x)) return(.quantIters(x))
  if (inherits(x, "MarIndices"))
    return(unlist(lapply(x@.Data, .iterCounts), use.names = FALSE))
  parts <- .slotSurvey(x)
  v <- parts$values
  c(.quantCounts(v[parts$quant]),
    vapply(v[parts$rows], NROW, integer(1), USE.NAMES = FALSE),
    unlist(lapply(v[parts$objects], function(l)
      lapply(l, .iterCounts)), use.names = FALSE))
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
    stop("'i' must be iteration numbers: whole numbers without NA",
         call. = FALSE)
  out <- which(i < 1 | i > n)
  if (length(out))
    stop("'x' has ", n, " iteration", if (n > 1L) "s", "; 'i' asks for ",
         paste(i[out][seq_len(min(5L, length(out)))], collapse = ", "),
         if (length(out) > 5L) ", ...", call. = FALSE)
  as.integer(i)
}

# A quant array holding `values` (a plain vector) with the dimensions d,
# the names dn and every other attribute of `like`: its class and slots.
# Nothing is copied, and nothing is checked: the pieces of a valid array
# keep its ages, years, units and slots.
.quantLike <- function(like, values, d, dn) {
  a <- attributes(like)
  a$dim <- d
  a$dimnames <- dn
  # dim goes first: dimnames are checked against it.
  attributes(values) <- a[c("dim", names(a)[names(a) != "dim"])]
  asS4(values)
}

# Iterations i of a quant array, a five-dimensional one counting as one
# iteration named "1".
.takeQuant <- function(q, i) {
  d <- attr(q, "dim")
  block <- prod(d[1:5])
  values <- .Call(C_quantTakeIters, q, block, i)
  dn <- attr(q, "dimnames")
  if (!is.null(dn)) {
    labels <- if (length(dn) >= 6L) dn[[6L]] else "1"
    nm <- names(dn)
    dn <- c(dn[1:5], list(if (!is.null(labels)) labels[i]))
    if (!is.null(nm)) names(dn) <- c(nm[1:5], if (length(nm) >= 6L &&
                                                   nzchar(nm[[6L]])) nm[[6L]] else "iter")
  }
  .quantLike(q, values, c(d[1:5], length(i)), dn)
}

.takeRows <- function(m, i) {
  if (NROW(m) == 1L) m else m[i, , drop = FALSE]
}

# Iterations i of a part of an object: a part with one iteration is kept
# whole.
.takeIter <- function(x, i) {
  if (.isQuant(x))
    return(if (.quantIters(x) == 1L) x else .takeQuant(x, i))
  if (inherits(x, "MarIndices")) {
    x@.Data <- lapply(x@.Data, .takeIter, i = i)
    return(x)
  }
  parts <- .slotSurvey(x)
  v <- parts$values
  for (s in parts$quant[.quantCounts(v[parts$quant]) != 1L])
    slot(x, s, check = FALSE) <- .takeQuant(v[[s]], i)
  for (s in parts$rows) slot(x, s, check = FALSE) <- .takeRows(v[[s]], i)
  for (s in parts$objects)
    slot(x, s, check = FALSE) <- lapply(v[[s]], .takeIter, i = i)
  x
}

# Iterations i of x as iter() takes them: a quant array given directly is
# always indexed, and so are the elements of a list that hold more than
# one iteration (`counts`); the others are kept whole.
.takeFrom <- function(x, i, counts = NULL) {
  if (.isQuant(x)) return(.takeQuant(x, i))
  if (is.null(counts)) return(.takeIter(x, i))
  out <- x
  for (k in which(counts != 1L)) out[[k]] <- .takeFrom(x[[k]], i)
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
#' `bindIter(iter(x, 1:2), iter(x, 3:n))` is `identical()` to `x`. Both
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
  if (!length(pieces)) stop("'bindIter' needs at least one object", call. = FALSE)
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
  if (length(classes) > 1L)
    stop("cannot bind iterations of objects of different classes (",
         paste0('"', classes, '"', collapse = ", "), ")", call. = FALSE)
}

# -- Binding, piece by piece --------------------------------------------------
#
# A binder is built from the first piece to arrive (the template) and
# mirrors its structure: one node per quant array, parameter matrix, list of
# objects, and part without iterations. add(piece, at, count, k) takes piece
# k, holding `count` iterations that go to iterations at, at + 1, ... of the
# result; finish() gives the bound object once every iteration has come.
# Pieces may come in any order: iterApply() adds each chunk's result as it
# arrives. Messages name the pieces by their numbers.

.binder <- function(template, where, total, first, direct = FALSE, input = NULL) {
  if (.isQuant(template)) return(.quantBinder(template, where, total, first, direct))
  if (inherits(template, "MarIndices")) return(.indicesBinder(template, where, total, first))
  .compositeBinder(template, where, total, first, input)
}

.differsError <- function(where, first, k) {
  stop("cannot bind iterations: '", where, "' differs between piece ", first,
       " and piece ", k, "; it has no iterations and must be the same in ",
       "every piece", call. = FALSE)
}

# A part without iterations: the same in every piece.
.fixedBinder <- function(template, where, first) {
  list(add = function(piece, at, count, k) {
         if (!identical(piece, template)) .differsError(where, first, k)
       },
       finish = function() template)
}

# `input`, when given, is the object the pieces were cut from: a quant slot
# that a piece gives as .inputSlot() holds that object's values for the
# piece's iterations.
.compositeBinder <- function(template, where, total, first, input = NULL) {
  class <- class(template)[1L]
  parts <- .slotSurvey(template)
  v <- parts$values
  node <- function(s, like)
    .quantBinder(like, .slotLabel(where, s), total, first, direct = FALSE)
  # The values of the input's slot s for iterations at, at + 1, ...
  from_input <- function(s, at, count)
    .takeQuant(slot(input, s), seq.int(at, length.out = count))
  others <- c(
    lapply(stats::setNames(nm = parts$rows), function(s)
      .rowsBinder(v[[s]], .slotLabel(where, s), total, first)),
    lapply(stats::setNames(nm = parts$objects), function(s)
      .listBinder(v[[s]], .slotLabel(where, s), total, first)))
  fixed <- v[parts$fixed]
  # Quant slots that every piece so far has given as the input's, those of
  # one iteration that every piece so far has shared, and the runs of
  # iterations of the pieces so far.
  is_input <- vapply(v[parts$quant], inherits, logical(1), "MarTideInputSlot")
  unchanged <- parts$quant[is_input]
  sharing <- parts$quant[!is_input & .quantCounts(v[parts$quant]) == 1L]
  shared <- v[sharing]
  bound <- parts$quant[!parts$quant %in% c(sharing, unchanged)]
  # Binders of the bound slots; a shared slot gets one when its sharing ends.
  quant <- lapply(stats::setNames(nm = bound), function(s) node(s, v[[s]]))
  runs <- list()
  list(add = function(piece, at, count, k) {
         if (!identical(class(piece)[1L], class))
           stop("cannot bind iterations of objects of different classes (\"",
                class, "\", \"", class(piece)[1L], "\")", call. = FALSE)
         values <- attributes(piece)
         if (!identical(values[parts$fixed], fixed)) {
           for (s in parts$fixed)
             if (!identical(values[[s]], fixed[[s]]))
               .differsError(.slotLabel(where, s), first, k)
         }
         marked <- function(s) inherits(values[[s]], "MarTideInputSlot")
         value_of <- function(s)
           if (marked(s)) from_input(s, at, count) else values[[s]]
         before <- bound
         # The shared slots are compared at once; one that differs ends its
         # sharing and is bound from now on.
         if (length(sharing) && !identical(values[sharing], shared)) {
           ended <- sharing[!vapply(sharing, function(s)
             identical(values[[s]], v[[s]]), logical(1))]
           for (s in ended) {
             quant[[s]] <<- node(s, v[[s]])
             quant[[s]]$add(value_of(s), at, count, k, runs)
           }
           sharing <<- sharing[!sharing %in% ended]
           shared <<- v[sharing]
           bound <<- c(bound, ended)
         }
         # A slot given as the input's until now that this piece gives
         # values of its own: the pieces before get the input's values.
         for (s in unchanged[!vapply(unchanged, marked, logical(1))]) {
           quant[[s]] <<- node(s, values[[s]])
           for (run in runs)
             quant[[s]]$add(from_input(s, run[[1L]], run[[2L]]), run[[1L]], run[[2L]], k)
           quant[[s]]$add(values[[s]], at, count, k)
           unchanged <<- unchanged[unchanged != s]
           bound <<- c(bound, s)
         }
         for (s in before) quant[[s]]$add(value_of(s), at, count, k)
         for (s in names(others)) others[[s]]$add(values[[s]], at, count, k)
         runs[[length(runs) + 1L]] <<- c(at, count)
       },
       finish = function() {
         out <- template
         for (s in unchanged) slot(out, s, check = FALSE) <- slot(input, s)
         for (s in bound) slot(out, s, check = FALSE) <- quant[[s]]$finish()
         for (s in names(others))
           slot(out, s, check = FALSE) <- others[[s]]$finish()
         out
       })
}

.indicesBinder <- function(template, where, total, first) {
  data <- .listBinder(template@.Data, where, total, first, names(template))
  list(add = function(piece, at, count, k) {
         if (!inherits(piece, "MarIndices"))
           stop("cannot bind iterations of objects of different classes (",
                "\"MarIndices\", \"", class(piece)[1L], "\")", call. = FALSE)
         data$add(piece@.Data, at, count, k)
       },
       finish = function() {
         out <- template
         out@.Data <- data$finish()
         out
       })
}

# A list of objects (a fleet's catches, the elements of an index list or of
# a result): the same number of elements, named alike, each bound on its
# own. Quant arrays in the list are bound as given directly.
.listBinder <- function(template, where, total, first, labels = names(template),
                        input = NULL) {
  names_node <- .fixedBinder(names(template), paste0("names of ", where), first)
  nodes <- lapply(seq_along(template), function(j)
    .binder(template[[j]], .elementLabel(where, template, j), total, first,
            direct = TRUE, input = input))
  list(add = function(piece, at, count, k) {
         if (length(piece) != length(template))
           stop("cannot bind iterations: '", where, "' holds ",
                length(template), ", ", length(piece), " objects in pieces ",
                first, " and ", k, "; every piece needs the same", call. = FALSE)
         names_node$add(names(piece), at, count, k)
         for (j in seq_along(nodes)) {
           p <- piece[[j]]
           if (!identical(class(p)[1L], class(template[[j]])[1L]))
             stop("cannot bind iterations of objects of different classes (\"",
                  class(template[[j]])[1L], "\", \"", class(p)[1L], "\")",
                  call. = FALSE)
           nodes[[j]]$add(p, at, count, k)
         }
       },
       finish = function() {
         out <- lapply(nodes, function(node) node$finish())
         names(out) <- labels
         out
       })
}

# A parameter matrix whose rows are iterations; small, so its pieces are
# kept and bound at the end, by the rule for parts of one iteration: one
# row identical in every piece stays one, any other single row is repeated
# over its piece's iterations.
.rowsBinder <- function(template, where, total, first) {
  pieces <- list()
  list(add = function(piece, at, count, k) {
         pieces[[length(pieces) + 1L]] <<- list(value = piece, at = at,
                                                count = count, k = k)
       },
       finish = function() {
         pieces <- pieces[order(vapply(pieces, `[[`, numeric(1), "at"))]
         values <- lapply(pieces, `[[`, "value")
         single <- vapply(values, NROW, numeric(1)) == 1
         if (all(single) && all(vapply(values[-1L], identical, logical(1),
                                       values[[1L]])))
           return(values[[1L]])
         cols <- vapply(values, NCOL, numeric(1))
         if (any(cols != cols[[1L]]))
           stop("cannot bind iterations: '", where, "' has ",
                paste(cols, collapse = ", "), " columns in the pieces",
                call. = FALSE)
         do.call(rbind, Map(function(m, p) {
           if (NROW(m) == 1L && p$count != 1L) m[rep(1L, p$count), , drop = FALSE]
           else m
         }, values, pieces))
       })
}

.dimLabels <- c("ages", "years", "units", "seasons", "areas")
.typeRank <- c(logical = 1L, integer = 2L, double = 3L)

# A quant array. Given directly (`direct`), every piece is bound. As a slot
# of a composite object, a slot with one iteration that is identical in
# every piece stays one: the composite binder keeps it and calls add() only
# once a piece differs, or holds many iterations, giving the runs of the
# pieces before (`before`, pairs of first iteration and count), which then
# get the template's slot repeated over their iterations.
.quantBinder <- function(template, where, total, first, direct) {
  label <- if (nzchar(where)) paste0(" in '", where, "'") else ""
  d5 <- attr(template, "dim")[1:5]
  dn5 <- attr(template, "dimnames")[1:5]
  # Its slots other than the values (units, and those of a subclass).
  others <- setdiff(names(attributes(template)), c("dim", "dimnames", "class"))
  slots <- attributes(template)[others]
  block <- prod(d5)
  values <- NULL          # the bound values, filled in place
  labels <- list()        # the pieces' iteration names, by first iteration
  named <- TRUE           # every piece so far has iteration names
  filled <- 0

  check <- function(piece, k) {
    d <- attr(piece, "dim")[1:5]
    dn <- attr(piece, "dimnames")[1:5]
    differs <- if (!identical(d, d5) || !identical(dn, dn5))
      which(d != d5 | !vapply(1:5, function(j) identical(dn[j], dn5[j]),
                              logical(1)))
    if (length(differs))
      stop("cannot bind iterations", label, ": piece ", k, " has other ",
           .dimLabels[differs[[1L]]], " than piece ", first, "; bind objects ",
           "that differ in their iterations only", call. = FALSE)
    own <- attributes(piece)[others]
    if (!identical(own, slots))
      for (s in others)
        if (!identical(own[[s]], slots[[s]]))
          .differsError(.slotLabel(where, s), first, k)
  }

  # Writes the values of `piece` (its one iteration repeated `count` times
  # when it holds one and count is more) at iterations at, at + 1, ...
  write <- function(piece, at, count) {
    type <- typeof(piece)
    if (is.null(values)) {
      values <<- .Call(C_quantAllocIters, piece, block * total)
    } else if (type != typeof(values) &&
               .typeRank[[type]] > .typeRank[[typeof(values)]]) {
      storage.mode(values) <<- type
    }
    iters <- .quantIters(piece)
    src <- piece
    if (iters != count || type != typeof(values)) {
      src <- as.vector(piece@.Data)
      storage.mode(src) <- typeof(values)
      if (iters != count) src <- rep.int(src, count)
    }
    .Call(C_quantPutIters, values, (at - 1) * block, src)
    dn <- attr(piece, "dimnames")
    if (named && length(dn) >= 6L && !is.null(dn[[6L]])) {
      labels[[length(labels) + 1L]] <<- list(
        at = at, names = if (iters == count) dn[[6L]] else rep_len(dn[[6L]], count))
    } else {
      named <<- FALSE
    }
    filled <<- filled + count
  }

  list(add = function(piece, at, count, k, before = list()) {
         check(piece, k)
         for (run in before) write(template, run[[1L]], run[[2L]])
         write(piece, at, count)
       },
       finish = function() {
         if (filled != total)
           stop("internal error: ", filled, " of ", total,
                " iterations were bound", label, call. = FALSE)
         dn <- attr(template, "dimnames")
         if (!is.null(dn)) {
           nm <- names(dn)
           dn <- c(dn[1:5], list(.boundLabels(labels, named, total)))
           if (!is.null(nm)) names(dn) <- c(nm[1:5], if (length(nm) >= 6L)
                                                       nm[[6L]] else "iter")
         }
         out <- values
         values <<- NULL
         .quantLike(template, out, c(d5, total), dn)
       })
}

# The iteration names of a bound array from those of its pieces (`labels`,
# pairs of first iteration and names): kept when every piece has them
# (`named`) and none repeats, otherwise 1 to total. The arrays of one object
# mostly have the same names, so the last answer is kept for the next.
.labelMemo <- new.env(parent = emptyenv())
.boundLabels <- function(labels, named, total) {
  if (!named) return(as.character(seq_len(total)))
  if (identical(.labelMemo$labels, labels)) return(.labelMemo$kept)
  first_at <- vapply(labels, `[[`, numeric(1), "at")
  kept <- unlist(lapply(labels[order(first_at)], `[[`, "names"), use.names = FALSE)
  if (anyDuplicated(kept)) kept <- as.character(seq_len(total))
  .labelMemo$labels <- labels
  .labelMemo$kept <- kept
  kept
}

# -- Running over chunks ------------------------------------------------------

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

.isLecuyerSeed <- function(seed) {
  is.numeric(seed) && length(seed) == 7L && all(is.finite(seed)) &&
    seed[[1L]] %% 10000L == 407L
}

# The L'Ecuyer-CMRG seed that the chunks' streams start from: the current
# random seed (seed = TRUE) or one set from an integer; the session's own
# generator and its state are left as they were.
.baseSeed <- function(seed) {
  genv <- globalenv()
  old <- genv$.Random.seed
  restore <- function() {
    if (is.null(old)) rm(".Random.seed", envir = genv)
    else assign(".Random.seed", old, envir = genv)
  }
  if (isTRUE(seed)) {
    if (.isLecuyerSeed(old)) return(old)
    on.exit(restore())
    RNGkind("L'Ecuyer-CMRG")
    return(genv$.Random.seed)
  }
  if (!is.numeric(seed) || !all(is.finite(seed)))
    stop("'seed' must be TRUE, FALSE, NULL, a single integer or a ",
         "L'Ecuyer-CMRG seed", call. = FALSE)
  seed <- as.integer(seed)
  if (.isLecuyerSeed(seed)) return(seed)
  if (length(seed) != 1L)
    stop("'seed' must be TRUE, FALSE, NULL, a single integer or a ",
         "L'Ecuyer-CMRG seed", call. = FALSE)
  on.exit(restore())
  RNGkind("L'Ecuyer-CMRG")
  set.seed(seed)
  genv$.Random.seed
}

# One parallel-safe random stream per chunk: the first substream of
# consecutive streams from the base seed, the streams that
# future.apply::future_lapply() gives its elements for the same seed, so
# that results stay reproducible from one version to the next. NULL for no
# seeding. The session's generator moves on by two draws, so that calls in a
# row get other streams and a script's later draws are those that
# future_lapply() left it to make.
.chunkSeeds <- function(count, seed) {
  if (is.null(seed) || isFALSE(seed)) return(NULL)
  if (is.list(seed)) {
    if (length(seed) != count || !all(vapply(seed, .isLecuyerSeed, logical(1))))
      stop("a list of seeds must hold one L'Ecuyer-CMRG seed per chunk (",
           count, ")", call. = FALSE)
    return(lapply(seed, as.integer))
  }
  base <- .baseSeed(seed)
  for (draw in 1:2) sample.int(n = 1L, size = 1L, replace = FALSE)
  seeds <- vector("list", count)
  for (k in seq_len(count)) {
    seeds[[k]] <- parallel::nextRNGSubStream(base)
    base <- parallel::nextRNGStream(base)
  }
  seeds
}

# How chunks and results travel between this process and the workers of
# the current plan, chosen for what costs time there:
#
# - "future": the future framework's own way, in this process
#   (plan(sequential), or one worker, which the framework runs here) and for
#   backends this code does not know. FUN, what it refers to, the arguments
#   and the piece are the future's globals.
# - "fork" (plan(multicore)): a forked worker has its globals in memory
#   already, but sends its result through a pipe, at about 40 MB/s (0.5 s for
#   the 18 MB result of a quarter of the benchmark's forecast, against 0.03 s
#   through a file). The result goes through a file.
# - "files" (plan(multisession)): local worker processes share this
#   machine's files. The framework sends each global in a message of its own
#   over a socket, and each message that takes more than one write waits for
#   the worker's delayed acknowledgement (about 40 ms) unless the socket was
#   opened with options(socketOptions = "no-delay"); a chunk's ten globals
#   cost 0.2 s that way. So everything a chunk needs goes into one file, the
#   future carries its name only, and the result comes back through a file.
# - "packed" (plan(cluster), workers anywhere): everything a chunk needs
#   goes as one global, serialized here in one piece.
.transport <- function() {
  if (nbrOfWorkers() == 1) return("future")
  strategy <- future::plan("next")
  if (inherits(strategy, "multicore")) "fork"
  else if (inherits(strategy, "multisession")) "files"
  else if (inherits(strategy, "cluster")) "packed"
  else "future"
}

# What every chunk's future runs: .runChunk() of the installed package.
.chunkExpression <- quote(
  base::get(".runChunk", envir = base::asNamespace("MarTide"))(
    ...iterApply.task, ...iterApply.FUN)
)
.packedExpression <- quote(
  base::get(".runChunk", envir = base::asNamespace("MarTide"))(...iterApply.task)
)

# A value written to a file for another process on this machine.
.chunkFile <- function(path) structure(list(path = path), class = "MarTideChunkFile")

.writeValue <- function(value, path) {
  con <- file(path, "wb")
  on.exit(close(con))
  serialize(value, con, xdr = FALSE)
  invisible(path)
}

.readValue <- function(path) {
  con <- file(path, "rb")
  on.exit(close(con))
  unserialize(con)
}

# Places the globals of a packed chunk where FUN finds them, as the future
# framework places a future's globals: in the global environment of a
# worker process, or, should the chunk run in the calling process after
# all, in an environment of their own, to which the functions found in the
# global environment are moved. Gives FUN and a function that removes them.
.placeGlobals <- function(job) {
  globals <- job$globals
  if (Sys.getpid() != job$caller) {
    genv <- globalenv()
    list2env(globals, envir = genv)
    return(list(FUN = globals[["...iterApply.FUN"]],
                remove = function() rm(list = names(globals), envir = genv)))
  }
  env <- new.env(parent = globalenv())
  for (name in names(globals)) {
    g <- globals[[name]]
    if (is.function(g) && isTRUE(job$in_global[[name]]) &&
        identical(environment(g), globalenv()))
      environment(g) <- env
    assign(name, g, envir = env)
  }
  list(FUN = env[["...iterApply.FUN"]], remove = function() NULL)
}

# A quant slot of a chunk's result that is its piece's own slot, unchanged,
# goes back as this marker of its iterations: the calling process has those
# values in x already, and does not need them sent back, nor bound again.
.inputSlot <- function(q) {
  structure(list(), class = "MarTideInputSlot", iterations = .quantIters(q))
}

# The result with the quant slots named in `slots` replaced by the marker
# where they are identical to the piece's: in a result of the piece's
# class, or in the elements of a list result of that class.
.markInputSlots <- function(value, piece, slots) {
  mark <- function(v) {
    if (!identical(class(v), class(piece))) return(v)
    for (s in slots)
      if (identical(attr(v, s), attr(piece, s)))
        slot(v, s, check = FALSE) <- .inputSlot(attr(piece, s))
    v
  }
  if (.isMarTide(value)) mark(value)
  else if (.isObjectList(value)) {
    value[] <- lapply(value, mark)
    value
  } else value
}

# Runs a chunk where its future runs: FUN on the piece with the arguments,
# FUN's error kept as a value so that the caller learns which chunk failed.
# A packed chunk brings FUN, what it refers to and the piece in a file
# (task$input) or a serialized vector (task$packed). The call names the
# piece by a symbol, so that an error's call does not hold it. With
# task$output, the result goes back through that file, or through the
# framework if it cannot be written.
.runChunk <- function(task, FUN = NULL) {
  placed <- NULL
  value <- tryCatch({
    job <- if (!is.null(task$input)) .readValue(task$input)
           else if (!is.null(task$packed)) unserialize(task$packed)
           else task
    if (!is.null(job$globals)) {
      placed <- .placeGlobals(job)
      FUN <- placed$FUN
    }
    piece <- if (is.null(job$whole)) job$piece
             else if (job$all) job$whole
             else if (is.null(job$counts)) .takeIter(job$whole, job$iterations)
             else .takeFrom(job$whole, job$iterations, job$counts)
    out <- do.call(function(...) FUN(piece, ...), job$args)
    if (length(task$marks)) .markInputSlots(out, piece, task$marks) else out
  }, error = function(e) structure(list(condition = e),
                                   class = "MarTideChunkFailure"))
  if (!is.null(placed)) placed$remove()
  if (is.null(task$output) || inherits(value, "MarTideChunkFailure"))
    return(value)
  written <- tryCatch(!is.null(.writeValue(value, task$output)),
                      error = function(e) FALSE)
  if (written) .chunkFile(task$output) else value
}

# The globals and packages every chunk's future needs, found once as the
# future framework finds them for future_lapply(): FUN with what it refers
# to, and what the arguments in `...` (`dots`) refer to. For a packed chunk
# they are a plain list, with a note of which were found in the global
# environment.
.chunkGlobals <- function(FUN, dots) {
  ...iterApply.FUN <- FUN
  # A function of a package finds what it refers to in its namespace, which
  # a worker loads: searching its body (and those of the functions it calls)
  # would only send copies of them along, at several milliseconds a call.
  env <- environment(FUN)
  if (!is.null(env) && isNamespace(env) && !any(vapply(dots, is.function, logical(1)))) {
    return(list(globals = future::as.FutureGlobals(list(...iterApply.FUN = FUN)),
                plain = list(...iterApply.FUN = FUN),
                in_global = c(...iterApply.FUN = FALSE),
                packages = unique(c("MarTide", getNamespaceName(env)))))
  }
  found <- future::getGlobalsAndPackages(
    as.call(c(list(quote(...iterApply.FUN)), dots)), envir = environment(),
    globals = TRUE)
  globals <- found$globals
  where <- attr(globals, "where")
  list(globals = globals,
       plain = stats::setNames(lapply(seq_along(globals), function(j) globals[[j]]),
                               names(globals)),
       in_global = vapply(names(globals), function(name)
         identical(where[[name]], globalenv()), logical(1)),
       packages = unique(c("MarTide", found$packages)))
}

.chunkError <- function(message, chunk, iterations, parent = NULL) {
  structure(class = c("iterApplyError", "error", "condition"),
            list(message = message, call = NULL, chunk = chunk,
                 iterations = iterations, parent = parent))
}

# The package objects a chunk's result consists of: the result itself, or
# the elements of a list of such objects; NULL for anything else.
.resultParts <- function(r) {
  if (.isMarTide(r)) list(r)
  else if (.isObjectList(r)) r
  else NULL
}

# The problem with chunk k's result, as an "iterApplyError", or NULL: a
# result must be a package object, or a list of them, holding its chunk's
# iterations.
.chunkResultProblem <- function(result, k, iterations) {
  fail <- function(what)
    .chunkError(paste0("FUN on chunk ", k, " (", .iterSpan(iterations), ") ",
                       what), chunk = k, iterations = iterations)
  parts <- .resultParts(result)
  if (is.null(parts))
    return(fail(paste0("returned a \"", class(result)[1L], "\"; iterApply ",
                       "binds MarTide objects or lists of them")))
  for (part in parts) {
    got <- tryCatch(.nIter(part, "the result"), error = function(e) e)
    if (inherits(got, "error")) return(fail(conditionMessage(got)))
    if (got != length(iterations))
      return(fail(paste0("returned ", got, " iteration", if (got != 1L) "s",
                         " for ", length(iterations), "; FUN must keep every ",
                         "iteration of its chunk")))
  }
  NULL
}

# Stops on the first failed chunk, naming it and every other that failed.
.stopOnFailure <- function(failures, groups) {
  failed <- sort(as.integer(names(failures)))
  k <- failed[[1L]]
  parent <- failures[[as.character(k)]]
  others <- if (length(failed) > 1L)
    paste0(" (chunks ", paste(failed[-1L], collapse = ", "), " failed too)")
  stop(.chunkError(
    paste0("FUN failed on chunk ", k, " of ", length(groups), " (",
           .iterSpan(groups[[k]]), ")", others, ": ",
           conditionMessage(parent)),
    chunk = k, iterations = groups[[k]], parent = parent))
}

# The binder of the chunks' results: objects directly, lists element by
# element.
.resultBinder <- function(result, total, first, input = NULL) {
  if (.isMarTide(result))
    return(.binder(result, "", total, first, direct = TRUE, input = input))
  .listBinder(result, "the result", total, first, input = input)
}

# Waits for one of the futures to be resolved and gives its position.
# resolved() on a future of a worker process waits for news: 0.01 s by
# default, which would delay noticing a finished chunk by that much for
# every other future asked before it, so those of the framework's own
# process backends are asked with 2 ms, which paces the loop.
.nextResolved <- function(futures) {
  repeat {
    started <- proc.time()[["elapsed"]]
    for (j in seq_along(futures)) {
      f <- futures[[j]]
      done <- if (inherits(f, c("ClusterFuture", "MulticoreFuture")))
        future::resolved(f, timeout = 0.002)
      else future::resolved(f)
      if (done) return(j)
    }
    if (proc.time()[["elapsed"]] - started < 0.002) Sys.sleep(0.002)
  }
}

#' Run a function over chunks of iterations
#'
#' Splits the iterations of `x` into `chunks` runs of consecutive
#' iterations, calls `FUN(iter(x, chunk), ...)` on each run as one future,
#' and binds the results with [bindIter()]. Where the futures run is the
#' user's choice, made with [future::plan()]: in this process
#' (`plan(sequential)`), on local processes (`plan(multisession)`,
#' `plan(multicore)`), on a cluster of machines (`plan(cluster)`) or
#' through a batch scheduler; the call is the same.
#'
#' `x` may be one MarTide object or a named list of them, such as
#' `list(stock = stk, devs = devs, sr = fit)`: every element holding many
#' iterations is cut at the same iterations, elements with one iteration go
#' whole to every chunk, and `FUN` gets the list of pieces. Elements whose
#' numbers of iterations differ (other than one) are refused with an error
#' that names them.
#'
#' Only a chunk's iterations travel to its worker. Each chunk is cut when
#' its future is launched, at most as many at a time as the plan has
#' workers, and each result is bound into the preallocated result as it
#' arrives; the calling process holds `x`, the result and what is in
#' flight. Workers on this machine (`plan(multicore)`,
#' `plan(multisession)`) get their chunks and send their results through
#' files in the session's temporary directory, faster than their own
#' channels; a forked worker cuts its own chunk. A quant slot that `FUN`
#' gives back unchanged is not sent back: the result takes it from `x`.
#' `FUN` travels with what it refers to: a function defined inside another
#' function carries that function's variables along, so define `FUN` where
#' `x` is not one of them (at the top level, or in a package).
#'
#' Results do not depend on the plan. A deterministic `FUN` that treats
#' iterations one by one gives the result of `FUN(x)`. Random numbers come
#' from one parallel-safe stream per chunk, so that the same seed and the
#' same `chunks` give the same result on any plan and any number of
#' workers; a different `chunks` draws different numbers. The streams are
#' those that `future.apply::future_lapply()` gives for the same seed.
#'
#' Progress is signalled through \pkg{progressr} in the calling process, one
#' step per finished chunk; wrap the call in [progressr::with_progress()],
#' or set `progressr::handlers(global = TRUE)`, to see it. Outside an
#' interactive session \pkg{progressr} reports nothing unless told to: set
#' `options(progressr.enable = TRUE)` as well (see the README).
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
#' @param x a MarTide object (see [iter()]), or a named list of them.
#' @param FUN a function taking a piece of `x` as its first argument and
#'   returning a MarTide object holding the same iterations, or a list of
#'   such objects with the same names for every piece (each element is bound
#'   on its own). Arguments in `...` reach every chunk whole: give
#'   per-iteration inputs as part of `x`.
#' @param ... further arguments to `FUN`.
#' @param chunks the number of chunks, at most the number of iterations.
#'   The default is the number of workers of the current plan; fix it to
#'   reproduce random draws on another plan.
#' @param seed the random streams of the chunks: `TRUE` draws them from the
#'   current random seed, a single integer sets them (the session's own
#'   random state does not matter then), a L'Ecuyer-CMRG seed or a list of
#'   one per chunk gives them; `FALSE` or `NULL` sets none.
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
#' # Deviations by iteration, cut with the stock.
#' devs <- MarQuant(array(rnorm(60, 0, 0.1), c(3, 5, 1, 1, 1, 4)),
#'                  dimnames = list(age = 1:3, year = 2001:2005))
#' shift <- function(p) {
#'   p$stock@stock.n@.Data <- p$stock@stock.n@.Data * exp(p$devs@.Data)
#'   p$stock
#' }
#' shifted <- iterApply(list(stock = stk, devs = devs), shift, chunks = 2)
#' identical(shifted, shift(list(stock = stk, devs = devs)))
#' @export
iterApply <- function(x, FUN, ..., chunks = nbrOfWorkers(), seed = TRUE) {
  FUN <- match.fun(FUN)
  counts <- if (.isObjectList(x)) .elementCounts(x)
  n <- if (is.null(counts)) .nIter(x)
       else .commonCount(counts, "the elements of 'x'",
                         "every element holds either one iteration or as many as the others")
  groups <- .chunkIterations(n, chunks)
  K <- length(groups)
  seeds <- .chunkSeeds(K, seed)
  dots <- list(...)
  common <- .chunkGlobals(FUN, dots)
  progress <- progressr::progressor(steps = K)
  envir <- environment()

  # The quant slots of x holding many iterations: a result that gives one
  # back unchanged sends a marker instead.
  marks <- if (K > 1L && is.null(counts) && !.isQuant(x) && !inherits(x, "MarIndices")) {
    parts <- .slotSurvey(x)
    parts$quant[.quantCounts(parts$values[parts$quant]) > 1L]
  }
  transport <- .transport()
  if (transport %in% c("fork", "files")) {
    dir <- tempfile("iterApply-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  }
  x_size <- if (transport == "fork") as.numeric(utils::object.size(x))
  cut <- function(i) {
    if (K == 1L) x else if (is.null(counts)) .takeIter(x, i)
    else .takeFrom(x, i, counts)
  }
  launch <- function(k) {
    i <- groups[[k]]
    task <- list(output = if (transport %in% c("fork", "files"))
                            file.path(dir, paste0(k, ".out")),
                 marks = marks, args = dots)
    if (transport == "fork") {
      # A forked worker has x in its memory, shared with this process until
      # either writes to it: it cuts its own chunk, and this process copies
      # nothing. The framework's limit on the size of globals is checked
      # against the chunk's share of x.
      globals <- common$globals
      globals[["...iterApply.task"]] <- c(task, list(whole = x, iterations = i,
                                                     counts = counts, all = K == 1L))
      attr(globals, "total_size") <- x_size * length(i) / n
      expr <- .chunkExpression
    } else if (transport == "future") {
      globals <- common$globals
      globals[["...iterApply.task"]] <- c(task, list(piece = cut(i)))
      # The size the framework checks against its limit includes the piece.
      attr(globals, "total_size") <- NA
      expr <- .chunkExpression
    } else {
      piece <- cut(i)
      job <- list(globals = common$plain, in_global = common$in_global,
                  caller = Sys.getpid(), args = dots, piece = piece)
      task$args <- NULL
      # A file that cannot be written (a full disk) leaves the chunk to go
      # packed, through the worker's channel.
      if (transport == "files")
        task$input <- tryCatch(.writeValue(job, file.path(dir, paste0(k, ".in"))),
                               error = function(e) NULL)
      if (is.null(task$input)) task$packed <- serialize(job, NULL, xdr = FALSE)
      globals <- list(...iterApply.task = task)
      expr <- .packedExpression
    }
    future::future(expr, substitute = FALSE, envir = envir,
                   globals = globals, packages = common$packages,
                   seed = if (is.null(seeds)) seed else seeds[[k]],
                   label = sprintf("iterApply chunk %d", k))
  }
  # The chunk's result, read from its file when it came as one.
  receive <- function(value) {
    if (!inherits(value, "MarTideChunkFile")) return(value)
    on.exit(unlink(value$path))
    .readValue(value$path)
  }

  failures <- list()      # FUN's errors, by chunk
  problems <- list()      # results that cannot be bound, by chunk
  bind_error <- NULL
  binder <- NULL
  result <- NULL
  collect <- function(k, value) {
    if (inherits(value, "MarTideChunkFailure")) {
      failures[[as.character(k)]] <<- value$condition
      binder <<- NULL
      return()
    }
    problem <- .chunkResultProblem(value, k, groups[[k]])
    if (!is.null(problem)) {
      problems[[as.character(k)]] <<- problem
      binder <<- NULL
    }
    if (length(failures) || length(problems) || !is.null(bind_error)) return()
    if (K == 1L) {
      result <<- value
      return()
    }
    if (is.null(binder))
      binder <<- .resultBinder(value, n, k, input = if (length(marks)) x)
    i <- groups[[k]]
    bind_error <<- tryCatch({
      binder$add(value, i[[1L]], length(i), k)
      NULL
    }, error = identity)
    if (!is.null(bind_error)) binder <<- NULL
  }

  limit <- min(K, nbrOfWorkers())
  separate <- limit > 1L
  inflight <- list()
  chunk_of <- integer()
  next_chunk <- 1L
  while (next_chunk <= K || length(inflight)) {
    while (next_chunk <= K && length(inflight) < limit) {
      inflight[[length(inflight) + 1L]] <- launch(next_chunk)
      chunk_of <- c(chunk_of, next_chunk)
      next_chunk <- next_chunk + 1L
    }
    j <- .nextResolved(inflight)
    done <- inflight[[j]]
    k <- chunk_of[[j]]
    inflight[[j]] <- NULL
    chunk_of <- chunk_of[-j]
    # A worker process is free: give it the next chunk before taking this
    # one in. In this process the next chunk would run at once, so this one
    # is taken in first.
    if (next_chunk <= K && separate) {
      inflight[[length(inflight) + 1L]] <- launch(next_chunk)
      chunk_of <- c(chunk_of, next_chunk)
      next_chunk <- next_chunk + 1L
    }
    value <- receive(future::value(done))
    done <- NULL
    if (transport == "files") unlink(file.path(dir, paste0(k, ".in")))
    collect(k, value)
    value <- NULL
    progress(sprintf("chunk %d of %d", k, K))
  }

  if (length(failures)) .stopOnFailure(failures, groups)
  if (length(problems)) stop(problems[[as.character(min(as.integer(names(problems))))]])
  if (!is.null(bind_error))
    stop("iterApply could not bind the chunks' results: ",
         conditionMessage(bind_error), call. = FALSE)
  if (K == 1L) result else binder$finish()
}
