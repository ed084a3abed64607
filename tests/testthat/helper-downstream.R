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
