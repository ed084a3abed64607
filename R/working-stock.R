# The working form of a composite (a stock, a population or an index): its
# quant arrays live as the bindings of a private environment, one reference
# each, so that a write of a year changes that year where the values lie
# instead of copying the array as every partial assignment to an S4 slot
# does.
#
# R code here never binds one of those arrays to a variable or hands it to
# a function: R counts the references a closure or a method dispatch takes
# and does not give them back, so the next write would copy the array.
# Values go in and out through the native entries (workingTake,
# workingPut, workingWiden), which read the binding and write in place
# while it is the array's one reference, and copy it once when it is not
# (an array the stock it was made from still holds, or one that as() put
# into a stock). The arrays' attributes (dim, dimnames, units) are read
# with attr(), which takes no reference.
#
# The environment also counts, per slot, the writable views
# (mar::WorkingQuant) that native code holds open: ".views", an integer
# vector that the views' constructors and destructors change in place.
# While a view of a slot is open, R code that the native step calls must
# not share that array (as(), releaseStock()) nor rebind it (writeYears()),
# or the view would write into an array the working stock no longer holds.

# The working class of each composite class. Every index class has one
# working form: an observation model keeps its index beside the working
# stock, and converts back to the index's own class.
.workingClasses <- c(MarStock = "MarWorkingStock", MarBiol = "MarWorkingBiol",
                     MarIndex = "MarWorkingIndex",
                     MarIndexCom = "MarWorkingIndex",
                     MarIndexSurvey = "MarWorkingIndex",
                     MarIndexAcoustic = "MarWorkingIndex")
.workingClassNames <- unique(unname(.workingClasses))

#' Working stocks and indices: composites updated in place
#'
#' A simulation loop writes one year at a time. A "MarStock" is an R value:
#' every partial write of one of its slots (`stk@stock.n[, "2021"] <- v`)
#' copies the whole slot, years that are not written included. A working
#' stock, made by `workingStock(stk)`, holds the same arrays so that a year
#' written costs the values written, whatever the number of years; native
#' steps write into it through `mar::WorkingQuant` (see the README,
#' "Simulation loops"). An index has a working form too, for an observation
#' model that writes a survey's year into its index: `workingStock(idx)`.
#'
#' A working stock has reference semantics: a copy of it (`ws2 <- ws`) is
#' the same working stock, and a write through either is seen by both. The
#' values it was made from are never changed: an array that the stock it
#' came from holds, or that [as()] handed to a new stock, is copied once
#' before the working stock first writes it, and never again. Reads give
#' new "MarQuant" objects.
#'
#' * `workingStock(x)` makes the working form of a "MarStock" (a
#'   "MarWorkingStock"), of a "MarBiol" (a "MarWorkingBiol") or of an
#'   index, "MarIndex", "MarIndexCom", "MarIndexSurvey" or
#'   "MarIndexAcoustic" (a "MarWorkingIndex"). It copies nothing. Each
#'   function below takes all three. It checks `x` as [validObject()] does;
#'   `check = FALSE` skips that for an object that the package's
#'   constructors made and checked and that has not changed since, so that a
#'   run that starts from such values checks them once. The reads, writes
#'   and native views check the shapes they use either way.
#' * `readYears(ws, slot, years, iters, ages)` gives those years (and
#'   iterations and ages, all by default) of the slot, a "MarQuant" with
#'   the slot's names and units. Ages are consecutive, given as numbers or
#'   names (`ages = 2:8` of a stock of ages 1 to 20). A slot of one
#'   iteration serves every iteration: its one iteration is given for any
#'   `iters`.
#' * `writeYears(ws, slot, years, value, iters)` writes `value` into those
#'   years (and iterations) in place and returns `ws`, invisibly. `value` is
#'   a "MarQuant" placed by its names, or numbers: one, one iteration's
#'   worth (serving every iteration) or every value of the selection, in
#'   R's order; any other length is refused. A "MarQuant" value has the
#'   slot's ages, units, seasons and areas, as many years as are written
#'   (named as it likes, as along a dimension that `[<-` selects; leave
#'   `years` out to write the years the value names) and the iterations
#'   written, or one iteration that serves them all; its units are those of
#'   the slot unless either is unknown ("NA").
#' * A write that reaches more iterations than a slot of one holds widens
#'   the slot once, its one iteration copied into every iteration first,
#'   and then writes the iterations it names only. The widened slot takes
#'   the working stock's iterations (those of its slots with more than one)
#'   and their names. A "MarQuant" of k iterations widens by its own
#'   iterations; numbers widen only when `iters` names the iterations
#'   written: `iters = 3` in a working stock of 5 iterations widens the
#'   slot to 5 and writes the third, and in a working stock of one
#'   iteration `iters = 1:k` (or k names) gives it k iterations. A refused
#'   write changes nothing. Years or ages outside the slot, other names and
#'   other counts of iterations are refused with a message that names them.
#' * `as(ws, "MarStock")` (or the class of the composite it was made from)
#'   gives the composite, sharing the arrays: the working stock copies an
#'   array once if it writes it afterwards, so the conversion costs at most
#'   one copy of the values and none if the working stock is not written
#'   again.
#' * `releaseStock(ws)` gives the composite without any copy and empties the
#'   working stock: any later use is an error.
#'
#' Iterations are given as positions (whole numbers) or names; a stock
#' whose arrays have five dimensions, as the file readers give them, has
#' one iteration, named "1".
#'
#' While a native step holds a writable view of a slot (`mar::WorkingQuant`),
#' R code that it calls may read the working stock, but `writeYears()` of
#' that slot, `as()` and `releaseStock()` are refused until the step
#' returns: each would leave the view writing an array that the working
#' stock no longer holds alone.
#'
#' [ssb()], [tsb()], [fbar()] and [recruitment()] take working stocks too,
#' and compute the years asked for only.
#'
#' @param x a "MarStock", a "MarBiol" or an index.
#' @param check whether to check `x` as [validObject()] does.
#' @param ws a working stock or index.
#' @param slot the name of a quant slot ("stock.n", "harvest", "index", ...).
#' @param years the years, as numbers or names; for `writeYears()` they
#'   may be left out (or NULL) to take the value's years.
#' @param iters the iterations, as positions or names; NULL for all.
#' @param ages the ages, consecutive, as numbers or names; NULL for all.
#' @param value a "MarQuant" or numbers.
#' @return `workingStock()` a "MarWorkingStock", "MarWorkingBiol" or
#'   "MarWorkingIndex"; `readYears()` a "MarQuant"; `writeYears()` `ws`,
#'   invisibly; `releaseStock()` and `as()` an object of the class the
#'   working stock was made from.
#' @seealso [window()][window.MarStock], [expandIters()] and [fbarAges()]
#'   to set a stock up for a simulation.
#' @examples
#' dn <- list(age = 1:3, year = 2001:2005)
#' shape <- MarQuant(matrix(0, 3, 5), dimnames = dn)
#' stk <- MarStock(shape, name = "plaice",
#'   stock.n = MarQuant(matrix(c(100, 60, 30), 3, 5), dimnames = dn))
#' ws <- workingStock(stk)
#' for (y in 2002:2005) {
#'   n <- readYears(ws, "stock.n", y - 1)
#'   survivors <- n[-3, ] * 0.8
#'   writeYears(ws, "stock.n", y,
#'              c(100, as.vector(survivors[1:2, ]) + c(0, as.vector(n[3, ]))))
#' }
#' readYears(ws, "stock.n", 2005)
#' stock.n(stk)[, "2005"]               # the stock it came from is unchanged
#' # Iterations: a write of 4 iterations widens a slot of one.
#' writeYears(ws, "harvest", 2001:2005, MarQuant(array(0.2, c(3, 5, 1, 1, 1, 4)),
#'            dimnames = c(dn, list(unit = "unique", season = "all",
#'                                  area = "unique", iter = 1:4))))
#' readYears(ws, "harvest", 2005, iters = 2:3)
#' # Numbers widen a slot only when iters names the iterations.
#' writeYears(ws, "mat", 2005, c(0, 0.5, 1), iters = 4)
#' readYears(ws, "mat", 2005)
#' # A survey of ages 2 and 3, observed each year from the stock.
#' survey <- workingStock(MarIndexSurvey(shape[2:3, ], name = "survey"))
#' for (y in 2002:2005) {
#'   n <- readYears(ws, "stock.n", y, ages = 2:3, iters = 1)
#'   writeYears(survey, "index", y, 0.001 * n)
#' }
#' index(as(survey, "MarIndexSurvey"))
#' out <- as(ws, "MarStock")
#' out2 <- releaseStock(ws)
#' try(readYears(ws, "stock.n", 2005))
#' @name working-stock
#' @aliases workingStock readYears writeYears releaseStock MarWorkingStock-class
#'   MarWorkingBiol-class MarWorkingIndex-class
#'   coerce,MarWorkingStock,MarStock-method
#'   coerce,MarWorkingBiol,MarBiol-method
#'   coerce,MarWorkingIndex,MarIndex-method
#'   coerce,MarWorkingIndex,MarIndexCom-method
#'   coerce,MarWorkingIndex,MarIndexSurvey-method
#'   coerce,MarWorkingIndex,MarIndexAcoustic-method
#'   show,MarWorkingStock-method show,MarWorkingBiol-method
#'   show,MarWorkingIndex-method
#' @exportClass MarWorkingStock MarWorkingBiol MarWorkingIndex
NULL

setClass("MarWorkingStock", slots = c(env = "environment"))
setClass("MarWorkingBiol", slots = c(env = "environment"))
setClass("MarWorkingIndex", slots = c(env = "environment"))

#' @rdname working-stock
#' @export
workingStock <- function(x, check = TRUE) {
  class <- .compositeClassOf(x)
  if (is.null(class))
    .marStop("workingStock(x): x is a \"MarStock\", a \"MarBiol\" or an index ",
             "(\"MarIndex\", \"MarIndexCom\", \"MarIndexSurvey\" or ",
             "\"MarIndexAcoustic\"), not ", .shownClass(x), kind = "input")
  if (!isFALSE(check)) .validate(x)
  env <- new.env(parent = emptyenv())
  slots <- .quantSlots[[class]]
  # Shared with x until the first write of each.
  for (s in slots) assign(s, attr(x, s), envir = env)
  # Every other slot, those of a class that extends the stock's included,
  # so that the conversion back gives an object of x's own class.
  meta <- setdiff(slotNames(x), slots)
  assign(".meta", stats::setNames(lapply(meta, function(s) slot(x, s)), meta),
         envir = env)
  assign(".class", class, envir = env)
  assign(".objectClass", class(x), envir = env)
  # A fresh vector, which native code changes in place.
  assign(".views", stats::setNames(integer(length(slots)), slots), envir = env)
  new(.workingClasses[[class]], env = env)
}

# The composite class among those with a working form that x is of (or
# extends), or NULL.
.compositeClassOf <- function(x) {
  if (!isS4(x)) return(NULL)
  own <- class(x)[[1L]]
  if (own %in% names(.workingClasses)) return(own)
  for (cl in names(.workingClasses)) if (is(x, cl)) return(cl)
  NULL
}

.isWorking <- function(x) {
  isS4(x) && (class(x)[[1L]] %in% .workingClassNames ||
                any(vapply(.workingClassNames, function(cl) is(x, cl), NA)))
}

# Refuses, while native code holds a writable view of one of `slots`, what
# would share or rebind its array.
.refuseOpenViews <- function(env, slots, call) {
  views <- env[[".views"]]
  open <- slots[views[slots] > 0L]
  if (length(open))
    .marStop(call, "a native step holds a writable view (mar::WorkingQuant) of ",
             paste0("\"", open, "\"", collapse = ", "), ": R code it calls may ",
             "read the working stock, but not write ",
             if (length(open) == 1L) "that slot" else "those slots",
             ", convert or release it, until the step returns", kind = "input")
}

.shownClass <- function(x) {
  if (isS4(x) || !is.null(attr(x, "class"))) paste0("\"", class(x)[1L], "\"")
  else paste0("an object of type \"", typeof(x), "\"")
}

# The environment of a working stock that has not been released.
.workingEnv <- function(ws, call = "") {
  if (!.isWorking(ws))
    .marStop(call, "a working stock (made by workingStock()) is needed, not ",
             .shownClass(ws), kind = "input")
  env <- ws@env
  if (exists(".released", envir = env, inherits = FALSE))
    .marStop(call, "the working stock was released by releaseStock() and ",
             "holds no arrays: make a new one with workingStock()",
             kind = "input")
  env
}

.workingSlots <- function(env) .quantSlots[[get(".class", envir = env)]]

.checkWorkingSlot <- function(env, slot, call) {
  if (!is.character(slot) || length(slot) != 1L || is.na(slot) ||
      !slot %in% .workingSlots(env))
    .marStop(call, "slot is one of ",
             paste0("\"", .workingSlots(env), "\"", collapse = ", "),
             if (is.character(slot) && length(slot) == 1L)
               paste0(", not \"", slot, "\""), kind = "input")
}

# The composite a working stock holds, its arrays shared with it.
.workingComposite <- function(env) {
  object <- new(get(".objectClass", envir = env))
  for (s in .workingSlots(env)) attr(object, s) <- env[[s]]
  meta <- get(".meta", envir = env)
  for (s in names(meta)) attr(object, s) <- meta[[s]]
  object
}

.asComposite <- function(class) {
  force(class)
  function(from) {
    call <- paste0("as(ws, \"", class, "\"): ")
    env <- .workingEnv(from, call)
    if (get(".class", envir = env) != class)
      .marStop("as(ws, \"", class, "\"): the working stock holds a \"",
               get(".class", envir = env), "\"", kind = "input")
    .refuseOpenViews(env, .workingSlots(env), call)
    .workingComposite(env)
  }
}
setAs("MarWorkingStock", "MarStock", .asComposite("MarStock"))
setAs("MarWorkingBiol", "MarBiol", .asComposite("MarBiol"))
for (.class in .indexClasses)
  setAs("MarWorkingIndex", .class, .asComposite(.class))
rm(.class)

#' @rdname working-stock
#' @export
releaseStock <- function(ws) {
  call <- "releaseStock(): "
  env <- .workingEnv(ws, call)
  .refuseOpenViews(env, .workingSlots(env), call)
  object <- .workingComposite(env)
  rm(list = c(.workingSlots(env), ".meta", ".views"), envir = env)
  assign(".released", TRUE, envir = env)
  object
}

setMethod("show", "MarWorkingStock", function(object) .showWorking(object))
setMethod("show", "MarWorkingBiol", function(object) .showWorking(object))
setMethod("show", "MarWorkingIndex", function(object) .showWorking(object))

# What show() calls each working class, and the slot whose ages and years
# it gives.
.workingShown <- list(MarWorkingStock = c("stock", "stock.n"),
                      MarWorkingBiol = c("population", "n"),
                      MarWorkingIndex = c("index", "index"))

.showWorking <- function(object) {
  env <- object@env
  shown <- .workingShown[[class(object)[[1L]]]]
  cat("A working ", shown[[1L]], sep = "")
  if (exists(".released", envir = env, inherits = FALSE)) {
    cat(", released\n")
    return(invisible(object))
  }
  name <- get(".meta", envir = env)$name
  if (length(name) && nzchar(name)) cat(" \"", name, "\"", sep = "")
  dn <- attr(env[[shown[[2L]]]], "dimnames")
  cat(": ages ", .describeNames(dn[[1L]]), ", years ", .describeNames(dn[[2L]]),
      ", ", .workingIters(env), " iteration(s)\n", sep = "")
  invisible(object)
}
