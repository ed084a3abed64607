# The R boundary keeps its state through R errors raised anywhere: inside the
# guarded wrappers, past them, and in R code that native code calls back.

# A quant array of one age, year, unit, season and area and n iterations,
# whose values are the compact sequence 1:n that R expands on first access.
compact_quant <- function(n) {
  # structure() keeps the sequence compact; a replacement function in
  # compiled code may expand it.
  x <- structure(seq_len(n), dim = c(1L, 1L, 1L, 1L, 1L, as.integer(n)))
  asS4(structure(x, class = structure("MarQuant", package = "MarTide")))
}

# f(x) for a compact-sequence array x too large to expand within the limit,
# with R's vector heap limited to 1 Mb above its current size (R refuses a
# limit below that): the value, or the message of the error.
with_memory_limit <- function(f) {
  invisible(gc())
  limit <- ceiling(gc()[2, 4]) + 1
  # 2^18 integers take a megabyte.
  x <- compact_quant(as.integer((limit + 8) * 2^18))
  old <- mem.maxVSize()
  on.exit(mem.maxVSize(old))
  if (mem.maxVSize(limit) != limit) stop("R refused the memory limit")
  tryCatch(f(x), error = conditionMessage)
}

test_that("an ALTREP array that R cannot expand gives R's error, and the next call works", {
  good <- quant(c(3, 5), c(2, 1, 1, 1, 1))
  # R's own error for a vector of that size.
  exhausted <- with_memory_limit(function(x) integer(length(x)))
  expect_match(exhausted, "vector memory exhausted", fixed = TRUE)
  for (dll in test_dlls()) {
    calls <- list(
      "a round trip" = function(x) entry(dll, "TestMarQuant", x),
      "a third argument" = function(x) entry(dll, "catchesWtByMetier", good, good, x))
    for (name in names(calls)) {
      label <- paste(dll, name, sep = ": ")
      expect_identical(with_memory_limit(calls[[name]]), exhausted, label = label)
      if (native_available("MarTideHarness"))
        expect_identical(harness("harness_guard_depth"), 0L, label = label)
      expect_identical(entry(dll, "catchesWtByMetier", good, good, good)@.Data,
                       good@.Data, label = label)
    }
    # Without the limit such an array reads.
    out <- entry(dll, "TestMarQuant", compact_quant(300))
    expect_identical(as.vector(out@.Data), c(2, as.double(2:300)), label = dll)
  }
})

test_that("an R error that jumps past the wrappers leaves no guarded entry open", {
  skip_if_no_native("MarTideHarness")
  x <- quant(1:2, c(2, 1, 1, 1, 1))
  missing_slot <- tryCatch(methods::slot(x, "no.such.slot"), error = conditionMessage)
  expect_error(harness("harness_jump_in_entry", x), "no.such.slot", fixed = TRUE)
  expect_identical(harness("harness_guard_depth"), 0L)
  # Were the count left raised, this unguarded call would turn R's error into
  # a C++ exception that nothing catches.
  expect_error(harness("harness_unguarded_slot", x), "no.such.slot", fixed = TRUE)
  expect_identical(harness("harness_guard_depth"), 0L)
  expect_match(missing_slot, "no.such.slot", fixed = TRUE)
})

test_that("native code that R code calls back from a guarded entry is outside that entry", {
  skip_if_no_native("MarTideHarness")
  x <- quant(1:2, c(2, 1, 1, 1, 1))
  seen <- harness("harness_call_back", function() {
    list(depth = .Call("harness_guard_depth", PACKAGE = "MarTideHarness"),
         error = tryCatch(.Call("harness_unguarded_slot", x, PACKAGE = "MarTideHarness"),
                          error = function(e) "R's error"))
  })
  expect_identical(seen, list(depth = 0L, error = "R's error"))
  expect_identical(harness("harness_guard_depth"), 0L)
})

test_that("MarCoreClasses without the package says to load MarTide", {
  skip_if_no_native("MarCoreClasses")
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    sprintf('dyn.load("%s")', normalizePath(Sys.getenv("MARTIDE_CORE_LIB"))),
    'x <- array(1, c(1, 1, 1, 1, 1))',
    'cat(tryCatch(.Call("TestMarQuant", x, PACKAGE = "MarCoreClasses"),',
    '             error = conditionMessage), "\\n")'), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE, stderr = TRUE)
  expect_match(paste(out, collapse = "\n"),
               "class \"MarQuant\" is not defined: load the MarTide package (library(MarTide))",
               fixed = TRUE)
})

test_that("a native exception's message reaches R whole, and an overlong one is cut, not overrun", {
  stock <- new("MarStock")
  message_of <- function(how) tryCatch(harness("harness_stock", stock, how, NULL),
                                       error = conditionMessage)
  long <- strrep("x", 600)
  expect_identical(message_of(long), paste0("harness: unknown 'how' ", long))
  # The entry keeps the first 1023 characters of the exception's text, and R
  # cuts an error message at getOption("warning.length") characters.
  cut <- message_of(strrep("y", 3000))
  expect_true(startsWith(cut, "harness: unknown 'how' yyy"))
  expect_lte(nchar(cut), getOption("warning.length"))
  expect_identical(harness("harness_guard_depth"), 0L)
})

test_that("results of a guarded entry that an R error jumps out of are released with the entry", {
  skip_if_no_native("MarTideHarness")
  # 2^14 values: 128 KB a result, which 2,000 leaked calls would keep as 256 MB.
  x <- heap_quant(2^14)
  expect_identical(error_of(harness("harness_result_then_rf_error", x))$message,
                   "harness: planned error")
  failing <- function() harness("harness_result_then_rf_error", x)
  # An outer entry whose result must survive the inner entries' failures
  # and the collections between them.
  around <- function() harness("harness_result_around", x, function() {
    for (k in 1:20) try(failing(), silent = TRUE)
    invisible(gc())
  })
  cases <- list(
    list(label = "2,000 calls that Rf_error ends", f = failing, times = 2000),
    list(label = "failing calls nested in an entry that holds a result",
         f = function() { around(); stop("done") }, times = 20))
  for (case in cases) {
    expect_lt(heap_growth(case$f, case$times), 5, label = case$label)
    expect_identical(harness("harness_guard_depth"), 0L, label = case$label)
  }
  expect_identical(around()@.Data, x@.Data)
})

test_that("a C++ exception's message reaches R as it stands, and one of another type says how to open the entry", {
  skip_if_no_native("MarTideHarness")
  cases <- list(
    list(label = "a std::exception of the caller's own", how = "std",
         message = "om_step: inputs do not match n"),
    list(label = "an exception that is not a std::exception", how = "other",
         message = paste("MarTide: native code threw an exception that is not a std::exception",
                         "(code written with Rcpp or cpp11 opens its entry points with",
                         "mar::rcpp_entry or mar::cpp11_entry)")))
  for (case in cases) {
    e <- error_of(harness("harness_throw", case$how, "om_step: inputs do not match n"))
    expect_identical(e$message, case$message, label = case$label)
    expect_identical(harness("harness_guard_depth"), 0L, label = case$label)
  }
})
