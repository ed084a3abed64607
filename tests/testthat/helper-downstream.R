# The example package built on MarTide (examples/forecast), which the
# README's test command installs next to MarTide. Inside R CMD check it may
# be absent and its tests skip; with MARTIDE_REQUIRE_ALL=true its absence is
# an error instead.
downstream_package <- "MarTideForecast"
skip_if_no_downstream <- function() skip_if_no_example(downstream_package)

# The same for any of the example packages: MarTideForecast, and those
# written with Rcpp and cpp11 (examples/rcpp, examples/cpp11).
skip_if_no_example <- function(pkg) {
  if (!has_example(pkg)) skip(paste(pkg, "is not installed"))
}

# Whether an example package is installed; with MARTIDE_REQUIRE_ALL=true it
# must be. No repository has the example packages, and R CMD check reads
# `pkg::f` and requireNamespace("pkg") in the tests as dependencies that
# DESCRIPTION must declare: the tests name them through a variable and reach
# their functions with example_fun().
has_example <- function(pkg) {
  if (requireNamespace(pkg, quietly = TRUE)) return(TRUE)
  if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true"))
    stop("the example package ", pkg, " is not installed")
  FALSE
}

example_fun <- function(pkg, name) getExportedValue(pkg, name)

# Runs R code in a fresh R process with the given library paths first and
# returns what it prints. A process that fails, or runs past `timeout`
# seconds (0: no limit), is an error.
run_r <- function(code, libs = character(), timeout = 0) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(sprintf(".libPaths(c(%s, .libPaths()))",
                       paste(deparse(libs), collapse = "")), code), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- suppressWarnings(system2(rscript, c("--vanilla", shQuote(script)),
                                  stdout = TRUE, stderr = TRUE, timeout = timeout))
  status <- attr(out, "status")
  if (!is.null(status) && status != 0)
    stop("R failed:\n", paste(out, collapse = "\n"))
  out
}

# Shared libraries mapped into this process whose file is called `file`.
mapped_files <- function(file) {
  maps <- readLines("/proc/self/maps")
  paths <- sub("^.* ", "", maps)
  unique(paths[basename(paths) == file])
}

# The source tree's tools/ directory, beside the tests; skips outside it.
source_tool <- function(name) {
  tool <- file.path("..", "..", "tools", name)
  if (!file.exists(tool)) {
    if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true"))
      stop("tools/", name, " is not beside the tests")
    skip("the source tree's tools/ is not beside the tests")
  }
  env <- new.env()
  sys.source(tool, envir = env)
  env
}

# Compiles the lines against the installed headers with R's compiler and
# links them into a shared object as Windows would: against R alone, every
# symbol defined (-z defs). Every inline function of the headers is compiled
# (-fkeep-inline-functions, known to g++), so that what any of them calls is
# part of the link. list(ok, output, so).
link_against_r <- function(lines, options = character()) {
  dir <- tempfile("link")
  dir.create(dir)
  source <- file.path(dir, "unit.cpp")
  so <- file.path(dir, "unit.so")
  writeLines(lines, source)
  cxx <- compiler_command()
  run <- function(args) {
    out <- suppressWarnings(system2(cxx[1], c(cxx[-1], args), stdout = TRUE, stderr = TRUE,
                                    env = c("LD_PRELOAD=", "ASAN_OPTIONS=detect_leaks=0")))
    list(ok = is.null(attr(out, "status")), output = paste(out, collapse = "\n"))
  }
  compiled <- run(c("-fpic", "-c", options,
                    paste0("-I", system.file("include", package = "MarTide")),
                    paste0("-I", R.home("include")), source, "-o", file.path(dir, "unit.o")))
  if (!compiled$ok) return(c(compiled, so = so))
  linked <- run(c("-shared", "-o", so, file.path(dir, "unit.o"), "-Wl,-z,defs",
                  paste0("-L", file.path(R.home(), "lib")), "-lR"))
  c(linked, so = so)
}

# The libraries a shared object names as needed (readelf -d).
needed_libraries <- function(so) {
  out <- system2("readelf", c("-d", shQuote(so)), stdout = TRUE)
  sub("^.*\\[(.*)\\]$", "\\1", grep("(NEEDED)", out, value = TRUE, fixed = TRUE))
}

# The undefined dynamic symbols of a shared object, demangled.
undefined_symbols <- function(so) {
  out <- system2("nm", c("-D", "--undefined-only", "-C", shQuote(so)), stdout = TRUE)
  sub("^\\s*U\\s+", "", out)
}

# ASAN_OPTIONS for a program that R starts under the sanitizers (a compiler,
# R CMD INSTALL): the runtime stays preloaded, since an instrumented MarTide
# may be loaded, but the program's own leaks at exit are not under test.
child_asan_options <- function() {
  options <- Sys.getenv("ASAN_OPTIONS")
  paste0(if (nzchar(options)) paste0(options, ":"), "detect_leaks=0")
}

# Installs, into a new library, a package that links MarTide's shared object
# through LdFlags() and calls the library directly (MARTIDE_LINKED): the
# linked route. Returns the library's directory.
install_linked_package <- function() {
  root <- tempfile("linked")
  pkg <- file.path(root, "MarTideLinked")
  dir.create(file.path(pkg, "src"), recursive = TRUE)
  dir.create(file.path(pkg, "R"))
  writeLines(c("Package: MarTideLinked", "Version: 0.1", "Title: Linked Route",
               "Description: Links MarTide's shared object.", "License: GPL (>= 2)",
               "Authors@R: person('A', 'B', role = c('aut', 'cre'), email = 'a@b.org')",
               "Imports: MarTide", "LinkingTo: MarTide"), file.path(pkg, "DESCRIPTION"))
  writeLines(c("useDynLib(MarTideLinked, .registration = TRUE)", "importFrom(MarTide, MarQuant)",
               "export(total)"),
             file.path(pkg, "NAMESPACE"))
  writeLines("total <- function(x) .Call(C_total, x)", file.path(pkg, "R", "total.R"))
  writeLines(c("PKG_CPPFLAGS = -DMARTIDE_LINKED",
               'PKG_LIBS = $(shell "${R_HOME}/bin/Rscript" -e "MarTide::LdFlags()")'),
               file.path(pkg, "src", "Makevars"))
  writeLines(c(
    "#include <MarTide.h>",
    "#include <R_ext/Rdynload.h>",
    "extern \"C\" SEXP total(SEXP x) {",
    "  return mar::guarded_entry([&] {",
    "    mar::QuantView v(x);",
    "    double sum = 0;",
    "    for (int y = v.minyr(); y <= v.maxyr(); ++y)",
    "      for (int a = v.minquant(); a <= v.maxquant(); ++a) sum += v(a, y, 1, 1, 1, 1);",
    "    return mar::ReturnDouble(sum);",
    "  });",
    "}",
    "static const R_CallMethodDef calls[] = {{\"C_total\", (DL_FUNC) &total, 1}, {NULL, NULL, 0}};",
    "extern \"C\" void R_init_MarTideLinked(DllInfo* dll) {",
    "  R_registerRoutines(dll, NULL, calls, NULL, NULL);",
    "  R_useDynamicSymbols(dll, FALSE);",
    "}"), file.path(pkg, "src", "total.cpp"))
  lib <- file.path(root, "lib")
  dir.create(lib)
  out <- suppressWarnings(system2(file.path(R.home("bin"), "R"),
                                  c("CMD", "INSTALL", "--no-test-load", "-l", shQuote(lib), shQuote(pkg)),
                                  stdout = TRUE, stderr = TRUE,
                                  env = paste0("ASAN_OPTIONS=", shQuote(child_asan_options()))))
  if (!is.null(attr(out, "status")))
    stop("the linked package did not install:\n", paste(out, collapse = "\n"))
  lib
}
