# Runs the test suite against the installed package and prints a closing
# line "testthat: N passed, N failed, N skipped". The suite is the package's
# own tests and, when the directory given is the package's (the default),
# the tests of the example packages beside it (examples/), each against its
# installed package: their checks (make forecast, mse, frameworks) leave the
# tests to this run, so each test runs once.
#
#   Rscript tools/run-tests.R [dir [filter]]
#
# `filter` is a regular expression on the test files' names (testthat's
# filter), applied to every directory. With MARTIDE_REQUIRE_ALL=true a
# skipped test, or an example package that is not installed, fails the run:
# every library must have been built. R's "stack imbalance" reports fail it
# too: R prints them on the console's error stream without raising a
# condition, so the stream is copied through tee into a file and searched
# once the suite has run.
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1] else "tests/testthat"
filter <- if (length(args) > 1) args[2] else NULL
require_all <- identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")

library(testthat)
library(MarTide)

# The directories to run, named by the package each tests: the one whose
# DESCRIPTION is two levels up (tests/testthat, examples/mse/tests/testthat).
package_of <- function(dir) read.dcf(file.path(dirname(dirname(dir)), "DESCRIPTION"), "Package")[1]
suites <- stats::setNames(dir, package_of(dir))
if (names(suites) == "MarTide") {
  for (example in Sys.glob(file.path(dirname(dirname(dir)), "examples", "*", "tests", "testthat")))
    suites[[package_of(example)]] <- example
}

# Whether a directory holds a test file that the filter selects.
selects <- function(dir) {
  files <- sub("^test-?(.*)\\.[rR]$", "\\1",
               list.files(dir, "^test.*\\.[rR]$"))
  length(files) > 0 && (is.null(filter) || any(grepl(filter, files)))
}

messages_file <- tempfile("run-tests-", fileext = ".txt")
# R flushes the stream after every message, so tee passes each one on at once.
messages <- pipe(sprintf("tee %s >&2", shQuote(messages_file)), open = "w")
sink(messages, type = "message")
missing <- character()
res <- tryCatch({
  results <- list()
  for (pkg in names(suites)) {
    if (!selects(suites[[pkg]])) next
    if (!requireNamespace(pkg, quietly = TRUE)) {
      missing <- c(missing, pkg)
      next
    }
    results[[pkg]] <- as.data.frame(
      test_dir(suites[[pkg]], filter = filter, package = pkg,
               load_package = "installed", reporter = "summary",
               stop_on_failure = FALSE))
  }
  do.call(rbind, unname(lapply(results, function(r)
    r[c("nb", "failed", "skipped", "error")])))
}, finally = {
  sink(type = "message")
  close(messages)
})
imbalances <- grep("stack imbalance", readLines(messages_file), value = TRUE,
                   fixed = TRUE)
unlink(messages_file)
passed <- sum(res$nb) - sum(res$failed) - sum(res$skipped)
failed <- sum(res$failed) + sum(res$error)
skipped <- sum(res$skipped)
if (length(missing)) {
  cat(sprintf("run-tests: the tests of %s did not run: not installed\n",
              paste(missing, collapse = ", ")))
  skipped <- skipped + length(missing)
}
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
if (length(imbalances)) {
  cat(sprintf("run-tests: R reported %d protection stack imbalances:\n",
              length(imbalances)), paste0("  ", imbalances, "\n"), sep = "")
}
if (failed > 0 || (require_all && skipped > 0) || length(imbalances)) quit(status = 1)
