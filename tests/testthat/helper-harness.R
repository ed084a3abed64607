# Calls into the native test harness (tests/native), which links against
# MarCoreClasses the way a downstream user's code does. Tests that use it
# skip when it is not built.
harness <- function(name, ...) {
  skip_if_no_native("MarTideHarness")
  .Call(name, ..., PACKAGE = "MarTideHarness")
}

# The nine numbers of MarQuant::Init(minquant, maxquant, minyr, maxyr,
# nunits, nseasons, nareas, niters, value).
init_args <- function(minquant, maxquant, minyr, maxyr, nunits = 1,
                      nseasons = 1, nareas = 1, niters = 1, value = 0) {
  c(minquant, maxquant, minyr, maxyr, nunits, nseasons, nareas, niters, value)
}

# The smallest int, R's integer NA, as the library's int fields hold it.
int_min <- -2147483648
