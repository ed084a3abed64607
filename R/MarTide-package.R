#' MarTide: native classes for fisheries quant arrays, stocks and fleets
#'
#' MarTide defines the S4 classes of a fisheries framework (quant arrays,
#' stocks, populations, stock-recruitment fits, indices, catches and fleets)
#' and a C++ library that turns them into native objects addressed by real
#' ages and years and back. [TestMarQuant()] and [catchesWtByMetier()] call
#' the native library from R, and so do the round trips of stocks,
#' populations and catches, [TestMarStock()], [TestMarBiol()] and
#' [TestMarCatch()], and of lists of quant arrays and fleets,
#' [TestMarQuant2()] and [TestMarFleet()]; [MarQuant()] and the other
#' constructors build the objects.
#'
#' `vignette("getting-started", package = "MarTide")` tells the story from
#' a matrix of numbers at age to a plot of a round trip's result.
#'
#' The native headers are installed in `system.file("include", package =
#' "MarTide")`; `MarTide.h` includes them all. Native model code reads R's
#' arrays in place through `mar::QuantView` and writes new ones through
#' `mar::QuantResult` (`MarQuantView.h`); [restoreMeta()] puts an input's
#' names, units and layout back on what the native classes write.
#'
#' @keywords internal
#' @useDynLib MarTide, .registration = TRUE, .fixes = "C_"
#' @import methods
#' @importFrom stats residuals
"_PACKAGE"
