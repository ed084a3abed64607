# The view checks (examples/forecast/src/view_checks.cpp) are built twice:
# into the example package, which links the package's own MarTide.so, and
# into the native harness, which links the standalone library. A view test
# runs on both.
view_dlls <- function() {
  skip_if_no_downstream()
  skip_if_no_native("MarTideHarness")
  c("MarTideForecast", "MarTideHarness")
}

# The builds of the view checks that are available, without skipping.
available_view_dlls <- function() {
  c(if (requireNamespace(downstream_package, quietly = TRUE)) downstream_package,
    if (native_available("MarTideHarness")) "MarTideHarness")
}

# The routines carry the example package's prefix in both builds.
view_call <- function(dll, name, ...) {
  .Call(paste0("MarTideForecast_", name), ..., PACKAGE = dll)
}
