#' Survivors of natural mortality
#'
#' @param n a "MarQuant" of numbers at age.
#' @param m a "MarQuant" of natural mortality.
#' @return n * exp(-m), shaped and named like n; NA where m has no value.
survive <- function(n, m) restoreMeta(surviveNative(n, alignQuant(m, n)), n)
