# Conditions the package raises. Every error of the package is of class
# "martideError", so that a caller can catch the package's errors apart from
# others; where callers need to tell kinds apart, a subclass names the kind:
#   "martideShapeError": dimensions, extents or iteration counts that do not fit;
#   "martideNamesError": dimension names that differ, repeat or are missing;
#   "martideUnitsError": units that cannot be combined;
#   "martideInputError": values or arguments of the wrong type or out of range.
# "iterApplyError", raised for a failed chunk of iterApply(), is a
# "martideError" too.

.errorKinds <- c(shape = "martideShapeError", names = "martideNamesError",
                 units = "martideUnitsError", input = "martideInputError")

# The classes of an error of the given kind (NULL for the plain class).
.errorClass <- function(kind = NULL) {
  if (is.null(kind)) return("martideError")
  cls <- .errorKinds[kind]
  if (anyNA(cls)) stop("internal: unknown error kind ", kind[is.na(cls)][1])
  c(unname(cls), "martideError")
}

# Raises the package's error: the message is pasted from `...` as stop()
# pastes it, without the call, and classed by `kind`.
.marStop <- function(..., kind = NULL, call = NULL) {
  stop(errorCondition(.makeMessage(...), class = .errorClass(kind),
                      call = call))
}

#' Errors the package raises, by class
#'
#' Every error that MarTide's R functions raise is a condition of class
#' `"martideError"`, so that a caller can handle the package's errors apart
#' from any other with [tryCatch()] or [withCallingHandlers()]. Where it
#' helps to tell kinds apart, the error has a subclass as well:
#'
#' - `"martideShapeError"`: dimensions, extents or iteration counts that do
#'   not fit together (operands of different shapes, a value that is not
#'   shaped like the selection it is written into, iteration counts that are
#'   neither one nor the common count);
#' - `"martideNamesError"`: dimension names that differ, repeat or are
#'   missing (units paired by name, results without names, unknown slots);
#' - `"martideUnitsError"`: units that cannot be combined, such as a sum of
#'   "kg" and "1000" (a mass and a count);
#' - `"martideInputError"`: values or arguments of the wrong type or out of
#'   range (a factor written into an array, a mistyped year in a data frame,
#'   a malformed file).
#'
#' [iterApply()] raises `"iterApplyError"` (also a `"martideError"`) when a
#' chunk fails, with the chunk and its iterations as fields `chunk` and
#' `iterations` and the chunk's own condition as `parent`. [ssb()] and
#' [tsb()] raise `"MarTideUnsetSlot"` (also a `"martideError"`) when a slot
#' they need holds only NA, with the slots as field `slots`. Errors of R
#' itself, and errors that a user's function raises inside [applyOver()] or
#' [iterApply()], pass unchanged.
#'
#' @name martideError
#' @aliases martideShapeError martideNamesError martideUnitsError
#'   martideInputError
#' @examples
#' kg <- MarQuant(1:2, units = "kg")
#' thousands <- MarQuant(1:2, units = "1000")
#' tryCatch(kg + thousands, martideUnitsError = function(e) conditionMessage(e))
#' tryCatch(kg + MarQuant(1:3), martideError = function(e) class(e))
NULL

# Runs `expr`, raising the validity errors that methods' new() and
# validObject() give ("invalid class "MarStock" object: ...") as the
# package's own, with their message; every other condition passes as it is.
.withValidity <- function(expr) {
  withCallingHandlers(expr, error = function(e) {
    if (!inherits(e, "martideError") &&
        startsWith(conditionMessage(e), "invalid class "))
      .marStop(conditionMessage(e), kind = "input")
  })
}

# validObject() whose refusal is a "martideInputError".
.validate <- function(object) .withValidity(methods::validObject(object))

# The function that `f` names, as match.fun() in the caller finds it: a
# function, or the name of one, looked up from `envir` (the caller's
# caller: where the user's call was made). Anything else is refused naming
# the argument.
.matchFunction <- function(f, arg, envir = parent.frame(2L)) {
  if (is.function(f)) return(f)
  if ((is.character(f) && length(f) == 1L && !is.na(f) && nzchar(f)) ||
      is.name(f)) {
    found <- get0(as.character(f), envir = envir, mode = "function")
    if (!is.null(found)) return(found)
    .marStop("'", arg, "' names no function: \"", as.character(f), "\" ",
             "is not found", kind = "input")
  }
  .marStop("'", arg, "' is a function, or the name of one, not ",
           .describeValue(f), kind = "input")
}

# A short description of a value given in the wrong place: its class, and
# its length when that is not one.
.describeValue <- function(x) {
  if (is.null(x)) return("NULL")
  what <- paste0("a \"", class(x)[1L], "\"")
  if (!isS4(x) && length(x) != 1L) what <- paste0(what, " of length ", length(x))
  what
}
