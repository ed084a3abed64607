#' Linker flags for R packages that link MarTide's shared library
#'
#' A package built on MarTide needs none of this: `LinkingTo: MarTide` and
#' `Imports: MarTide` in its DESCRIPTION are enough on every platform, and
#' its native code calls MarTide's library through a table that MarTide
#' registers with R (see `MarTideApi.h`). `LdFlags()` serves the linked
#' route, on Linux, for a package that calls the library's functions
#' directly: its `src/Makevars` says
#'
#' ```
#' PKG_CPPFLAGS = -DMARTIDE_LINKED
#' PKG_LIBS = $(shell "${R_HOME}/bin/Rscript" -e "MarTide::LdFlags()")
#' ```
#'
#' which needs GNU make and GNU ld's flags. The flags name the installed
#' library by its directory (`-L`), record that directory as the run-time
#' search path (`-Wl,-rpath`) and link the file `MarTide.so` itself. When R
#' loads the package, the dynamic linker finds the copy of `MarTide.so` that
#' is already loaded (by its soname), so the process holds one MarTide
#' library. The flags hold the installed path, so such a package is rebuilt
#' when MarTide is installed somewhere else.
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
