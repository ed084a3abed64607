# Importing from MarTide makes R load MarTide's namespace, and with it the
# MarTide.so that this package's library links, before this package's own
# library.

#' MarTideForecast: catch-target forecasts built on MarTide
#'
#' A worked example of an R package with native code written against the
#' MarTide class library: [forecast()] runs it on views of R's arrays,
#' [forecastTree()] on the library's storage tree, and [forecastR()] is the
#' same forecast in R.
#'
#' @keywords internal
#' @importFrom MarTide MarQuant
#' @useDynLib MarTideForecast, .registration = TRUE, .fixes = "C_"
#' @importFrom methods is new slot slot<-
"_PACKAGE"
