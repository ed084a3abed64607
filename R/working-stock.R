# The working form of a stock or population: its quant arrays live as the
# bindings of a private environment, one reference each, so that a write of
# a year changes that year where the values lie instead of copying the
# array as every partial assignment to an S4 slot does.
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

# The working class of each composite class.
.workingClasses <- c(MarStock = "MarWorkingStock", MarBiol = "MarWorkingBiol")

#' Working stocks: a stock updated in place
#'
#' A simulation loop writes one year at a time. A "MarStock" is an R value:
#' every partial write of one of its slots (`stk@stock.n[, "2021"] <- v`)
#' copies the whole slot, years that are not written included. A working
#' stock, made by `workingStock(stk)`, holds the same arrays so that a year
#' written costs the values written, whatever the number of years; native
#' steps write into it through `mar::WorkingQuant` (see the README,
#' "Simulation loops").
#'
#' A working stock has reference semantics: a copy of it (`ws2 <- ws`) is
#' the same working stock, and a write through either is seen by both. The
#' values it was made from are never changed: an array that the stock it
#' came from holds, or that [as()] handed to a new stock, is copied once
#' before the working stock first writes it, and never again. Reads give
#' new "MarQuant" objects.
#'
#' * `workingStock(x)` makes the working form of a "MarStock" (a
#'   "MarWorkingStock") or of a "MarBiol" (a "MarWorkingBiol"). It copies
#'   nothing.
#' * `readYears(ws, slot, years, iters)` gives those years (and
#'   iterations, all by default) of the slot, a "MarQuant" with the slot's
#'   names and units. A slot of one iteration serves every iteration: its
#'   one iteration is given for any `iters`.
#' * `writeYears(ws, slot, years, value, iters)` writes `value` into those
#'   years (and iterations) in place and returns `ws`, invisibly. `value` is
#'   a "MarQuant" placed by its names, or numbers: one, one iteration's
#'   worth (serving every iteration) or every value of the selection, in
#'   R's order. A "MarQuant" value has the slot's ages, units, seasons and
#'   areas, as many years as are written (named as it likes, as along a
#'   dimension that `[<-` selects; leave `years` out to write the years the
#'   value names) and the iterations written, or one iteration that serves
#'   them all; its units are those of the slot unless either is unknown ("NA").
#'   A write of k iterations into a slot of one widens the slot to k
#'   iterations once, its one iteration copied into every iteration first;
#'   k must then be the working stock's number of iterations (the largest
#'   of its slots), and the widened slot takes their names. A refused write
#'   changes nothing. Years or ages outside the slot, other names and other
#'   counts of iterations are refused with a message that names them.
#' * `as(ws, "MarStock")` (or `as(ws, "MarBiol")`) gives the stock, sharing
#'   the arrays: the working stock copies an array once if it writes it
#'   afterwards, so the conversion costs at most one copy of the values and
#'   none if the working stock is not written again.
#' * `releaseStock(ws)` gives the stock without any copy and empties the
#'   working stock: any later use is an error.
#'
#' [ssb()], [tsb()], [fbar()] and [recruitment()] take working stocks too,
#' and compute the years asked for only.
#'
#' @param x a "MarStock" or "MarBiol".
#' @param ws a working stock.
#' @param slot the name of a quant slot ("stock.n", "harvest", ...).
#' @param years the years, as numbers or names; for `writeYears()` they
#'   may be left out (or NULL) to take the value's years.
#' @param iters the iterations, as positions or names; NULL for all.
#' @param value a "MarQuant" or numbers.
#' @return `workingStock()` a "MarWorkingStock" or "MarWorkingBiol";
#'   `readYears()` a "MarQuant"; `writeYears()` `ws`, invisibly;
#'   `releaseStock()` and `as()` a "MarStock" or "MarBiol".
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
#' out <- as(ws, "MarStock")
#' out2 <- releaseStock(ws)
#' try(readYears(ws, "stock.n", 2005))
#' @name working-stock
#' @aliases workingStock readYears writeYears releaseStock MarWorkingStock-class
#'   MarWorkingBiol-class coerce,MarWorkingStock,MarStock-method
#'   coerce,MarWorkingBiol,MarBiol-method show,MarWorkingStock-method
#'   show,MarWorkingBiol-method
#' @exportClass MarWorkingStock MarWorkingBiol
NULL

setClass("MarWorkingStock", slots = c(env = "environment"))
setClass("MarWorkingBiol", slots = c(env = "environment"))

#' @rdname working-stock
#' @export
workingStock <- function(x) {
  class <- if (is(x, "MarStock")) "MarStock" else if (is(x, "MarBiol")) "MarBiol"
  if (is.null(class))
    .marStop("workingStock(x): x is a \"MarStock\" or a \"MarBiol\", not ",
             .shownClass(x), kind = "input")
  validObject(x)
  env <- new.env(parent = emptyenv())
  # Shared with x until the first write of each.
  for (s in .quantSlots[[class]]) assign(s, attr(x, s), envir = env)
  # Every other slot, those of a class that extends the stock's included,
  # so that the conversion back gives an object of x's own class.
  meta <- setdiff(slotNames(x), .quantSlots[[class]])
  assign(".meta", stats::setNames(lapply(meta, function(s) slot(x, s)), meta),
         envir = env)
  assign(".class", class, envir = env)
  assign(".objectClass", class(x), envir = env)
  new(.workingClasses[[class]], env = env)
}

.shownClass <- function(x) {
  if (isS4(x) || !is.null(attr(x, "class"))) paste0("\"", class(x)[1L], "\"")
  else paste0("an object of type \"", typeof(x), "\"")
}

# The environment of a working stock that has not been released.
.workingEnv <- function(ws, call = "") {
  if (!is(ws, "MarWorkingStock") && !is(ws, "MarWorkingBiol"))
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

# Positions of `years` among a slot's year names; refused naming the years
# that the slot lacks, with `fix`, what to do about them.
.yearPositions <- function(names, years, slot, call,
                           fix = paste("extend the stock with window() before",
                                       "making the working stock")) {
  problem <- .yearsProblem(years)
  if (!is.null(problem))
    .marStop(call, "years are given as numbers or names, without NA: ",
             problem, kind = "input")
  at <- match(.plainNames(years), names)
  if (anyNA(at)) {
    lacking <- years[is.na(at)]
    # Text that reads as a year the slot holds is a misspelt name, not a
    # year to add.
    if (is.character(years)) {
      read <- suppressWarnings(as.numeric(lacking))
      near <- names[match(read, suppressWarnings(as.numeric(names)))]
      if (!anyNA(near))
        .marStop(call, if (length(lacking) == 1L) "year " else "years ",
                 paste0('"', lacking, '"', collapse = ", "), " name",
                 if (length(lacking) == 1L) "s", " no year of \"", slot,
                 "\" (", .describeNames(names), "): names are matched as ",
                 "they are written; give ", paste0('"', near, '"', collapse = ", "),
                 ", or the numbers", kind = "names")
    }
    .marStop(call, if (length(lacking) == 1L) "year " else "years ",
             paste(lacking, collapse = ", "), " lie",
             if (length(lacking) == 1L) "s", " outside the years of \"", slot,
             "\" (", .describeNames(names), "): ", fix, kind = "shape")
  }
  if (length(at) > 1L) {
    problem <- .indexNamesProblem(names[at], "year")
    if (!is.null(problem) || anyDuplicated(at))
      .marStop(call, "years are consecutive and ascending, as a quant ",
               "array holds them: not ", paste(years, collapse = ", "),
               kind = "names")
  }
  at
}

# What is wrong with `years` as years to choose, or NULL.
.yearsProblem <- function(years) {
  if (isS4(years) || is.object(years)) return(paste0("not a ", .shownClass(years)))
  if (!is.numeric(years) && !is.character(years))
    return(paste0("not ", if (is.null(years)) "NULL" else
      paste0("values of type \"", typeof(years), "\"")))
  if (!length(years)) return("none were given")
  if (anyNA(years)) return("NA is among them")
  if (is.numeric(years)) {
    odd <- years[!is.finite(years) | years != round(years)]
    if (length(odd))
      return(paste0(sprintf("%.17g", odd[[1L]]), " is not a whole number"))
  }
  NULL
}

# Positions of `iters` among n iterations named `names`.
.iterPositions <- function(names, n, iters, slot, call) {
  if (!length(iters) || anyNA(iters) || isS4(iters) || is.object(iters) ||
      !(is.numeric(iters) || is.character(iters)))
    .marStop(call, "iterations are given as positions or names, without NA",
             kind = "input")
  at <- if (is.character(iters)) match(iters, names)
        else ifelse(iters >= 1 & iters <= n & iters == round(iters), iters, NA)
  if (anyNA(at))
    .marStop(call, if (sum(is.na(at)) == 1L) "iteration " else "iterations ",
             paste(iters[is.na(at)], collapse = ", "), " lie",
             if (sum(is.na(at)) == 1L) "s", " outside the ", n,
             " iterations of \"", slot, "\"", kind = "shape")
  if (anyDuplicated(at))
    .marStop(call, "iterations are given once each", kind = "input")
  as.integer(at)
}

.slotIters <- function(d) if (length(d) == 6L) d[[6L]] else 1L

#' @rdname working-stock
#' @export
readYears <- function(ws, slot, years, iters = NULL) {
  call <- "readYears(): "
  env <- .workingEnv(ws, call)
  .checkWorkingSlot(env, slot, call)
  dn <- attr(env[[slot]], "dimnames")
  d <- attr(env[[slot]], "dim")
  yp <- .yearPositions(dn[[2L]], years, slot, call)
  ip <- NULL
  if (!is.null(iters)) {
    n <- .slotIters(d)
    # One iteration serves every iteration of the working stock.
    if (n == 1L) {
      total <- .workingIters(env)
      .iterPositions(.workingIterNames(env, total), total, iters, slot, call)
    } else ip <- .iterPositions(dn[[6L]], n, iters, slot, call)
  }
  values <- .Call(C_workingTake, ws, slot, yp, ip)
  dn[[2L]] <- dn[[2L]][yp]
  if (!is.null(ip)) dn[[6L]] <- dn[[6L]][ip]
  attr(values, "dimnames") <- dn
  .quantResult(asS4(values), attr(env[[slot]], "units"))
}

# The number of iterations of a working stock: that of its slots with more
# than one, or 1.
.workingIters <- function(env) {
  max(vapply(.workingSlots(env),
             function(s) .slotIters(attr(env[[s]], "dim")), 1L))
}

# The iteration names of a working stock of n iterations: those of its
# first slot that holds n.
.workingIterNames <- function(env, n) {
  for (s in .workingSlots(env)) {
    d <- attr(env[[s]], "dim")
    if (.slotIters(d) == n) return(attr(env[[s]], "dimnames")[[6L]])
  }
  .plainNames(seq_len(n))
}

#' @rdname working-stock
#' @export
writeYears <- function(ws, slot, years = NULL, value, iters = NULL) {
  call <- "writeYears(): "
  env <- .workingEnv(ws, call)
  .checkWorkingSlot(env, slot, call)
  quant <- isS4(value) && is(value, "MarQuant")
  if (!quant && (!(is.numeric(value) || is.logical(value)) || is.object(value)))
    .marStop(call, "value is a \"MarQuant\" or numbers, not ",
             .shownClass(value), kind = "input")
  vd <- if (quant) attr(value, "dim")
  vn <- if (quant) attr(value, "dimnames")
  if (is.null(years)) {
    if (!quant) .marStop(call, "give the years to write", kind = "input")
    years <- vn[[2L]]
  }
  dn <- attr(env[[slot]], "dimnames")
  d <- attr(env[[slot]], "dim")
  yp <- .yearPositions(dn[[2L]], years, slot, call)
  n <- .slotIters(d)
  per_iter <- d[[1L]] * length(yp) * d[[3L]] * d[[4L]] * d[[5L]]
  k <- if (quant) .slotIters(vd) else if (length(value) > per_iter &&
                                          length(value) %% per_iter == 0)
    length(value) %/% per_iter else 1L
  if (quant) {
    .checkWrittenNames(vn, vd, dn, yp, slot, call)
    # Before any widening, so that a refused write changes nothing.
    to <- attr(env[[slot]], "units")
    from <- attr(value, "units")
    if (!identical(to, from) && .knownUnits(to) && .knownUnits(from))
      .marStop(call, "the value is in \"", from, "\" and \"", slot, "\" in \"",
               to, "\": convert the value, or set its units with ",
               "units(value) <- \"", to, "\" if they are the same",
               kind = "units")
  }
  if (n == 1L && k > 1L) {
    if (!is.null(iters))
      .marStop(call, "\"", slot, "\" holds one iteration: write all ", k,
               " iterations (iters = NULL) to widen it", kind = "shape")
    total <- .workingIters(env)
    if (total > 1L && total != k)
      .marStop(call, "the value holds ", k, " iterations and the working ",
               "stock ", total, ": write ", total, " iterations, or one",
               kind = "shape")
    # The widened slot takes the iterations of the stock's other slots.
    names <- if (total > 1L) .workingIterNames(env, total)
             else if (quant) vn[[6L]] else .plainNames(seq_len(k))
    if (quant && !identical(vn[[6L]], names))
      .marStop(call, "the value's iterations (", .describeNames(vn[[6L]]),
               ") are not those written (", .describeNames(names), ")",
               kind = "names")
    .Call(C_workingWiden, ws, slot, names)
    dn <- attr(env[[slot]], "dimnames")
    n <- k
  }
  ip <- if (!is.null(iters) && n > 1L)
    .iterPositions(dn[[6L]], n, iters, slot, call)
  else if (!is.null(iters))
    .iterPositions(NULL, 1L, iters, slot, call)
  selected <- if (is.null(ip)) n else length(ip)
  if (k != 1L && k != selected)
    .marStop(call, "the value holds ", k, " iterations and the selection of ",
             "\"", slot, "\" ", selected, ": give ", selected,
             " iterations, or one, which serves them all", kind = "shape")
  if (quant) {
    if (k > 1L) {
      target <- if (is.null(ip)) dn[[6L]] else dn[[6L]][ip]
      if (!identical(vn[[6L]], target))
        .marStop(call, "the value's iterations (", .describeNames(vn[[6L]]),
                 ") are not those written (", .describeNames(target), ")",
                 kind = "names")
    }
  } else if (length(value) != 1L && length(value) != per_iter &&
             length(value) != per_iter * selected) {
    .marStop(call, "the value holds ", length(value), " numbers: the ",
             "selection of \"", slot, "\" takes 1, ", per_iter,
             " (one iteration) or ", per_iter * selected, kind = "shape")
  }
  if (!quant && length(value) == 1L) value <- rep_len(value, per_iter)
  if (typeof(value) != "double") value <- as.double(value)
  .Call(C_workingPut, ws, slot, yp, if (!is.null(ip)) ip, value)
  invisible(ws)
}

# A value written into years of a slot has the slot's ages, units, seasons
# and areas, and the years written.
.checkWrittenNames <- function(vn, vd, dn, yp, slot, call) {
  if (length(vd) != 5L && length(vd) != 6L)
    .marStop(call, "the value is not a quant array of five or six dimensions",
             kind = "shape")
  if (!identical(vn[[1L]], dn[[1L]])) {
    outside <- setdiff(vn[[1L]], dn[[1L]])
    .marStop(call, "the value's ages (", .describeNames(vn[[1L]]), ") are not ",
             "those of \"", slot, "\" (", .describeNames(dn[[1L]]), ")",
             if (length(outside)) paste0(": ages ", paste(outside, collapse = ", "),
                                         " lie outside them"),
             kind = "shape")
  }
  # The years written are chosen by the call, so the value's year names
  # may differ, as they may along a dimension that `[<-` selects:
  # writeYears(ws, "stock.n", y + 1, survivors) places year y's survivors.
  if (length(vn[[2L]]) != length(yp))
    .marStop(call, "the value holds ", length(vn[[2L]]), " years (",
             .describeNames(vn[[2L]]), ") and the write ", length(yp), " (",
             .describeNames(dn[[2L]][yp]), ")", kind = "shape")
  for (k in 3:5) if (!identical(vn[[k]], dn[[k]]))
    .marStop(call, "the value's ", .quantDimWords[k], " names (",
             .describeNames(vn[[k]]), ") are not those of \"", slot, "\" (",
             .describeNames(dn[[k]]), ")", kind = "names")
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
    env <- .workingEnv(from, paste0("as(ws, \"", class, "\"): "))
    if (get(".class", envir = env) != class)
      .marStop("as(ws, \"", class, "\"): the working stock holds a \"",
               get(".class", envir = env), "\"", kind = "input")
    .workingComposite(env)
  }
}
setAs("MarWorkingStock", "MarStock", .asComposite("MarStock"))
setAs("MarWorkingBiol", "MarBiol", .asComposite("MarBiol"))

#' @rdname working-stock
#' @export
releaseStock <- function(ws) {
  env <- .workingEnv(ws, "releaseStock(): ")
  object <- .workingComposite(env)
  rm(list = c(.workingSlots(env), ".meta"), envir = env)
  assign(".released", TRUE, envir = env)
  object
}

setMethod("show", "MarWorkingStock", function(object) .showWorking(object))
setMethod("show", "MarWorkingBiol", function(object) .showWorking(object))

.showWorking <- function(object) {
  env <- object@env
  cat("A working ", if (is(object, "MarWorkingBiol")) "population" else "stock",
      sep = "")
  if (exists(".released", envir = env, inherits = FALSE)) {
    cat(", released\n")
    return(invisible(object))
  }
  name <- get(".meta", envir = env)$name
  if (length(name) && nzchar(name)) cat(" \"", name, "\"", sep = "")
  first <- .workingSlots(env)[[if (is(object, "MarWorkingBiol")) 1L else 11L]]
  dn <- attr(env[[first]], "dimnames")
  cat(": ages ", .describeNames(dn[[1L]]), ", years ", .describeNames(dn[[2L]]),
      ", ", .workingIters(env), " iteration(s)\n", sep = "")
  invisible(object)
}
