# Runs the test suite against the installed package and prints a closing
# line "testthat: N passed, N failed". With MARTIDE_REQUIRE_ALL=true a
# skipped test fails the run: every library must have been built.
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1] else "tests/testthat"
filter <- if (length(args) > 1) args[2] else NULL

library(testthat)
library(MarTide)
res <- as.data.frame(test_dir(dir, filter = filter, package = "MarTide",
                              load_package = "installed",
                              reporter = "summary", stop_on_failure = FALSE))
passed <- sum(res$nb) - sum(res$failed) - sum(res$skipped)
failed <- sum(res$failed) + sum(res$error)
skipped <- sum(res$skipped)
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
require_all <- identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")
if (failed > 0 || (require_all && skipped > 0)) quit(status = 1)
