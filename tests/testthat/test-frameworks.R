# Native code written with Rcpp or cpp11 on MarTide: the names its headers
# declare, and how R errors, callbacks and C++ exceptions leave the
# framework entry points mar::rcpp_entry and mar::cpp11_entry.

# Functions of a user's own whose names MarTide's model codes once took.
own_functions <- c(
  "double ricker(double a, double b, double s) { return a * s * b; }",
  "double bevholt(double a, double b, double s) { return a * s / (b + s); }",
  "double mean(double a, double b) { return (a + b) / 2; }")
uses_views <- c(
  "SEXP views(SEXP x) {",
  "  mar::QuantView v(x);",
  "  return mar::QuantResult(v, 1, mar::CopyValues()).Return();",
  "}")

test_that("code written with Rcpp or cpp11 compiles against MarTide in any include order, with its own mean(), ricker() and bevholt()", {
  skip_if_not_installed("Rcpp")
  skip_if_not_installed("cpp11")
  rcpp_user <- c(own_functions, uses_views, "using namespace Rcpp;",
                 "double m(NumericVector v) { return mean(v) + mean(1.0, 2.0) + ricker(1, 2, 3); }",
                 "int code() { return mar::ricker + mar::mean; }")
  cpp11_user <- c(own_functions, uses_views,
                  "double m(cpp11::doubles v) { return v[0] + mean(1.0, 2.0) + bevholt(1, 2, 3); }",
                  "int code() { return mar::bevholt; }")
  # Code written against the global spellings, without the macro.
  global_user <- c(
    "int code(SEXP range) {",
    "  MarisConst_SRR c = ricker;",
    "  int min = 0, max = 0;",
    "  Rf_protect(range);",
    "  InputAgeRange(range, &min, &max);",
    "  outofbounds_double = 0.0;",
    "  return c + bevholt + qhstk + mean + NElemList(range) + min + max;",
    "}",
    "SEXP one() { return ReturnDouble(1.0); }")
  strict <- c("#if !defined(STRICT_R_HEADERS) || !defined(R_NO_REMAP)",
              "#error both must be defined", "#endif")
  cases <- list(
    list(label = "the Rcpp header first",
         lines = c("#include <MarTideRcpp.h>", rcpp_user), ok = TRUE),
    list(label = "Rcpp.h, then the Rcpp header",
         lines = c("#include <Rcpp.h>", "#include <MarTideRcpp.h>", rcpp_user), ok = TRUE),
    list(label = "Rcpp.h, then MarTide.h under the macro",
         lines = c("#define MARTIDE_NO_GLOBAL_NAMES", "#include <Rcpp.h>",
                   "#include <MarTide.h>", rcpp_user), ok = TRUE),
    list(label = "MarTide.h under the macro, then Rcpp.h",
         lines = c("#define MARTIDE_NO_GLOBAL_NAMES", "#include <MarTide.h>",
                   "#include <Rcpp.h>", rcpp_user), ok = TRUE),
    list(label = "the cpp11 header first",
         lines = c("#include <MarTideCpp11.h>", "#include <cpp11.hpp>", cpp11_user), ok = TRUE),
    list(label = "cpp11.hpp, then the cpp11 header",
         lines = c("#include <cpp11.hpp>", "#include <MarTideCpp11.h>", cpp11_user), ok = TRUE),
    list(label = "MarTide.h, then cpp11.hpp",
         lines = c("#include <MarTide.h>", strict, "#include <cpp11.hpp>", uses_views), ok = TRUE),
    list(label = "cpp11.hpp, then MarTide.h under the macro",
         lines = c("#define MARTIDE_NO_GLOBAL_NAMES", "#include <cpp11.hpp>",
                   "#include <MarTide.h>", cpp11_user), ok = TRUE),
    list(label = "R's headers in strict mode first, then MarTide.h",
         lines = c("#define STRICT_R_HEADERS", "#define R_NO_REMAP", "#include <R.h>",
                   "#include <Rinternals.h>", "#include <MarTide.h>", uses_views), ok = TRUE),
    list(label = "the global spellings without the macro",
         lines = c("#include <MarTide.h>", global_user), ok = TRUE),
    list(label = "the global spellings without the macro, then cpp11.hpp",
         lines = c("#include <MarTide.h>", "#include <cpp11.hpp>", global_user), ok = TRUE),
    # Without the macro the model code mean meets Rcpp's mean(): the fault
    # the macro exists for, which this test must be able to see.
    list(label = "MarTide.h without the macro, then Rcpp's mean()",
         lines = c("#include <MarTide.h>", "#include <Rcpp.h>", "using namespace Rcpp;",
                   "double m(NumericVector v) { return mean(v); }"),
         ok = FALSE, error = "ambiguous"),
    list(label = "MarTide.h without the macro, then the Rcpp header",
         lines = c("#include <MarTide.h>", "#include <MarTideRcpp.h>"),
         ok = FALSE, error = "MarTideRcpp.h must come before any other MarTide header"),
    list(label = "MarTide.h without the macro, then the cpp11 header",
         lines = c("#include <MarTide.h>", "#include <MarTideCpp11.h>"),
         ok = FALSE, error = "MarTideCpp11.h must come before any other MarTide header"))
  for (case in cases) {
    out <- compile_unit(case$lines)
    expect(identical(out$ok, case$ok),
           sprintf("%s: compiled %s, expected %s:\n%s", case$label, out$ok, case$ok, out$output))
    if (!case$ok) expect_match(out$output, case$error, fixed = TRUE, label = case$label)
  }
})

test_that("the adapter headers include nothing of the other framework, and MarTide.h neither", {
  include <- system.file("include", package = "MarTide")
  includes_of <- function(file) {
    lines <- readLines(file.path(include, file))
    sub('^#include [<"]([^>"]+)[>"].*$', "\\1", grep("^#include", lines, value = TRUE))
  }
  cases <- list(
    list(header = "MarTideRcpp.h", includes = c("Rcpp.h", "MarTide.h")),
    list(header = "MarTideCpp11.h", includes = c("cpp11/protect.hpp", "MarTide.h")))
  for (case in cases)
    expect_identical(includes_of(case$header), case$includes, label = case$header)
  # The umbrella header includes the subsystems' headers only: no framework,
  # and neither adapter.
  umbrella <- includes_of("MarTide.h")
  expect_true(all(grepl("^Mar[A-Za-z0-9]+[.]h$", umbrella)), label = paste(umbrella, collapse = ", "))
  expect_false(any(c("MarTideRcpp.h", "MarTideCpp11.h") %in% umbrella))
  expect_true(all(file.exists(file.path(include, umbrella))))
})

test_that("R errors that leave a framework entry release the framework's vectors and MarTide's results", {
  x <- MarQuant(matrix(1, 1, 1))
  # 2^20 doubles: 8 MB, which 50 leaked calls would keep as 400 MB.
  big <- 2^20
  fails <- function() stop("a callback fails")
  for (framework in names(framework_examples)) {
    pkg <- framework_examples[[framework]]
    rows <- list(
      list(label = "an R error in MarTide's call, holding a vector",
           f = function() example_fun(pkg, "failHolding")(x, big)),
      list(label = "a callback through the framework fails, holding a vector",
           f = function() example_fun(pkg, "callBack")(fails, tolower(framework), big)),
      list(label = "a callback through MarTide's r_call fails, holding a vector",
           f = function() example_fun(pkg, "callBack")(fails, "mar", big)),
      list(label = "Rf_error past every wrapper, holding a result",
           f = function() example_fun(pkg, "failHoldingResult")(heap_quant(big))))
    for (row in rows) {
      label <- paste(framework, row$label, sep = ": ")
      expect_false(is.null(error_of(row$f())), label = label)
      expect_lt(heap_growth(row$f, 50), 10, label = label)
    }
  }
})

test_that("errors that leave a framework entry keep their message and condition class", {
  x <- MarQuant(matrix(c(100, 60, 30), 3, 1), dimnames = list(age = 1:3, year = 2021))
  own <- function() stop(errorCondition("the callback's own words", class = "ownError"))
  missing_slot <- error_of(methods::slot(x, "no.such.slot"))$message
  for (framework in names(framework_examples)) {
    pkg <- framework_examples[[framework]]
    cases <- list(
      list(label = "a callback through the framework",
           call = function() example_fun(pkg, "callBack")(own, tolower(framework), 10L),
           message = "the callback's own words", class = "ownError"),
      list(label = "a callback through MarTide's r_call",
           call = function() example_fun(pkg, "callBack")(own, "mar", 10L),
           message = "the callback's own words", class = "ownError"),
      list(label = "a user's own C++ exception",
           call = function() example_fun(pkg, "throwOwn")("om_step: inputs do not match n"),
           message = "om_step: inputs do not match n", class = "error"),
      list(label = "MarTide's own exception from at()",
           call = function() example_fun(pkg, "outOfRange")(x, 9L),
           message = paste("QuantView::at(9, 2021, 1, 1, 1, 1) is out of range: age 1:3,",
                           "year 2021:2021, unit 1:1, season 1:1, area 1:1, iter 1 up (one serves all)"),
           class = "error"),
      list(label = "R's error in MarTide's call",
           call = function() example_fun(pkg, "failHolding")(x, 10L),
           message = missing_slot, class = "error"))
    for (case in cases) {
      label <- paste(framework, case$label, sep = ": ")
      e <- error_of(case$call())
      expect_identical(e$message, case$message, label = label)
      expect_true(case$class %in% e$class, label = label)
    }
    expect_identical(example_fun(pkg, "outOfRange")(x, 2L), 60, label = framework)
  }
})

test_that("the example packages' functions give n exp(-m) under the names of n", {
  n <- MarQuant(matrix(c(100, 60, 30), 3, 2), units = "1000",
                dimnames = list(age = 1:3, year = 2021:2022))
  m <- MarQuant(matrix(0.2, 3, 2), dimnames = dimnames(n))
  for (pkg in framework_examples) {
    skip_if_no_example(pkg)
    out <- getExportedValue(pkg, "survive")(n, m)
    expect_identical(dimnames(out), dimnames(n), label = pkg)
    expect_equal(as.vector(out@.Data), rep(c(100, 60, 30) * exp(-0.2), 2), label = pkg)
    expect_identical(example_fun(pkg, "meanValue")(c(1, 2, 6)), 3, label = pkg)
  }
})

test_that("the example packages' registration code is what compileAttributes() and cpp_register() write", {
  skip_if_not_installed("Rcpp")
  skip_if_not_installed("decor")
  cases <- list(
    list(dir = "rcpp", files = c("R/RcppExports.R", "src/RcppExports.cpp"),
         write = function(path) Rcpp::compileAttributes(path)),
    list(dir = "cpp11", files = c("R/cpp11.R", "src/cpp11.cpp"),
         write = function(path) cpp11::cpp_register(path, quiet = TRUE)))
  for (case in cases) {
    source <- example_source(case$dir)
    copy <- tempfile("example")
    dir.create(copy)
    file.copy(source, copy, recursive = TRUE)
    path <- file.path(copy, basename(source))
    unlink(file.path(path, case$files))
    case$write(path)
    for (file in case$files)
      expect_identical(readLines(file.path(path, file)), readLines(file.path(source, file)),
                       label = paste(case$dir, file))
    unlink(copy, recursive = TRUE)
  }
})

test_that("an R error through the Rcpp adapter leaves MarTide's continuation token alive", {
  skip_if_no_example(framework_examples[["Rcpp"]])
  # Rcpp releases the token it resumes: the adapter preserves it first, or
  # Rcpp's release drops the library's own hold on it, a collection frees
  # it, new objects take its cell, and the library's next guarded calls
  # write into them. A fresh process, since the fault may crash it.
  out <- run_r(c(
    "suppressPackageStartupMessages(library(MarTide))",
    "x <- MarQuant(matrix(1, 1, 1))",
    "fail <- get('failHolding', envir = asNamespace('MarTideRcppExample'))",
    "stopifnot(inherits(tryCatch(fail(x, 10L), error = identity), 'error'))",
    "invisible(gc(full = TRUE))",
    "cells <- as.pairlist(as.list(seq_len(2e5)))",
    "for (k in 1:5) TestMarQuant(x)",
    "invisible(gc(full = TRUE))",
    "cat(identical(as.list(cells), as.list(seq_len(2e5))))"))
  expect_identical(out, "TRUE")
})

test_that("code compiled on the fly with Rcpp or cpp11 runs on MarTide without link flags, first or after other code", {
  skip_if_not_installed("Rcpp")
  skip_if_not_installed("cpp11")
  # A function on MarTide's views and one on nothing of MarTide's, for each
  # framework; the first MarTide function is compiled in a fresh session,
  # the second after the other code.
  total <- function(name, entry) c(
    sprintf("double %s(SEXP x) {", name),
    sprintf("  return %s([&] {", entry),
    "    mar::QuantView v(x);",
    "    double sum = 0;",
    "    for (int y = v.minyr(); y <= v.maxyr(); ++y)",
    "      for (int a = v.minquant(); a <= v.maxquant(); ++a) sum += v.at(a, y, 1, 1, 1, 1);",
    "    return sum;",
    "  });",
    "}")
  frameworks <- list(
    Rcpp = list(
      mar = function(name) c("// [[Rcpp::depends(MarTide)]]", "#include <MarTideRcpp.h>",
                             "// [[Rcpp::export]]", total(name, "mar::rcpp_entry")),
      other = c("#include <Rcpp.h>", "// [[Rcpp::export]]",
                "int twice(int x) { return 2 * x; }"),
      compile = "Rcpp::sourceCpp"),
    cpp11 = list(
      mar = function(name) c("#include <MarTideCpp11.h>", "#include <cpp11.hpp>",
                             "[[cpp11::linking_to(\"MarTide\")]]", "[[cpp11::register]]",
                             total(name, "mar::cpp11_entry")),
      other = c("#include <cpp11.hpp>", "[[cpp11::register]]",
                "int twice(int x) { return 2 * x; }"),
      compile = "cpp11::cpp_source"))
  for (framework in names(frameworks)) {
    f <- frameworks[[framework]]
    files <- c(first = tempfile(fileext = ".cpp"), other = tempfile(fileext = ".cpp"),
               second = tempfile(fileext = ".cpp"))
    writeLines(f$mar("firstTotal"), files[["first"]])
    writeLines(f$other, files[["other"]])
    writeLines(f$mar("secondTotal"), files[["second"]])
    out <- run_r(c(
      "Sys.unsetenv(c('PKG_LIBS', 'PKG_CPPFLAGS'))",
      # The compilers it starts are not under the sanitizers' test.
      sprintf("Sys.setenv(ASAN_OPTIONS = %s)", deparse(child_asan_options())),
      sprintf("%s(%s)", f$compile, deparse(files[["first"]])),
      "x <- MarTide::MarQuant(matrix(1:6 + 0.5, 2))",
      "cat(firstTotal(x), '\\n')",
      "cat(tryCatch(firstTotal(1), error = conditionMessage), '\\n')",
      sprintf("%s(%s)", f$compile, deparse(files[["other"]])),
      "cat(twice(21L), '\\n')",
      sprintf("%s(%s)", f$compile, deparse(files[["second"]])),
      "cat(secondTotal(x), firstTotal(x), '\\n')"))
    unlink(files)
    expect_identical(trimws(tail(out, 4)),
                     c("24", "QuantView::at(0, 0, 1, 1, 1, 1): the view is empty (InitFlag() is false)",
                       "42", "24 24"), label = framework)
  }
})
