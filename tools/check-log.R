# Fails when R CMD check reported an error or a warning.
log <- readLines(commandArgs(trailingOnly = TRUE)[1])
bad <- grep("\\.\\.\\. (ERROR|WARNING)$", log, value = TRUE)
status <- grep("^Status:", log, value = TRUE)
cat(status, sep = "\n")
if (length(bad)) {
  cat("R CMD check reported:\n", paste(bad, collapse = "\n"), "\n")
  quit(status = 1)
}
