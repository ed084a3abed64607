# Runs the test suite against the installed package and prints a closing
# line "testthat: N passed, N failed". With MARTIDE_REQUIRE_ALL=true a
# skipped test fails the run: every library must have been built. R's
# "stack imbalance" reports fail it too: R prints them on the console's error
# stream without raising a condition, so the stream is copied through tee into
# a file and searched once the suite has run.
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1] else "tests/testthat"
filter <- if (length(args) > 1) args[2] else NULL

library(testthat)
library(MarTide)

messages_file <- tempfile("run-tests-", fileext = ".txt")
# R flushes the stream after every message, so tee passes each one on at once.
messages <- pipe(sprintf("tee %s >&2", shQuote(messages_file)), open = "w")
sink(messages, type = "message")
res <- tryCatch(
  as.data.frame(test_dir(dir, filter = filter, package = "MarTide",
                         load_package = "installed",
                         reporter = "summary", stop_on_failure = FALSE)),
  finally = {
    sink(type = "message")
    close(messages)
  })
imbalances <- grep("stack imbalance", readLines(messages_file), value = TRUE,
                   fixed = TRUE)
unlink(messages_file)
passed <- sum(res$nb) - sum(res$failed) - sum(res$skipped)
failed <- sum(res$failed) + sum(res$error)
skipped <- sum(res$skipped)
cat(sprintf("testthat: %d passed, %d failed, %d skipped\n", passed, failed, skipped))
if (length(imbalances)) {
  cat(sprintf("run-tests: R reported %d protection stack imbalances:\n",
              length(imbalances)), paste0("  ", imbalances, "\n"), sep = "")
}
require_all <- identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")
if (failed > 0 || (require_all && skipped > 0) || length(imbalances)) quit(status = 1)
