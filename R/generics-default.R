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
  given <- .shownClass(object)
  if (startsWith(given, "\"")) given <- paste("an object of class", given)
  # A setter is named as it is called.
  shown <- if (endsWith(name, "<-"))
    paste0(sub("<-$", "", name), "(object) <- value") else paste0(name, "()")
  .marStop(shown, ": there is no method for ", given, "; ", shown, " takes ",
           .genericClasses(name), kind = "input")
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
    body(method) <- substitute(.refuseDispatch(NAME, FIRST),
                               list(NAME = name,
                                    FIRST = as.name(names(formals(generic))[1L])))
    environment(method) <- where
    methods::setMethod(name, "ANY", method, where = where)
  }
}
.defineDefaultMethods(topenv())
