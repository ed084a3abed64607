# The C++ compiler R builds packages with, as a command and its options.
compiler_command <- function() {
  cxx <- tryCatch(system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX"),
                          stdout = TRUE, stderr = FALSE), error = function(e) character())
  if (!length(cxx) || !nzchar(cxx[1])) return(character())
  strsplit(trimws(cxx[1]), " +")[[1]]
}

skip_if_no_compiler <- function() {
  skip_if(!length(compiler_command()) || !nzchar(system.file("include", package = "MarTide")),
          "no C++ compiler or no installed headers")
}

# Compiles the lines (syntax only) against the installed headers:
# list(status, output), the compiler's exit status and its messages.
compile_snippet <- function(lines, options = character()) {
  source <- tempfile(fileext = ".cpp")
  on.exit(unlink(source))
  writeLines(lines, source)
  cxx <- compiler_command()
  args <- c(cxx[-1], "-fsyntax-only", options,
            paste0("-I", system.file("include", package = "MarTide")),
            paste0("-I", R.home("include")), source)
  # Under the sanitizers R's environment preloads their runtime, whose leak
  # check would fail the compiler's own exit.
  output <- suppressWarnings(system2(cxx[1], args, stdout = TRUE, stderr = TRUE,
                                     env = c("LD_PRELOAD=", "ASAN_OPTIONS=detect_leaks=0")))
  list(status = if (is.null(attr(output, "status"))) 0L else attr(output, "status"),
       output = output)
}
