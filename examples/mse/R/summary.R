# Summaries and a plot of a run of mseRun().

# The values of a quant array of one age as a years x iterations matrix.
.yearsByIters <- function(q) {
  d <- dim(q)
  matrix(q@.Data, d[[2L]], length(q) %/% d[[2L]],
         dimnames = list(dimnames(q)$year, NULL))
}

#' Summaries of a management-strategy evaluation
#'
#' `summary()` gives, for each projection year, the median and the 5 % and
#' 95 % quantiles over the iterations of the spawning stock biomass, the
#' mean F and the catch; with them, the share of iterations whose spawning
#' biomass is below `Btrigger`. `plot()` draws the spawning biomass of every
#' year, its median and the band between its 5 % and 95 % quantiles, with
#' `Btrigger` and the first projection year marked.
#'
#' @param object,x a result of [mseRun()].
#' @param probs the quantiles, low, middle and high.
#' @param ... further arguments of [graphics::plot()] for `plot()`; not
#'   used by `summary()`.
#' @return `summary()`: a data frame of class "summary.mseResult" with one
#'   row per quantity and projection year and the columns `quantity`
#'   ("ssb", "fbar", "catch"), `year`, `low`, `median` and `high`, and the
#'   share of iterations below `Btrigger` (`belowTrigger`, on the "ssb"
#'   rows; NA on others). `plot()`: `x`, invisibly.
#' @examples
#' run <- mseRun(mseParams(nages = 6, nhist = 15, nproj = 10, niters = 100, seed = 2))
#' s <- summary(run)
#' s[s$quantity == "ssb", ]
#' plot(run)
#' @method summary mseResult
#' @export
summary.mseResult <- function(object, probs = c(0.05, 0.5, 0.95), ...) {
  if (!is.numeric(probs) || length(probs) != 3L || anyNA(probs) ||
      any(probs < 0 | probs > 1) || is.unsorted(probs))
    .mseStop("'probs' must be three probabilities in ascending order")
  years <- as.character(attr(object, "pyears"))
  rows <- lapply(c("ssb", "fbar", "catch"), function(what) {
    v <- .yearsByIters(object[[what]])[years, , drop = FALSE]
    q <- apply(v, 1L, stats::quantile, probs = probs, names = FALSE)
    below <- if (what == "ssb") rowMeans(v < attr(object, "Btrigger")) else NA_real_
    data.frame(quantity = what, year = as.integer(years), low = q[1L, ],
               median = q[2L, ], high = q[3L, ], belowTrigger = below)
  })
  out <- do.call(rbind, rows)
  rownames(out) <- NULL
  structure(out, class = c("summary.mseResult", "data.frame"), probs = probs)
}

#' @export
print.summary.mseResult <- function(x, ...) {
  probs <- attr(x, "probs")
  cat(sprintf("Projection years by quantity: quantiles %s over the iterations\n",
              paste0(100 * probs, "%", collapse = ", ")),
      "(ssb and catch in kg)\n", sep = "")
  print(as.data.frame(unclass(x)), digits = 4L, row.names = FALSE)
  invisible(x)
}

#' @rdname summary.mseResult
#' @export
plot.mseResult <- function(x, probs = c(0.05, 0.5, 0.95), ...) {
  v <- .yearsByIters(x$ssb)
  years <- as.integer(rownames(v))
  q <- apply(v, 1L, stats::quantile, probs = probs, names = FALSE)
  trigger <- attr(x, "Btrigger")
  args <- list(...)
  # The run's own unit, kg, as summary() gives it; the tick labels are
  # written out in full, with room for them beside the axis title.
  op <- graphics::par(mar = c(4.5, 7.5, 3.5, 1))
  on.exit(graphics::par(op))
  top <- max(q, trigger, na.rm = TRUE)
  defaults <- list(x = range(years), y = c(0, top), type = "n", xlab = "year",
                   ylab = "", yaxt = "n", main = "Spawning stock biomass", las = 1)
  do.call(graphics::plot, utils::modifyList(defaults, args))
  at <- pretty(c(0, top))
  graphics::axis(2, at = at, labels = format(at, big.mark = ",", scientific = FALSE, trim = TRUE),
                 las = 1)
  if (is.null(args$ylab))
    graphics::title(ylab = "spawning stock biomass (kg)", line = 6)
  graphics::polygon(c(years, rev(years)), c(q[1L, ], rev(q[3L, ])),
                    col = grDevices::adjustcolor("steelblue", 0.3), border = NA)
  graphics::lines(years, q[2L, ], col = "steelblue4", lwd = 2)
  graphics::abline(h = trigger, col = "firebrick", lty = 2)
  graphics::abline(v = attr(x, "pyears")[[1L]] - 0.5, col = "grey40", lty = 3)
  graphics::legend("topright", bty = "n",
                   legend = c("median", sprintf("%g%% to %g%%", 100 * probs[1L], 100 * probs[3L]),
                              "Btrigger", "first projection year"),
                   col = c("steelblue4", grDevices::adjustcolor("steelblue", 0.3),
                           "firebrick", "grey40"),
                   lty = c(1, NA, 2, 3), lwd = c(2, NA, 1, 1), pch = c(NA, 15, NA, NA),
                   pt.cex = 2)
  invisible(x)
}
