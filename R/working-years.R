# Reads and writes of chosen years of a working stock's arrays, and the
# checks of the years, ages and iterations they take. The values move
# through the native entries workingTake and workingPut, which read and
# write the binding where it lies (see working-stock.R for why R code here
# never binds the arrays themselves).

#' @rdname working-stock
#' @export
readYears <- function(ws, slot, years, iters = NULL, ages = NULL) {
  call <- "readYears(): "
  env <- .workingEnv(ws, call)
  .checkWorkingSlot(env, slot, call)
  dn <- attr(env[[slot]], "dimnames")
  d <- attr(env[[slot]], "dim")
  yp <- .yearPositions(dn[[2L]], years, slot, call)
  ap <- if (!is.null(ages)) .agePositions(dn[[1L]], ages, slot, call)
  ip <- NULL
  if (!is.null(iters)) {
    n <- .slotIters(d)
    # One iteration serves every iteration of the working stock: checked
    # against those, and given as it is.
    if (n == 1L) {
      total <- .workingIters(env)
      .iterPositions(.workingIterNames(env, total), total, iters, slot, call)
    } else ip <- .iterPositions(dn[[6L]], n, iters, slot, call)
  }
  values <- .Call(C_workingTake, ws, slot, ap, yp, ip)
  if (!is.null(ap)) dn[[1L]] <- dn[[1L]][ap]
  dn[[2L]] <- dn[[2L]][yp]
  if (!is.null(ip)) dn[[6L]] <- dn[[6L]][ip]
  attr(values, "dimnames") <- dn
  .quantResult(asS4(values), attr(env[[slot]], "units"))
}

#' @rdname working-stock
#' @export
writeYears <- function(ws, slot, years = NULL, value, iters = NULL) {
  call <- "writeYears(): "
  env <- .workingEnv(ws, call)
  .checkWorkingSlot(env, slot, call)
  .refuseOpenViews(env, slot, call)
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
  per_iter <- d[[1L]] * length(yp) * d[[3L]] * d[[4L]] * d[[5L]]
  if (quant) {
    .checkWrittenNames(vn, vd, dn, yp, slot, call)
    .checkWrittenUnits(attr(env[[slot]], "units"), attr(value, "units"), slot, call)
  }
  k <- if (quant) .slotIters(vd) else 1L
  target <- .writtenIters(env, slot, d, dn, iters, k, if (k > 1L) vn[[6L]], call)
  selected <- length(target$names)
  if (quant) {
    if (k != 1L && k != selected)
      .marStop(call, "the value holds ", k, " iterations and the selection of ",
               "\"", slot, "\" ", selected, ": give ", selected,
               " iterations, or one, which serves them all", kind = "shape")
    if (k > 1L && !identical(vn[[6L]], target$names))
      .marStop(call, "the value's iterations (", .describeNames(vn[[6L]]),
               ") are not those written (", .describeNames(target$names), ")",
               kind = "names")
  } else {
    .checkWrittenLength(length(value), per_iter, selected, target, slot, call)
  }
  # Every check is made: only now may the slot change.
  if (!is.null(target$widen)) .Call(C_workingWiden, ws, slot, target$widen)
  if (!quant && length(value) == 1L) value <- rep_len(value, per_iter)
  if (typeof(value) != "double") value <- as.double(value)
  .Call(C_workingPut, ws, slot, yp, target$ip, value)
  invisible(ws)
}

# The iterations a write reaches: `names`, their names (the one iteration's
# for a write of one iteration into a slot of one), `ip`, their positions
# in the slot once written (NULL for all) and `widen`, the names of the
# iterations the slot takes first when it holds one and the write reaches
# others (NULL when it keeps its shape). `k` is the count of iterations of a
# "MarQuant" value and `value_names` their names (NULL for numbers or one
# iteration): numbers never widen a slot unless `iters` names the
# iterations, so that a value of the wrong length cannot become iterations.
.writtenIters <- function(env, slot, d, dn, iters, k, value_names, call) {
  n <- .slotIters(d)
  if (n > 1L) {
    if (is.null(iters)) return(list(names = dn[[6L]]))
    ip <- .iterPositions(dn[[6L]], n, iters, slot, call)
    return(list(names = dn[[6L]][ip], ip = ip))
  }
  own <- .slotIterNames(d, dn)
  total <- .workingIters(env)
  if (is.null(iters)) {
    if (k == 1L) return(list(names = own, numbers_widen = TRUE))
    if (total > 1L && total != k)
      .marStop(call, "the value holds ", k, " iterations and the working ",
               "stock ", total, ": write ", total, " iterations, or one",
               kind = "shape")
    # The widened slot takes the iterations of the stock's other slots.
    names <- if (total > 1L) .workingIterNames(env, total) else value_names
    return(list(names = names, widen = names))
  }
  if (total > 1L) {
    # Chosen iterations of the stock: the slot takes them all first, its
    # one iteration copied into each, so that the others keep its values.
    names <- .workingIterNames(env, total)
    ip <- .iterPositions(names, total, iters, slot, call)
    return(list(names = names[ip], ip = ip, widen = names))
  }
  # A working stock of one iteration: `iters` names that one, or every
  # iteration of the widened stock.
  names <- .newIterNames(iters, own, slot, call)
  if (identical(names, own)) return(list(names = own))
  list(names = names, widen = names)
}

# The names of the iterations that `iters` gives to a working stock of one
# iteration named `own`: `own` itself, by name or as position 1, or two or
# more new iterations, named or numbered 1 to k.
.newIterNames <- function(iters, own, slot, call) {
  .checkIterArgument(iters, call)
  if (length(iters) == 1L) {
    if (identical(.plainNames(iters), own) || (is.numeric(iters) && iters == 1))
      return(own)
    .marStop(call, "iteration ", iters, " lies outside the one iteration of ",
             "the working stock (", .describeNames(own), "): name every ",
             "iteration of the widened stock, iters = 1:k", kind = "shape")
  }
  if (anyDuplicated(iters))
    .marStop(call, "iterations are given once each", kind = "input")
  if (is.numeric(iters) && !identical(as.double(iters), as.double(seq_along(iters))))
    .marStop(call, "the working stock holds one iteration: iterations ",
             paste(iters, collapse = ", "), " would widen \"", slot, "\" ",
             "with gaps; name every iteration of the widened stock, iters = 1:",
             length(iters), kind = "shape")
  .plainNames(iters)
}

# A value of numbers holds one number, one iteration's worth (serving every
# iteration written) or every number of the selection, in R's order.
.checkWrittenLength <- function(len, per_iter, selected, target, slot, call) {
  if (len == 1L || len == per_iter || len == per_iter * selected) return()
  hint <- if (isTRUE(target$numbers_widen) && len %% per_iter == 0)
    paste0("; numbers widen \"", slot, "\" (one iteration) only when iters ",
           "names the iterations written: iters = 1:", len %/% per_iter)
  takes <- if (selected == 1L) paste0("1 or ", per_iter)
           else paste0("1, ", per_iter, " (one iteration) or ", per_iter * selected)
  .marStop(call, "the value holds ", len, " numbers: the selection of \"",
           slot, "\" takes ", takes, hint, kind = "shape")
}

# A value's units are those of the slot unless either is unknown ("NA").
.checkWrittenUnits <- function(to, from, slot, call) {
  if (!identical(to, from) && .knownUnits(to) && .knownUnits(from))
    .marStop(call, "the value is in \"", from, "\" and \"", slot, "\" in \"",
             to, "\": convert the value, or set its units with ",
             "units(value) <- \"", to, "\" if they are the same",
             kind = "units")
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

# Refuses ages (or another argument that selects along a dimension) unless
# they are numbers or names without NA; numbers are whole. Checked before
# anything reads the values, so that a function or an S4 object gives this
# error and no warning of R's.
.checkIndexArgument <- function(x, what, call) {
  if (isS4(x) || is.object(x) || !(is.numeric(x) || is.character(x)))
    .marStop(call, what, "s are given as numbers or names, not ",
             .shownClass(x), kind = "input")
  if (!length(x) || anyNA(x))
    .marStop(call, what, "s are given as numbers or names, without NA",
             if (!length(x)) ", not an empty vector", kind = "input")
  if (is.numeric(x) && any(!is.finite(x) | x != round(x)))
    .marStop(call, what, "s given as numbers are whole numbers: not ",
             paste(x[!is.finite(x) | x != round(x)], collapse = ", "),
             kind = "input")
}

.checkIterArgument <- function(iters, call) {
  if (isS4(iters) || is.object(iters) || !(is.numeric(iters) || is.character(iters)))
    .marStop(call, "iterations are given as positions or names, not ",
             .shownClass(iters), kind = "input")
  if (!length(iters) || anyNA(iters))
    .marStop(call, "iterations are given as positions or names, without NA",
             kind = "input")
  if (is.numeric(iters) && any(!is.finite(iters) | iters != round(iters)))
    .marStop(call, "iteration positions are whole numbers: not ",
             paste(iters[!is.finite(iters) | iters != round(iters)], collapse = ", "),
             kind = "input")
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

# Positions of `ages` among a slot's age names: consecutive and ascending,
# as a quant array holds them.
.agePositions <- function(names, ages, slot, call) {
  .checkIndexArgument(ages, "age", call)
  at <- match(.plainNames(ages), names)
  if (anyNA(at))
    .marStop(call, if (sum(is.na(at)) == 1L) "age " else "ages ",
             paste(ages[is.na(at)], collapse = ", "), " lie",
             if (sum(is.na(at)) == 1L) "s", " outside the ages of \"", slot,
             "\" (", .describeNames(names), ")", kind = "shape")
  if (length(at) > 1L && any(diff(at) != 1L))
    .marStop(call, "ages are consecutive and ascending, as a quant array ",
             "holds them: not ", paste(ages, collapse = ", "), kind = "names")
  as.integer(at)
}

# Positions of `iters` among n iterations named `names`. NULL names are the
# default ones, "1" to "n"; a caller whose slot of one iteration serves any
# iteration gives n = .Machine$integer.max, which no message shows.
.iterPositions <- function(names, n, iters, slot, call) {
  .checkIterArgument(iters, call)
  any_count <- n >= .Machine$integer.max
  at <- if (!is.character(iters)) {
    ifelse(iters >= 1 & iters <= n, iters, NA)
  } else if (!is.null(names)) {
    match(iters, names)
  } else if (any_count) {
    ifelse(iters == "1", 1L, NA)
  } else {
    p <- suppressWarnings(as.integer(iters))
    ifelse(!is.na(p) & p >= 1L & p <= n & .plainNames(p) == iters, p, NA)
  }
  if (anyNA(at)) {
    missing <- paste(iters[is.na(at)], collapse = ", ")
    if (any_count)
      .marStop(call, if (sum(is.na(at)) == 1L) "iteration " else "iterations ",
               missing, " name", if (sum(is.na(at)) == 1L) "s", " no iteration ",
               "of \"", slot, "\", which holds one (\"1\") for every iteration",
               kind = "shape")
    .marStop(call, if (sum(is.na(at)) == 1L) "iteration " else "iterations ",
             missing, " lie", if (sum(is.na(at)) == 1L) "s", " outside the ", n,
             " iterations of \"", slot, "\"",
             if (!is.null(names)) paste0(" (", .describeNames(names), ")"),
             kind = "shape")
  }
  if (anyDuplicated(at))
    .marStop(call, "iterations are given once each", kind = "input")
  as.integer(at)
}

.slotIters <- function(d) if (length(d) == 6L) d[[6L]] else 1L

# The iteration names of a slot: "1" for one of five dimensions.
.slotIterNames <- function(d, dn) if (length(d) == 6L) dn[[6L]] else "1"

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
    if (.slotIters(d) == n) return(.slotIterNames(d, attr(env[[s]], "dimnames")))
  }
  .plainNames(seq_len(n))
}
