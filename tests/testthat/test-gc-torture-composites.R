# The composite round trips with the garbage collector running at every
# allocation: a member's new object left unprotected before its slot holds
# it would be collected and the result would differ.

composite_torture_cases <- function() {
  small <- function(class) {
    slots <- native_slots[[class]]
    args <- stats::setNames(lapply(seq_along(slots), function(k)
      quant(k + c(0.5, 1.5), c(1, 2, 1, 1, 1), years = 2000:2001)), slots)
    do.call(new, c(list(class), args))
  }
  bad <- structure(list("a", 1:3), class = "MarQuant")
  stock <- with_slot(small("MarStock"), "range", c(1, 1, NA, 2000, 2001))
  list(
    list(label = "stock", name = "TestMarStock", x = stock),
    list(label = "stock failing halfway", name = "TestMarStock",
         x = with_slot(stock, "stock", bad)),
    list(label = "not a stock", name = "TestMarStock", x = new("MarBiol")),
    list(label = "catch", name = "TestMarCatch",
         x = with_slot(small("MarCatch"), "range", c(1, 1, NA, 2000, 2001))),
    list(label = "population", name = "TestMarBiol", x = small("MarBiol")),
    list(label = "population failing halfway", name = "TestMarBiol",
         x = with_slot(small("MarBiol"), "wt", bad)),
    list(label = "catch failing halfway", name = "TestMarCatch",
         x = with_slot(small("MarCatch"), "landings", bad))
  )
}

test_that("composite round trips under gctorture are identical to those without", {
  jit <- compiler::enableJIT(0)
  on.exit(compiler::enableJIT(jit), add = TRUE)
  on.exit(gctorture(FALSE), add = TRUE)
  outcome <- function(dll, case) {
    tryCatch(entry(dll, case$name, case$x),
             error = function(e) list(error = conditionMessage(e)))
  }
  for (dll in test_dlls()) {
    for (case in composite_torture_cases()) {
      reference <- outcome(dll, case)
      tortured <- under_torture(outcome(dll, case))
      expect_identical(tortured, reference, label = paste(dll, case$label))
    }
  }
})

test_that("index and fit conversions under gctorture are identical to those without", {
  skip_if_no_native("MarTideHarness")
  jit <- compiler::enableJIT(0)
  on.exit(compiler::enableJIT(jit), add = TRUE)
  on.exit(gctorture(FALSE), add = TRUE)
  small <- quant(c(0.5, 1.5), c(1, 2, 1, 1, 1), years = 2000:2001)
  bad <- structure(list("a", 1:3), class = "MarQuant")
  survey <- unchecked_object("MarIndexSurvey", list(index = small, index.var = small,
                                                    range = c(1, 1, 1, 2000, 2001, 0, 1)))
  fit <- new("MarSR", ssb = small, rec = small, params = matrix(1:6 + 0.5, 2, 3))
  calls <- list(
    survey = function() run_native("MarIndexSurvey", survey),
    "survey failing halfway" = function()
      run_native("MarIndexSurvey", with_slot(survey, "index.q", bad)),
    acoustic = function() run_native("MarIndexAcoustic", new("MarIndexAcoustic", index = small)),
    fit = function() harness("harness_sr", fit, 3, NULL))
  for (label in names(calls)) {
    outcome <- function() tryCatch(calls[[label]]()$value,
                                   error = function(e) conditionMessage(e))
    reference <- outcome()
    tortured <- under_torture(outcome())
    expect_identical(tortured, reference, label = label)
  }
})

test_that("composite and fleet round trips under gctorture in a fresh R process match those made here", {
  # A second look at the writers' protection, away from this process: an
  # object left unprotected corrupts the other process, ends it or hangs it
  # (it takes seconds when all is well), and each shows here as a failure
  # of this test.
  fleet <- fleet_of(list(fleet_catch(1), fleet_catch(2)))
  cases <- c(Filter(function(case) !grepl("halfway", case$label), composite_torture_cases()),
             list(list(label = "fleet of two catches", name = "TestMarFleet", x = fleet)))
  dlls <- test_dlls()
  input <- tempfile(fileext = ".rds")
  output <- tempfile(fileext = ".rds")
  on.exit(unlink(c(input, output)), add = TRUE)
  saveRDS(list(cases = cases, dlls = dlls, core = Sys.getenv("MARTIDE_CORE_LIB")), input)
  run_r(c(
    "suppressPackageStartupMessages(library(MarTide))",
    sprintf("args <- readRDS(%s)", deparse(input)),
    "if ('MarCoreClasses' %in% args$dlls) dyn.load(args$core)",
    "invisible(compiler::enableJIT(0))",
    "tortured <- function(dll, case) {",
    "  gctorture(TRUE)",
    "  on.exit(gctorture(FALSE))",
    "  .Call(case$name, case$x, PACKAGE = dll)",
    "}",
    "out <- lapply(args$dlls, function(dll) lapply(args$cases, tortured, dll = dll))",
    sprintf("saveRDS(out, %s)", deparse(output))
  ), timeout = 300)
  got <- readRDS(output)
  for (d in seq_along(dlls))
    for (k in seq_along(cases))
      expect_identical(got[[d]][[k]], entry(dlls[[d]], cases[[k]]$name, cases[[k]]$x),
                       label = paste(dlls[[d]], cases[[k]]$label))
})
