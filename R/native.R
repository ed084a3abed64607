# R functions over the native entry points. The entry points stay silent on
# bad input and read units, seasons and areas by position; these wrappers
# say what is wrong, match operands by name and put back on the result what
# the native side does not write.
#
# The helpers below are the pieces every wrapper is made of:
#   .checkQuant(x, arg)                 a valid "MarQuant" (or its part)
#   .checkObject(x, class, arg)         a valid object of that class (or part)
#   .alignQuant(x, like, arg, like_arg) x's units, seasons, areas in like's order
#   alignQuant(x, like)                 the same, exported, iterations included
#   restoreMeta(result, like)           like's names, units and layout on a
#                                       result (R/restore.R)

# The text of a validity failure, without the "invalid class" preamble that
# names the class but not the argument. A "MarQuant" has only its own rule
# to meet, and the wrappers run it on every call: it is called directly,
# without validObject()'s generic walk over the slots.
.validityProblem <- function(x) {
  problem <- if (identical(class(x)[1L], "MarQuant")) .quantValidity(x)
             else validObject(x, test = TRUE, complete = TRUE)
  if (isTRUE(problem)) NULL else paste(problem, collapse = "; ")
}

# x as the object of `class` that the native side reads: a valid object of
# that class, a subclass given as its part of that class. The native class
# test reads the class attribute alone, so a subclass would otherwise be
# taken for something else.
.checkObject <- function(x, class, arg) {
  if (!identical(class(x)[1L], class) && !is(x, class))
    .marStop("'", arg, "' must be a \"", class, "\" object, not ",
             paste0('"', class(x)[1L], '"'), kind = "input")
  if (!isS4(x))
    .marStop("'", arg, "' has class \"", class, "\" but is not an S4 object; ",
             "build it with ", class, "() or new(\"", class, "\", ...)",
             kind = "input")
  if (!identical(class(x)[1L], class)) x <- as(x, class, strict = TRUE)
  problem <- .validityProblem(x)
  if (!is.null(problem))
    .marStop("'", arg, "' is not a valid \"", class, "\": ", problem,
             kind = "input")
  x
}

.checkQuant <- function(x, arg) .checkObject(x, "MarQuant", arg)

# Where each of like's names along dimension k sits among x's, or NULL
# when they sit there already. Native code pairs units, seasons, areas and
# iterations by position, so names that cannot be matched are refused
# rather than paired with whatever sits there. With `subset`, x may hold
# more names than like; without, the two hold the same names.
.alignIndex <- function(nx, nl, k, arg, like_arg, subset) {
  if (identical(nx, nl)) return(NULL)
  .checkUniqueNames(nx, k, arg)
  .checkUniqueNames(nl, k, like_arg)
  at <- if (is.null(nx) || is.null(nl) || anyDuplicated(nx) ||
            (!subset && length(nx) != length(nl))) NA
        else match(nl, nx)
  if (anyNA(at)) {
    what <- .quantDimWords[k]
    shown <- function(names) if (is.null(names)) "unnamed"
                             else .shownNames(names)
    .marStop("the ", what, " names of '", arg, "' (", shown(nx), ") ",
             if (subset) paste0("do not match those of '", like_arg, "'")
             else paste0("differ from those of '", like_arg, "'"),
             " (", shown(nl), "): give '", arg, "' ",
             if (subset) "every" else "the", " ", what, if (!subset) "s",
             " of '", like_arg, "', under the same names", kind = "names")
  }
  if (identical(at, seq_along(nx))) NULL else at
}

# Names that repeat along a dimension cannot be paired by name: the first
# of them would be taken for each.
.checkUniqueNames <- function(names, k, arg) {
  twice <- names[duplicated(names)]
  if (!length(twice)) return(invisible())
  what <- .quantDimWords[k]
  .marStop("the ", what, " names of '", arg, "' (", .shownNames(names), ") ",
           "repeat \"", twice[1L], "\", so its ", what, "s cannot be paired ",
           "by name: give each ", what, " a name of its own", kind = "names")
}

# x with the entries along `dims` put in the order of like's names.
.alignDims <- function(x, like, dims, arg, like_arg, subset) {
  dx <- dimnames(x)
  dl <- dimnames(like)
  index <- lapply(dim(x), seq_len)
  moved <- FALSE
  for (k in dims) {
    at <- .alignIndex(dx[[k]], dl[[k]], k, arg, like_arg, subset)
    if (is.null(at)) next
    index[[k]] <- at
    moved <- TRUE
  }
  if (!moved) return(x)
  values <- do.call(`[`, c(list(x@.Data), index, list(drop = FALSE)))
  .asQuant(values, x@units)
}

# Reorders (or subsets) the units, seasons and areas of `x` to the names of
# `like`'s, for native code that pairs them by position.
.alignQuant <- function(x, like, arg, like_arg = "first") {
  .alignDims(x, like, 3:5, arg, like_arg, subset = TRUE)
}

#' Put a quant array's units, seasons, areas and iterations in another's
#' order
#'
#' Native code on views (`mar::QuantView`) addresses ages and years by
#' their values, but units, seasons, areas and iterations by position: a
#' view of mortality by sex "M", "F" read beside numbers by sex "F", "M"
#' pairs the males' mortality with the females. R's arithmetic refuses such
#' operands; `alignQuant(x, like)` gives native code operands that pair
#' correctly. It returns `x` with its units, seasons, areas and iterations
#' in the order of `like`'s names, so that the k-th unit of each is the
#' same unit. Call it on each operand before the `.Call`:
#' `.Call(C_survive, n, alignQuant(m, n))`.
#'
#' Along each of those dimensions `x` must hold the names of `like`, each
#' once, in any order. Its iterations may instead be one, which serves
#' every iteration of `like` and is left as it is, as arithmetic and views
#' take it. Names that differ as sets, and other counts, are refused with a
#' message that names the dimension and both sets of names, and so are
#' names that repeat along one of these dimensions in either argument.
#' Ages and years are left alone: views match them by value. The result is
#' checked as [validObject()] checks it, and keeps the units of `x`.
#'
#' @param x a "MarQuant" to reorder.
#' @param like a "MarQuant" whose order of names `x` takes.
#' @return `x`, reordered (`x` itself when it is in order already).
#' @seealso [restoreMeta()], which puts the input's names back on what the
#'   native code returns.
#' @examples
#' n <- MarQuant(array(100, c(2, 2, 2)), units = "1000",
#'               dimnames = list(age = 1:2, year = 2001:2002, unit = c("F", "M")))
#' m <- MarQuant(array(rep(c(0.1, 0.9), each = 4), c(2, 2, 2)),
#'               dimnames = list(age = 1:2, year = 2001:2002, unit = c("M", "F")))
#' dimnames(alignQuant(m, n))$unit          # "F" "M"
#' alignQuant(m, n)[, , "F", drop = TRUE]   # the females' 0.9
#' try(alignQuant(m[, , "M"], n))           # one unit cannot stand for two
#' @export
alignQuant <- function(x, like) {
  x <- .checkQuant(x, "x")
  like <- .checkQuant(like, "like")
  dims <- 3:5
  nx <- .iterationsOf(dim(x))
  nl <- .iterationsOf(dim(like))
  if (nx != 1L) {
    if (nx != nl)
      .marStop("'x' holds ", nx, " iterations and 'like' ", nl, ": give ",
               "'x' one iteration, which serves every iteration, or the ",
               if (nl == 1L) "one" else nl, " of 'like'", kind = "shape")
    dims <- 3:6
  }
  for (k in dims) {
    .checkUniqueNames(dimnames(x)[[k]], k, "x")
    .checkUniqueNames(dimnames(like)[[k]], k, "like")
  }
  .alignDims(x, like, dims, "x", "like", subset = FALSE)
}

#' Quant array round trip
#'
#' Reads a quant array into the native library, doubles the values of its
#' first year (first unit, season and area, first iteration, every age) and
#' returns the result as a new "MarQuant". It exercises both directions of
#' the native conversion.
#'
#' What a round trip keeps: the shape, the ages and years, every other
#' value (NA, NaN and infinities included) and every iteration. The native
#' writer numbers units, seasons and areas and names a single age 1; this
#' function puts the names of `object` and its "units" back, so the result
#' equals `object` apart from the doubled values. What it resets: integer
#' and logical values come back as doubles, and the result is a plain
#' "MarQuant" even when `object` is of a subclass.
#'
#' `object` must be a valid "MarQuant" (see [MarQuant-class]): ages and
#' years that are whole numbers must be consecutive and ascending, since
#' the native library counts them up from the first name. An object of a
#' class that extends "MarQuant" is accepted and read as its "MarQuant"
#' part; calling the entry point through `.Call` directly keeps the native
#' class test, which takes such an object for something else.
#'
#' @param object a "MarQuant", or an object of a class that contains it.
#' @return A new "MarQuant" with the dimensions, names and units of
#'   `object`.
#' @examples
#' q <- MarQuant(matrix(1, 3, 2), dimnames = list(age = 1:3, year = 2000:2001),
#'               units = "kg")
#' TestMarQuant(q)
#' @export
TestMarQuant <- function(object) {
  object <- .checkQuant(object, "object")
  restoreMeta(.Call(C_TestMarQuant, object), object)
}

#' Catch weight by metier
#'
#' Computes `first * second / third` element by element, matching the
#' elements by age, year, unit, season and area rather than by position, for
#' every iteration. An operand with one iteration serves every iteration of
#' the others, as in arithmetic: the result has the most iterations of the
#' three, and their names. Operands with different numbers of iterations,
#' other than one, are refused, and so are iterations under other names.
#' Elements of `first` whose age or year is missing from `second` or
#' `third` are NA.
#'
#' Ages and years are matched by their values. Units, seasons and areas are
#' matched by name: `second` and `third` are reordered to the names of
#' `first` (and may have more), and an error says which names cannot be
#' matched. The result has the dimension names and "units" of `first`.
#' All three must be valid (see [MarQuant-class]); objects of classes that
#' extend "MarQuant" are read as their "MarQuant" part.
#'
#' @param first,second,third "MarQuant" objects, or objects of classes that
#'   contain it; the result is shaped like `first`.
#' @return A new "MarQuant".
#' @examples
#' dn <- list(age = 1:2, year = 2000)
#' catchesWtByMetier(MarQuant(matrix(c(2, 3)), dn),
#'                   MarQuant(matrix(c(10, 10)), dn),
#'                   MarQuant(matrix(c(4, 5)), dn))
#' # Units are matched by name, not by position.
#' by_sex <- function(v, sex) MarQuant(array(v, c(1, 1, 2)),
#'                                     dimnames = list(unit = sex))
#' catchesWtByMetier(by_sex(c(1, 2), c("F", "M")),
#'                   by_sex(c(20, 10), c("M", "F")),
#'                   by_sex(1, c("F", "M")))
#' @export
catchesWtByMetier <- function(first, second, third) {
  first <- .checkQuant(first, "first")
  second <- .alignQuant(.checkQuant(second, "second"), first, "second")
  third <- .alignQuant(.checkQuant(third, "third"), first, "third")
  first <- .metierIterations(first, second, third)
  restoreMeta(.Call(C_catchesWtByMetier, first, second, third), first)
}

# The iterations of catchesWtByMetier()'s operands, as arithmetic takes
# them: each holds one, which serves every iteration, or as many as the
# others, under the same names. The native computation runs over the
# iterations of `first`, so a `first` with one iteration is repeated to the
# partners' count; the result then has them all.
.metierIterations <- function(first, second, third) {
  args <- list(first = first, second = second, third = third)
  counts <- vapply(args, function(q) .iterationsOf(dim(q)), integer(1))
  n <- max(counts)
  if (any(counts != 1L & counts != n))
    .marStop("'first', 'second' and 'third' hold ", counts[[1L]], ", ",
             counts[[2L]], " and ", counts[[3L]], " iterations: each needs one ",
             "iteration, which serves every iteration of the others, or all ",
             n, kind = "shape")
  if (n == 1L) return(first)
  many <- names(counts)[counts == n]
  labels <- lapply(args[many], function(q) dimnames(q)[[6L]])
  for (k in seq_along(labels)[-1L])
    if (!identical(labels[[k]], labels[[1L]]))
      .marStop("the iteration names of '", many[[1L]], "' (",
               .describeNames(labels[[1L]]), ") and '", many[[k]], "' (",
               .describeNames(labels[[k]]), ") differ: give them the same ",
               "iterations in the same order", kind = "names")
  if (counts[["first"]] == n) return(first)
  d <- dim(first)[1:5]
  dn <- c(dimnames(first)[1:5], list(iter = labels[[1L]]))
  .quantResult(asS4(array(rep(as.vector(first@.Data), n), c(d, n), dn)),
               first@units)
}
