#' Linker flags for R packages built on MarTide
#'
#' Prints the flags that link a package's native code against MarTide's own
#' shared library, the copy that `library(MarTide)` loads. A package that
#' builds on MarTide puts `LinkingTo: MarTide` and `Imports: MarTide` in its
#' DESCRIPTION (the headers come from `LinkingTo`) and this line in its
#' `src/Makevars`:
#'
#' ```
#' PKG_LIBS = $(shell "${R_HOME}/bin/Rscript" -e "MarTide::LdFlags()")
#' ```
#'
#' The flags name the installed library by its directory (`-L`), record that
#' directory as the run-time search path (`-Wl,-rpath`) and link the file
#' `MarTide.so` itself. When R loads the downstream package, the dynamic
#' linker finds the copy of `MarTide.so` that is already loaded, so the
#' process holds one MarTide library: one unwind token, one set of
#' out-of-bounds sentinels. The flags hold the installed path, so a package
#' built on MarTide is rebuilt when MarTide is installed somewhere else.
#'
#' @return The flags, invisibly; they are also printed, without a newline,
#'   for `$(shell ...)` in a Makevars file.
#' @examples
#' LdFlags()
#' @export
LdFlags <- function() {
  flags <- .ldFlags(.libsDir())
  cat(flags)
  invisible(flags)
}

# The directory holding the installed MarTide.so (libs/ or, on a multiarch
# build, its architecture subdirectory).
.libsDir <- function() {
  libs <- system.file("libs", package = "MarTide", mustWork = TRUE)
  arch <- .Platform$r_arch
  if (nzchar(arch) && dir.exists(file.path(libs, arch)))
    libs <- file.path(libs, arch)
  normalizePath(libs, winslash = "/", mustWork = TRUE)
}

.ldFlags <- function(dir) {
  # Make splits $(shell ...) output on blanks and the shell reads the link
  # line: a directory with blanks or quotes has to be quoted.
  quoted <- if (grepl("[^A-Za-z0-9_./+:=@%,-]", dir)) shQuote(dir) else dir
  paste0("-L", quoted, " -Wl,-rpath,", quoted, " -l:MarTide",
         .Platform$dynlib.ext)
}
