# A default method for each generic of the package that has none: a call
# with an object that no method takes (ssb(NULL), stock.n(42)) is refused
# as a "martideInputError" naming the class given and the classes the
# generic takes, where S4 dispatch would raise an error of its own.
# Generics made from an existing function (units()) keep that function as
# their default.

# The classes with a method of generic `name`, as a message lists them.
.genericClasses <- function(name) {
  signatures <- names(methods::findMethods(name, where = asNamespace("MarTide")))
  classes <- setdiff(unique(sub("#.*$", "", signatures)), c("ANY", "missing"))
  paste0("\"", sort(classes), "\"", collapse = ", ")
}

.refuseDispatch <- function(name, object) {
  # A setter is named as it is called.
  shown <- if (endsWith(name, "<-"))
    paste0(sub("<-$", "", name), "(object) <- value") else paste0(name, "()")
  what <- if (missing(object)) "no object was given" else {
    given <- .shownClass(object)
    if (startsWith(given, "\"")) given <- paste("an object of class", given)
    paste("there is no method for", given)
  }
  .marStop(shown, ": ", what, "; ", shown, " takes ", .genericClasses(name),
           kind = "input")
}

# The generics of the package whose default refuses, for the help page.
.defaultGenerics <- function(where = asNamespace("MarTide")) {
  Filter(function(name) {
    method <- methods::selectMethod(name, "ANY", optional = TRUE,
                                    useInherited = FALSE)
    !is.null(method) && identical(environment(method), where) &&
      identical(body(method)[[3L]][[1L]], as.name(".refuseDispatch"))
  }, as.character(methods::getGenerics(where = where)))
}

.defaultMethodsRd <- function() {
  paste("@aliases", paste0(sort(.defaultGenerics()), ",ANY-method",
                           collapse = " "))
}

.defineDefaultMethods <- function(where) {
  for (name in methods::getGenerics(where = where)) {
    generic <- methods::getGeneric(name, where = where)
    if (!identical(generic@package, "MarTide") ||
        !is.null(methods::selectMethod(name, "ANY", optional = TRUE,
                                       useInherited = FALSE)))
      next
    # The generic's own arguments; the first is the one dispatched on.
    method <- function() NULL
    formals(method) <- formals(generic)
    body(method) <- substitute(
      if (missing(FIRST)) .refuseDispatch(NAME) else .refuseDispatch(NAME, FIRST),
      list(NAME = name, FIRST = as.name(names(formals(generic))[1L])))
    environment(method) <- where
    methods::setMethod(name, "ANY", method, where = where)
  }
}
.defineDefaultMethods(topenv())

#' Objects that a generic has no method for
#'
#' Every S4 generic of MarTide (the accessors and their setters, [ssb()],
#' [tsb()], [fbar()], [recruitment()], [catches()], ...) has a default
#' method that refuses an object of any class it has no method for, such
#' as `ssb(NULL)` or `stock.n(42)`, with a "martideInputError" (see
#' [martideError]) naming the class given and the classes it takes.
#'
#' @name MarTide-generics
#' @eval .defaultMethodsRd()
#' @keywords internal
NULL
