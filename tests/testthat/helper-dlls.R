# The native libraries under test. The package's own library is always
# there; the standalone library, the native test harness and the example
# consumer are built by CMake and named by environment variables (the
# README's test command sets them). Inside R CMD check they may be absent,
# and the tests that need them skip; with MARTIDE_REQUIRE_ALL=true a missing
# one is an error instead.

.native_paths <- c(
  MarCoreClasses = "MARTIDE_CORE_LIB",
  MarTideHarness = "MARTIDE_HARNESS_LIB",
  MarTideBiomass = "MARTIDE_EXAMPLE_LIB"
)

# Loads the named library once, or returns FALSE when it is not built.
native_available <- function(name) {
  if (name == "MarTide" || name %in% names(getLoadedDLLs())) return(TRUE)
  path <- Sys.getenv(.native_paths[[name]])
  if (!nzchar(path) || !file.exists(path)) {
    if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true"))
      stop("native library ", name, " is not built (", .native_paths[[name]],
           " = '", path, "')")
    return(FALSE)
  }
  # The standalone library must come first: the harness and the example
  # link against it.
  if (name != "MarCoreClasses") native_available("MarCoreClasses")
  dyn.load(path)
  TRUE
}

skip_if_no_native <- function(name) {
  if (!native_available(name))
    skip(paste(name, "is not built"))
}

# Names of the libraries that answer the entry-point tests.
test_dlls <- function() {
  c("MarTide", if (native_available("MarCoreClasses")) "MarCoreClasses")
}

# Calls an entry point of the named library.
entry <- function(dll, name, ...) .Call(name, ..., PACKAGE = dll)

# Calls an entry point through the harness, which measures R's protection
# stack around the call: list(value, before, after).
entry_depth <- function(dll, name, ...) {
  skip_if_no_native("MarTideHarness")
  address <- getNativeSymbolInfo(name, PACKAGE = dll)$address
  .Call("harness_call_depth", address, list(...), PACKAGE = "MarTideHarness")
}
