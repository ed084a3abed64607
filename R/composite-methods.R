# Accessors, units and summaries of the composite classes, generated from
# the table of quant slots that the classes are defined from: a slot added
# to the table gets its accessor, its line in show() and its units.

.compositeClasses <- function() names(.quantSlots)

# The class of the tables that `object` is or extends: a subclass defined
# elsewhere has the slots of the class it extends.
.tableClass <- function(object) {
  class <- class(object)[1L]
  if (!is.null(.quantSlots[[class]])) return(class)
  for (table in names(.quantSlots)) if (is(object, table)) return(table)
  .marStop("no composite class of MarTide is extended by \"", class, "\"",
           kind = "input")
}

# Composite classes that have a quant slot of this name.
.classesWithSlot <- function(slot) {
  names(Filter(function(slots) slot %in% slots, .quantSlots))
}

.accessorNames <- function() sort(unique(unlist(.quantSlots, use.names = FALSE)))

# The value a setter stores in a quant slot: a valid "MarQuant", or
# numbers shaped like the slot's current array, which keep its names and
# units.
.quantSlotValue <- function(object, slot, value) {
  if (isS4(value) && inherits(value, "MarQuant"))
    return(.checkQuant(value, "value"))
  what <- paste0(slot, "(object) <- value")
  current <- slot(object, slot)
  fits <- is.numeric(value) || (is.logical(value) && all(is.na(value)))
  # A matrix of ages by years fits a slot of one unit, season and area.
  dv <- dim(value)
  dc <- dim(current)
  shaped <- if (is.null(dv)) length(value) %in% c(1L, length(current))
            else length(dv) <= length(dc) &&
              identical(as.integer(c(dv, rep(1L, length(dc) - length(dv)))), dc)
  if (!fits || !shaped)
    .marStop(what, ": value must be a \"MarQuant\", or numbers shaped like the ",
             "current slot (", .describeShape(current), ")", kind = "shape")
  .withValues(current, as.double(value))
}

# Stores a value in a quant slot, checked as validity requires: a valid
# "MarQuant" (numbers are shaped into one) that covers the range. A value
# with the current slot's ages and years, which were valid and covered the
# range, needs no more than the rules of its shape; the other slots were
# valid and are not checked again. A subclass defined elsewhere may have
# rules of its own, which validObject() runs.
.setQuantSlot <- function(object, slot, value) {
  current <- attr(object, slot)
  if (isS4(value) && identical(class(value)[1L], "MarQuant") &&
      identical(attr(value, "dimnames")[1:2], attr(current, "dimnames")[1:2])) {
    problem <- .quantShapeProblem(value)
    if (!is.null(problem))
      .marStop("'value' is not a valid \"MarQuant\": ", problem, kind = "input")
  } else {
    value <- .quantSlotValue(object, slot, value)
    class <- .tableClass(object)
    if (!is.null(.rangeNames[[class]])) {
      problem <- .coverageProblem(class, slot, value, object@range)
      if (!is.null(problem))
        .marStop(slot, "(object) <- value: ", problem, kind = "shape")
    }
  }
  .checkSlotIterations(object, slot, value)
  # A slot is an attribute; the value's class was checked.
  attr(object, slot) <- value
  if (is.null(.quantSlots[[class(object)[1L]]])) .validate(object)
  object
}

# A setter's value holds one iteration, which serves every iteration, or
# as many as the object's other slots. The object is valid: a value with
# the current slot's count goes with the others.
.checkSlotIterations <- function(object, slot, value) {
  k <- .quantIters(value)
  if (k == 1L || k == .quantIters(attr(object, slot))) return(invisible())
  others <- .slotIterations(.tableClass(object), object)
  others <- others[names(others) != slot & others != 1L]
  if (!length(others) || all(others == k)) return(invisible())
  n <- max(others)
  .marStop(slot, "(object) <- value: value holds ", k, " iterations where the ",
           "other slots hold ", .partsByCount(others), ": give it one ",
           "iteration, which serves every iteration, or ", n, kind = "shape")
}

# Defines the generic and the methods of one getter and one setter.
.defineAccessor <- function(slot, classes, where) {
  setter <- paste0(slot, "<-")
  if (exists(slot, where, inherits = TRUE) && !isGeneric(slot, where))
    setGeneric(slot, where = where)
  else if (!isGeneric(slot, where))
    setGeneric(slot, eval(substitute(
      function(object, ...) standardGeneric(NAME), list(NAME = slot))),
      where = where)
  setGeneric(setter, eval(substitute(
    function(object, ..., value) standardGeneric(NAME), list(NAME = setter))),
    where = where)
  get_slot <- eval(substitute(function(object, ...) slot(object, NAME),
                              list(NAME = slot)))
  set_slot <- eval(substitute(function(object, ..., value) {
    .setQuantSlot(object, NAME, value)
  }, list(NAME = slot)))
  environment(get_slot) <- environment(set_slot) <- where
  for (class in classes) {
    setMethod(slot, class, get_slot, where = where)
    setMethod(setter, class, set_slot, where = where)
  }
}

# Roxygen text of the accessor page: usage, aliases and the slot table.
.accessorRd <- function() {
  slots <- .accessorNames()
  usage <- c(paste0(slots, "(object, ...)"),
             paste0(slots, "(object, ...) <- value"))
  usage <- usage[order(rep(seq_along(slots), 2L))]
  usage <- c(usage, "catches(object, ...)", "catches(object, ...) <- value")
  methods <- unlist(lapply(slots, function(s) {
    classes <- .classesWithSlot(s)
    c(paste0(s, ",", classes, "-method"), paste0(s, "<-,", classes, "-method"))
  }))
  table <- vapply(slots, function(s) {
    paste0("\\code{", s, "}: ", paste(.classesWithSlot(s), collapse = ", "))
  }, character(1))
  c(paste0("@usage\n", paste(usage, collapse = "\n")),
    paste("@aliases", paste(c(slots, paste0(slots, "<-"), "catches",
                                "catches<-", methods,
                                "catches,MarFleet-method",
                                "catches<-,MarFleet-method",
                                "n,missing-method"),
                              collapse = " ")),
    paste0("@section Accessors and their classes:\n\\itemize{\n",
           paste0("\\item ", table, collapse = "\n"), "\n}"))
}

#' Get and set the slots of stocks, populations, catches, fleets, indices
#' and fits
#'
#' Each quant slot of a composite class has a getter and a setter of the
#' slot's name: `stock.n(stk)` gives the "stock.n" slot of a stock and
#' `stock.n(stk) <- x` replaces it. A slot name that several classes share
#' (as "catch.n") has one function for all of them. `catches(fleet)` gives
#' the list of catches of a fleet.
#'
#' `n()` without an argument is dplyr's `n()`, the number of rows of the
#' current group inside dplyr's verbs, so that `summarise(df, rows = n())`
#' works whether dplyr or MarTide was attached last. Where dplyr is
#' attached after MarTide, its `n()` masks the accessor: call it as
#' `MarTide::n(biol)`.
#'
#' A setter takes a valid "MarQuant" (a subclass is stored as its
#' "MarQuant" part), or numbers shaped like the slot's current array, or
#' one number for every element; numbers keep the slot's names and units.
#' Anything else is refused with an error that says what to give: a
#' "MarQuant" that is not valid (see [MarQuant-class]), and one that lacks
#' a year of the object's range or, in a slot at age, one of its ages (the
#' slots that hold one value per year, such as a stock's "catch", are
#' listed on the constructors' pages).
#'
#' @param object a stock, population, catch, fleet, index or fit.
#' @param value the new slot value.
#' @param ... unused.
#' @return A getter gives the slot; a setter gives `object` with the slot
#'   replaced.
#' @eval .accessorRd()
#' @examples
#' shape <- MarQuant(matrix(0, 3, 4), dimnames = list(age = 1:3, year = 2001:2004))
#' stk <- MarStock(shape, name = "cod")
#' stock.n(stk) <- MarQuant(matrix(1:12, 3),
#'                          dimnames = list(age = 1:3, year = 2001:2004),
#'                          units = "1000")
#' stock.n(stk)
#' m(stk) <- 0.2
#' m(stk)[, "2001"]
#' try(stock.n(stk) <- "many")
#' @name accessors
#' @evalNamespace paste0("export(", c(.accessorNames(), paste0("\"", .accessorNames(), "<-\""), "catches", "\"catches<-\""), ")")
NULL
local({
  where <- topenv(environment())
  for (s in .accessorNames()) .defineAccessor(s, .classesWithSlot(s), where)
})

# n() without an argument is dplyr's count of rows in a group: dplyr's
# verbs evaluate summarise(df, rows = n()) where the accessor of a
# population's numbers, attached after dplyr, masks dplyr::n(). dplyr finds
# the group it is working on by itself, so its n() gives the same answer
# called from here.
setMethod("n", "missing", function(object, ...) {
  if (...length())
    .marStop("n(object) gives the numbers of a population; give the ",
             "population as its first argument", kind = "input")
  if (!requireNamespace("dplyr", quietly = TRUE))
    .marStop("n() without an argument is dplyr's n(), the rows of a group ",
             "inside dplyr's verbs, and dplyr is not installed; n(object) ",
             "gives the numbers of a population", kind = "input")
  dplyr::n()
})

setGeneric("catches", function(object, ...) standardGeneric("catches"))
setGeneric("catches<-", function(object, ..., value) standardGeneric("catches<-"))
setMethod("catches", "MarFleet", function(object, ...) object@catches)
setReplaceMethod("catches", "MarFleet", function(object, ..., value) {
  if (!is.list(value) || isS4(value))
    .marStop("catches(object) <- value: value must be a list of \"MarCatch\" ",
             "objects", kind = "input")
  object@catches <- value
  .validate(object)
  object
})

#' @name units
#' @eval paste("@aliases", paste0("units,", names(.quantSlots), "-method", collapse = " "), paste0("units<-,", names(.quantSlots), "-method", collapse = " "))
NULL
for (class in names(.quantSlots)) {
  setMethod("units", class, function(x) {
    slots <- .quantSlots[[.tableClass(x)]]
    vapply(slots, function(s) slot(x, s)@units, character(1))
  })
  setReplaceMethod("units", class, function(x, value) {
    slots <- .quantSlots[[.tableClass(x)]]
    if (is.null(names(value)) || any(!nzchar(names(value))))
      .marStop("units(x) <- value: value must be named by slot, for example ",
               "c(", slots[1L], " = \"kg\")", kind = "names")
    unknown <- setdiff(names(value), slots)
    if (length(unknown))
      .marStop("units(x) <- value: no quant slot ",
               paste0('"', unknown, '"', collapse = ", "), " in class \"",
               class(x)[1L], "\"", kind = "names")
    for (s in names(value))
      slot(x, s)@units <- .checkUnits(value[[s]], paste0("the units of ", s))
    x
  })
}
rm(class)

# The units of each index of a list (documented with units()).
setMethod("units", "MarIndices", function(x) {
  stats::setNames(lapply(x, units), names(x))
})

# One line per quant slot: name, extents, ages, years and units.
.slotLines <- function(object, values = FALSE) {
  slots <- .quantSlots[[.tableClass(object)]]
  cols <- lapply(slots, function(s) {
    q <- slot(object, s)
    d <- dim(q)
    dn <- dimnames(q)
    c(s, paste(c(d, if (length(d) == 5L) 1L), collapse = " x "),
      .describeNames(dn[[1L]]), .describeNames(dn[[2L]]), q@units,
      if (values) .valueLine(q))
  })
  table <- do.call(rbind, cols)
  header <- c("slot", "age x year x unit x season x area x iter", "ages",
              "years", "units", if (values) "values")
  table <- rbind(header, table)
  widths <- apply(table, 2L, function(col) max(nchar(col)))
  last <- ncol(table)
  apply(table, 1L, function(row) {
    cells <- vapply(seq_along(row), function(k)
      if (k == last) row[k] else formatC(row[k], width = -widths[k]),
      character(1))
    paste0("  ", paste(cells, collapse = "  "))
  })
}

.rangeLine <- function(object) {
  if (!"range" %in% slotNames(object)) return(NULL)
  r <- object@range
  labels <- .shownRangeLabels(r, .tableClass(object))
  paste0("range: ", paste(labels, format(r, trim = TRUE), collapse = ", "))
}

.compositeHeader <- function(object) {
  name <- if (length(object@name)) paste0(": ", object@name[1L]) else ""
  c(paste0("A \"", class(object)[1L], "\"", name),
    if (length(object@desc) && nzchar(object@desc[1L])) object@desc[1L],
    .rangeLine(object))
}

.extraLines <- function(object) {
  if (is(object, "MarFleet")) {
    n <- length(object@catches)
    names <- vapply(object@catches, function(c)
      if (length(c@name)) c@name[1L] else "unnamed", character(1))
    return(paste0("catches: ", n, if (n) paste0(" (", paste(names, collapse = ", "), ")")))
  }
  if (is(object, "MarSR"))
    return(paste0("model: ", paste(object@model, collapse = ", "),
                  "; params: ", paste(dim(object@params), collapse = " x ")))
  NULL
}

.compositeLines <- function(object, values) {
  c(.compositeHeader(object), .extraLines(object),
    "quant slots:", .slotLines(object, values))
}

#' @name MarTide-show
#' @eval paste("@aliases", paste0("show,", names(.quantSlots), "-method", collapse = " "), paste0("summary,", names(.quantSlots), "-method", collapse = " "), "show,MarIndices-method summary,MarIndices-method")
NULL
for (class in names(.quantSlots)) {
  setMethod("show", class, function(object) {
    cat(.compositeLines(object, values = FALSE), sep = "\n")
    invisible()
  })
  setMethod("summary", class, function(object, ...) {
    lines <- .compositeLines(object, values = TRUE)
    if (is(object, "MarFleet"))
      for (k in seq_along(object@catches))
        lines <- c(lines, "", paste0("catch ", k, ":"),
                   paste0("  ", .compositeLines(object@catches[[k]], TRUE)))
    .summaryLines(lines)
  })
}
rm(class)

.indicesLines <- function(object) {
  describe <- function(x) {
    name <- if (length(x@name)) x@name[1L] else "unnamed"
    paste0("  ", class(x)[1L], " ", name, ": ",
           .describeNames(dimnames(x@index)[[1L]]), " x ",
           .describeNames(dimnames(x@index)[[2L]]))
  }
  c(paste0("A \"MarIndices\" of ", length(object), " index objects",
           if (length(object)) ":"),
    vapply(object, describe, character(1)))
}

setMethod("show", "MarIndices", function(object) {
  cat(.indicesLines(object), sep = "\n")
  invisible()
})

setMethod("summary", "MarIndices", function(object, ...) {
  lines <- .indicesLines(object)
  for (k in seq_along(object))
    lines <- c(lines, "", paste0("index ", k, ":"),
               paste0("  ", .compositeLines(object[[k]], TRUE)))
  .summaryLines(lines)
})
