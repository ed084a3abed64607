# Importing from MarTide makes R load MarTide's namespace, and with it the
# MarTide.so that this package's library links, before this package's own
# library.

#' MarTideMSE: a management-strategy evaluation built on MarTide
#'
#' A worked example of a simulation loop on the MarTide class library:
#' [mseRun()] steps an operating model one year at a time, with a
#' management procedure in R and one native step a year that writes into a
#' working stock and a working survey index in place; [mseParams()] builds its inputs, and
#' [summary()][summary.mseResult] and [plot()][plot.mseResult] show what
#' came out.
#'
#' @keywords internal
#' @importFrom MarTide MarQuant MarStock MarIndexSurvey workingStock expandIters
#'   releaseStock
#' @useDynLib MarTideMSE, .registration = TRUE, .fixes = "C_"
"_PACKAGE"

# The package's errors: conditions of class "mseError" without the call,
# whose message says how to mend the input.
.mseStop <- function(...) {
  stop(errorCondition(paste0(...), class = "mseError", call = NULL))
}
