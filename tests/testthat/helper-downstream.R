# The example package built on MarTide (examples/forecast), which the
# README's test command installs next to MarTide. Inside R CMD check it may
# be absent and its tests skip; with MARTIDE_REQUIRE_ALL=true its absence is
# an error instead.
skip_if_no_downstream <- function() {
  if (requireNamespace("MarTideForecast", quietly = TRUE)) return(invisible())
  if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true"))
    stop("the example package MarTideForecast is not installed")
  skip("MarTideForecast is not installed")
}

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
