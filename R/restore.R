# What native code gives back lacks the R metadata of what went in: the
# native classes hold numbers and bounds, and a native Return() writes
# numbered dimension names, no units, five dimensions for one iteration and
# unnamed ranges. restoreMeta() puts the input's back where the result
# still has the input's shape.

#' Put an input's names, units and layout back on a native result
#'
#' Native code reads R objects into classes that hold numbers and bounds,
#' not R's metadata, so what its `Return()` writes back has lost some of
#' the input's meaning: every "units" is "NA", dimension names are numbered
#' (a single age "all" comes back as 1, units by sex "F", "M" as 1, 2), an
#' array of one iteration has five dimensions even when the input kept a
#' sixth, and a composite's "range" comes back as five unnamed numbers,
#' without its "name" and "desc". `restoreMeta(result, input)` repairs that:
#' it puts the metadata of `input` back on each part of `result` that has
#' the same shape as the part of `input` it came from.
#'
#' A quant array of the result has the same shape as the input's when
#' * its ages, years, units, seasons and areas have the input's extents;
#' * its first age and first year are those the native library reads from
#'   the input's first names (numbers as numbers, a name with a letter,
#'   such as "all", as 1): a result whose years were shifted keeps its own;
#' * it has the input's iterations, or the input has one and the result any
#'   number: a result widened from one iteration to many, as a forecast
#'   writes them.
#'
#' Such a result gets the input's dimension names and "units", and the
#' input's dimensions: five or six, as the input has them. A widened result
#' keeps its own iterations, numbered 1 to n in a sixth dimension "iter";
#' everything else comes from the input. A result of another shape is left
#' as it is.
#'
#' For the composite classes ("MarStock", "MarBiol", "MarSR", "MarCatch",
#' "MarFleet" and the index classes) each quant slot is restored as above.
#' The "range" gets the input's, with its names and the elements after the
#' first five that the native writers drop, when its values are the first
#' values of the input's range, or when it holds only NA (a range the
#' native writer did not write, such as a fleet's catches') and every quant
#' slot had the input's shape. Any other range is the result's own (a
#' forecast that extends the years writes its own last year), named by
#' position when it has no names ("min", "max", "plusgroup", "minyear",
#' "maxyear", ...); when its ages ("min", "max") are the input's, the
#' "plusgroup", "fbar.min" and "fbar.max" that it lacks or holds as NA are
#' the input's. An empty "name" or "desc" takes the input's.
#' A fleet's catches are restored one by one against the input's, when
#' there are as many, and an unnamed list of them takes the input's names.
#' A list (such as [TestMarQuant2()] gives) is restored element by element
#' when it has as many elements as the input, and takes the input's names
#' when it has none; an element NULL (an array the native code did not
#' fill) stays NULL.
#'
#' The values are never changed, nor is anything the native code wrote that
#' differs from the input (its own shapes, ranges, names and descriptions).
#'
#' @param result what native code returned: a "MarQuant", a composite
#'   object, or a list of them.
#' @param input the object the native code read, of the same class (or a
#'   class that contains it).
#' @return `result` with the metadata of `input` where their shapes agree.
#' @seealso [TestMarQuant()] and the other round trips, which return
#'   `restoreMeta(<native result>, object)`.
#' @examples
#' n <- MarQuant(array(1:12, c(2, 3, 2)), units = "1000",
#'               dimnames = list(age = 0:1, year = 2021:2023, unit = c("F", "M")))
#' native <- .Call(MarTide:::C_TestMarQuant, n)   # what native code gives back
#' dimnames(native)$unit                          # "1" "2"
#' units(native)                                  # "NA"
#' back <- restoreMeta(native, n)
#' dimnames(back)$unit                            # "F" "M"
#' units(back)                                    # "1000"
#' @export
restoreMeta <- function(result, input) {
  if (is.null(result)) return(result)
  if (is(input, "MarQuant")) {
    if (!is(result, "MarQuant")) .restoreMismatch(result, "MarQuant")
    restored <- .restoreQuantMeta(result, input)
    return(if (is.null(restored)) result else restored)
  }
  base <- .compositeClass(input)
  if (!is.null(base)) {
    if (!is(result, base)) .restoreMismatch(result, base)
    return(.restoreCompositeMeta(result, input, base))
  }
  if (is.list(input)) return(.restoreListMeta(result, input))
  .marStop("restoreMeta() restores quant arrays, composite objects and lists of ",
       "them; 'input' is a \"", class(input)[1L], "\"", kind = "input")
}

.restoreMismatch <- function(result, class) {
  .marStop("'result' is a \"", class(result)[1L], "\" where 'input' is a \"",
       class, "\": give restoreMeta() the object the native code read ",
       "together with what it returned for it", kind = "input")
}

# The composite class of the package that x is, or extends; NULL for none.
.compositeClass <- function(x) {
  class <- class(x)[1L]
  if (!is.null(.quantSlots[[class]])) return(class)
  if (!isS4(x)) return(NULL)
  for (base in names(.quantSlots)) if (is(x, base)) return(base)
  NULL
}

# The offset the native library takes from the first of a dimension's
# names: 1 for a label (a name with a letter; NA reads "NA"), else its
# leading whole number, 0 without one; 0 without names.
.nameOffset <- function(names) {
  if (length(names) == 0L) return(0)
  first <- .nameNumbers(names[[1L]])
  if (is.na(first)) 1 else first
}

.sameFirstIndex <- function(a, b) {
  identical(a[1L], b[1L]) || .nameOffset(a) == .nameOffset(b)
}

# result with input's dimension names, units and layout, or NULL when their
# shapes differ.
.restoreQuantMeta <- function(result, input) {
  dr <- dim(result)
  di <- dim(input)
  if (length(dr) < 5L || length(di) < 5L) return(NULL)
  if (!identical(as.integer(dr[1:5]), as.integer(di[1:5]))) return(NULL)
  iters <- if (length(dr) >= 6L) dr[6L] else 1L
  input_iters <- if (length(di) >= 6L) di[6L] else 1L
  if (iters != input_iters && input_iters != 1L) return(NULL)
  dnr <- dimnames(result)
  dni <- dimnames(input)
  if (!.sameFirstIndex(dnr[[1L]], dni[[1L]]) || !.sameFirstIndex(dnr[[2L]], dni[[2L]]))
    return(NULL)
  if (iters == input_iters) {
    dims <- di
    names <- dni
  } else {
    dims <- c(di[1:5], iters)
    names <- c(dni[1:5], list(iter = as.character(seq_len(iters))))
  }
  # dim<- drops the dimension names: they go on afterwards.
  if (!identical(dr, dims)) attr(result, "dim") <- dims
  if (!identical(dimnames(result), names)) attr(result, "dimnames") <- names
  if (!identical(attr(result, "units"), input@units))
    attr(result, "units") <- input@units
  result
}

.restoreCompositeMeta <- function(result, input, base) {
  every_slot <- TRUE
  for (s in .quantSlots[[base]]) {
    restored <- .restoreQuantMeta(slot(result, s), slot(input, s))
    if (is.null(restored)) every_slot <- FALSE
    else slot(result, s, check = FALSE) <- restored
  }
  if (!is.null(.rangeNames[[base]]))
    result@range <- .restoreRange(result@range, input@range, base, every_slot)
  for (s in c("name", "desc"))
    if (length(slot(result, s)) == 0L) slot(result, s) <- slot(input, s)
  if (base == "MarFleet" && length(result@catches) == length(input@catches)) {
    catches <- result@catches
    for (k in seq_along(catches))
      catches[k] <- list(restoreMeta(catches[[k]], input@catches[[k]]))
    if (is.null(names(catches))) names(catches) <- names(input@catches)
    result@catches <- catches
  }
  result
}

# The range of a result: the input's when the result's is the input's
# first elements, or holds only NA where every slot kept its shape. Any
# other is the result's own, named by position when unnamed; when it states
# the input's ages, the plus group and fbar ages that it lacks (or holds as
# NA) are the input's, which no native writer writes.
.restoreRange <- function(got, had, base, every_slot) {
  n <- length(got)
  first <- n <= length(had) &&
    identical(as.double(unname(got)), as.double(unname(had[seq_len(n)])))
  unwritten <- every_slot && n > 0L && all(is.na(got))
  if (first || unwritten) return(had)
  labels <- .rangeNames[[base]]
  if (is.null(names(got)) && n <= length(labels)) names(got) <- labels[seq_len(n)]
  ages <- c("min", "max")
  if (!identical(.rangeValues(got, ages, base), .rangeValues(had, ages, base)))
    return(got)
  for (what in intersect(c("plusgroup", "fbar.min", "fbar.max"), labels)) {
    theirs <- .rangeValues(had, what, base)
    at <- .rangeAt(got, what, base)
    if (is.na(at)) got <- c(got, stats::setNames(theirs, what))
    else if (is.na(got[[at]])) got[[at]] <- theirs
  }
  got
}

.restoreListMeta <- function(result, input) {
  if (!is.list(result) || length(result) != length(input)) return(result)
  for (k in seq_along(result))
    if (!is.null(result[[k]])) result[[k]] <- restoreMeta(result[[k]], input[[k]])
  if (is.null(names(result)) && !is.null(names(input))) names(result) <- names(input)
  result
}
