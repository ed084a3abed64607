# Every exported function is called with each of its arguments replaced, in
# turn, by a value of a kind it does not take. It may accept the value;
# when it refuses it, the error is the package's own ("martideError"), so
# that a caller can tell it apart, and no warning of R's comes before it.

# Valid calls, by function: the arguments each function is called with.
valid_calls <- function(f) {
  fleet_setters <- c("capacity", "crewshare", "vcost", "fcost", "effort")
  slot_owner <- function(s) {
    for (kind in c("stock", "biol", "catch", "fleet", "index", "survey", "sr"))
      if (s %in% slotNames(f[[kind]])) return(f[[kind]])
    NULL
  }
  calls <- list(
    MarQuant = list(object = matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003),
                    units = "kg"),
    MarStock = list(object = f$quant, stock.n = f$quant),
    MarBiol = list(object = f$quant, n = f$quant),
    MarCatch = list(object = f$quant, catch.n = f$quant),
    MarFleet = list(object = f$total, effort = f$total),
    MarIndex = list(object = f$quant, index = f$quant),
    MarIndexCom = list(object = f$quant, index = f$quant),
    MarIndexSurvey = list(object = f$quant, index = f$quant),
    MarIndexAcoustic = list(object = f$quant, index = f$quant),
    MarSR = list(object = f$total, ssb = f$total),
    MarIndices = list(f$survey),
    TestMarQuant = list(object = f$quant), TestMarQuant2 = list(x = list(f$quant)),
    TestMarStock = list(object = f$stock), TestMarBiol = list(object = f$biol),
    TestMarCatch = list(object = f$catch), TestMarFleet = list(object = f$fleet),
    alignQuant = list(x = f$quant, like = f$quant),
    applyOver = list(x = f$quant, over = "age", FUN = sum),
    sumOver = list(x = f$quant, over = "age", na.rm = TRUE),
    meanOver = list(x = f$quant, over = "age", na.rm = TRUE),
    bindIter = list(f$quant, f$quant),
    iter = list(x = f$quant, i = 1), nIter = list(x = f$quant),
    expandIters = list(x = f$stock, n = 2),
    fbarAges = list(x = f$stock), `fbarAges<-` = list(x = f$stock, value = 1:2),
    restoreMeta = list(result = f$quant, input = f$quant),
    catchesWtByMetier = list(first = f$quant, second = f$quant, third = f$quant),
    ssb = list(object = f$stock), tsb = list(object = f$stock),
    fbar = list(object = f$stock), recruitment = list(object = f$stock),
    units = list(x = f$quant), `units<-` = list(x = f$quant, value = "kg"),
    workingStock = list(x = f$stock),
    readYears = list(ws = quote(workingStock(f$stock)), slot = "stock.n", years = 2002,
                     iters = 1),
    writeYears = list(ws = quote(workingStock(f$stock)), slot = "m", years = 2002,
                      value = 0.3, iters = NULL),
    releaseStock = list(ws = quote(workingStock(f$stock))),
    iterApply = list(x = f$stock, FUN = function(x) ssb(x), chunks = 1, seed = TRUE),
    readVPAFile = list(file = unname(f$files[["stock.n"]]), units = "1000",
                       na.strings = "NA", negative = "keep"),
    readVPAStock = list(index = file.path(f$dir, "index.txt"), plusgroup = TRUE,
                        fbar = NULL, name = "s", desc = "d", units = NULL,
                        na.strings = "NA", negative = "keep"),
    readVPAIndices = list(file = f$tuning, na.strings = "NA", negative = "keep"),
    writeVPAStock = list(object = f$stock, dir = file.path(f$dir, "out"),
                         slots = c("stock.n", "m"), index = "index.txt", na = "NA"),
    writeVPAIndices = list(indices = f$indices, file = file.path(f$dir, "tun.txt"),
                           title = "t", na = "NA"))
  # The slot accessors and their replacement functions.
  for (name in getNamespaceExports("MarTide")) {
    s <- sub("<-$", "", name)
    owner <- slot_owner(s)
    if (is.null(owner) || !is.function(get(name, asNamespace("MarTide")))) next
    if (!is.null(calls[[name]])) next
    calls[[name]] <- if (endsWith(name, "<-")) list(object = owner, value = slot(owner, s))
                     else list(object = owner)
  }
  calls
}

# Values of kinds that no argument takes, or not in every place.
bad_values <- function(valid) {
  wrong_length <- if (is.atomic(valid) && length(valid) == 1L) rep(valid, 3L)
                  else if (is.atomic(valid) && length(valid) > 1L) valid[0L]
                  else 1:3
  list(`NULL` = NULL, `a function` = identity,
       `an S4 object` = methods::new("argumentTableForeign", v = 1),
       `NA` = NA, `a vector of the wrong length` = wrong_length)
}

# What a call did: "ok", or the classes of its error and the R warnings
# raised before it.
call_outcome <- function(fun, args) {
  warned <- character()
  err <- withCallingHandlers(
    tryCatch({ do.call(fun, args); NULL }, error = identity),
    warning = function(w) {
      if (!inherits(w, "martideWarning")) warned <<- c(warned, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(error = err, warned = warned)
}

test_that("every exported function refuses arguments it cannot take with the package's own error", {
  dir <- tempfile("arguments-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit({ setwd(old); unlink(dir, recursive = TRUE) }, add = TRUE)
  old_plan <- future::plan(future::sequential)
  on.exit(future::plan(old_plan), add = TRUE)
  f <- argument_fixtures(dir)
  calls <- valid_calls(f)
  # The package's own functions: R's generics that it only gives methods
  # (show(), summary(), Arith(), ...) keep R's handling of their arguments.
  own <- Filter(function(name) {
    fun <- get(name, asNamespace("MarTide"))
    is.function(fun) && (!methods::is(fun, "genericFunction") ||
                           identical(fun@package, "MarTide"))
  }, getNamespaceExports("MarTide"))
  # LdFlags() takes no argument; every other function has a valid call.
  expect_setequal(setdiff(own, "LdFlags"), setdiff(names(calls), c("units", "units<-", "residuals")))
  faults <- character()
  for (name in names(calls)) {
    fun <- get(name, asNamespace("MarTide"))
    args <- lapply(calls[[name]], function(a) if (is.call(a)) eval(a) else a)
    valid <- call_outcome(fun, args)
    if (!is.null(valid$error)) {
      faults <- c(faults, sprintf("%s(): the valid call fails: %s", name,
                                  conditionMessage(valid$error)))
      next
    }
    for (k in seq_along(args)) {
      arg <- names(args)[k]
      if (is.null(arg) || !nzchar(arg)) arg <- paste0("..", k)
      for (bad in names(bad_values(args[[k]]))) {
        fresh <- lapply(calls[[name]], function(a) if (is.call(a)) eval(a) else a)
        given <- fresh
        value <- bad_values(args[[k]])[[bad]]
        if (is.null(value)) given[k] <- list(NULL) else given[[k]] <- value
        out <- call_outcome(fun, given)
        # A generic of base R's or of stats (units(), residuals()) leaves
        # objects that are not the package's to R's own function.
        foreign <- k == 1L && methods::is(fun, "standardGeneric") &&
          !identical(fun@package, "MarTide")
        if (foreign) next
        if (!is.null(out$error) && !inherits(out$error, "martideError"))
          faults <- c(faults, sprintf("%s(%s = %s): %s [%s]", name, arg, bad,
                                      conditionMessage(out$error),
                                      paste(class(out$error), collapse = "/")))
        else if (!is.null(out$error) && length(out$warned))
          faults <- c(faults, sprintf("%s(%s = %s): R warned first: %s", name, arg,
                                      bad, out$warned[1L]))
      }
    }
  }
  expect_identical(faults, character())
})
