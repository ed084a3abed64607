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
  # Parts that are NULL, as `if` gives without an else, leave no trace, as
  # in stop(); .makeMessage() without a domain would paste "character(0)".
  parts <- unlist(lapply(list(...), as.character), use.names = FALSE)
  stop(errorCondition(paste(parts, collapse = ""), class = .errorClass(kind),
                      call = call))
}
