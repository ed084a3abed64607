# The example packages written with Rcpp and with cpp11 on MarTide
# (examples/rcpp, examples/cpp11), which `make test` builds, checks and
# installs next to MarTide. Both export the same internal functions.
framework_examples <- c(Rcpp = "MarTideRcppExample", cpp11 = "MarTideCpp11Example")

# An internal function of an installed example package.
example_fun <- function(pkg, name) {
  skip_if_no_example(pkg)
  get(name, envir = asNamespace(pkg), inherits = FALSE)
}

# The growth of R's heap, in MB after a full collection, over `times` calls
# of f that fail with an R error.
heap_growth <- function(f, times) {
  used <- function() {
    invisible(gc())
    sum(gc()[, 2])
  }
  before <- used()
  for (k in seq_len(times)) tryCatch(f(), error = function(e) NULL)
  used() - before
}

# A quant array of `n` values (one age, n years), about n * 8 bytes.
heap_quant <- function(n) MarQuant(array(1, c(1, n)), dimnames = list(age = 1, year = seq_len(n)))

# The error a call gives: list(message, class).
error_of <- function(expr) {
  e <- tryCatch({
    expr
    NULL
  }, error = identity)
  if (is.null(e)) return(NULL)
  list(message = conditionMessage(e), class = class(e))
}

# The source tree's directory of an example package; skips outside it.
example_source <- function(dir) {
  path <- testthat::test_path("..", "..", "examples", dir)
  if (!dir.exists(path)) skip(paste("no source tree of examples", dir))
  normalizePath(path)
}

# Compiles one translation unit, given as lines, with R's C++ compiler and
# the include paths of MarTide, Rcpp and cpp11; checks the syntax only.
# list(ok, output).
compile_unit <- function(lines) {
  file <- tempfile(fileext = ".cpp")
  on.exit(unlink(file))
  writeLines(lines, file)
  r <- file.path(R.home("bin"), "R")
  config <- function(what) system2(r, c("CMD", "config", what), stdout = TRUE)
  includes <- vapply(c("MarTide", "Rcpp", "cpp11"), function(pkg)
    paste0("-I", shQuote(system.file("include", package = pkg, mustWork = TRUE))), "")
  cxx <- strsplit(config("CXX"), " +")[[1]]
  args <- c(cxx[-1], config("--cppflags"), includes, "-fsyntax-only", shQuote(file))
  # Without a sanitizer runtime that the suite's R may have preloaded: the
  # compiler is not under test, and its leaks at exit would fail it.
  out <- suppressWarnings(system2(cxx[1], args, stdout = TRUE, stderr = TRUE,
                                  env = "LD_PRELOAD="))
  list(ok = is.null(attr(out, "status")), output = paste(out, collapse = "\n"))
}
