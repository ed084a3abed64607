# ggplot2 pictures of quant arrays, stocks and indices. ggplot2 is
# suggested, not imported: these methods are registered for its generics
# when it is loaded, and build the same bands as the base-graphics
# figures (.bandValues()), so that both pictures show the same numbers.

# What a figure draws of x as a data frame: a row for every age, year,
# unit, season and area, with the band's low end, its line and its high
# end as `lower`, `data` and `upper` (the median and the 5 % and 95 %
# quantiles over iterations; one iteration gives all three alike). The
# attribute "note" says what line and band are.
.bandFrame <- function(x) {
  shown <- .bandValues(x)
  v <- shown$values
  dn <- dimnames(x)[1:5]
  grid <- expand.grid(lapply(seq_along(dn), function(k) .dimColumn(dn[[k]], k)),
                      KEEP.OUT.ATTRS = FALSE, stringsAsFactors = FALSE)
  names(grid) <- .frameDimColumns[1:5]
  flat <- matrix(v, nrow(grid), 3L)
  out <- cbind(grid, lower = flat[, 1L], data = flat[, 2L], upper = flat[, 3L])
  attr(out, "units") <- x@units
  attr(out, "note") <- shown$note
  out
}

# Band frames of several quant arrays stacked under a first column named
# `by`, a factor of `labels` in their order.
.stackBands <- function(quants, labels, by) {
  frames <- .unifyFrameColumns(lapply(quants, .bandFrame))
  out <- do.call(rbind, frames)
  out <- cbind(stats::setNames(list(factor(rep(labels, vapply(frames, nrow, 1L)),
                                           levels = labels)), by), out)
  rownames(out) <- NULL
  notes <- unique(unlist(lapply(frames, attr, "note")))
  attr(out, "note") <- if (length(notes)) paste(notes, collapse = "; ")
  out
}

# The quantities that plot() of a stock draws, titled as its panels.
.stockQuantities <- function(x) {
  .validate(x)
  rec <- recruitment(x)
  list(Catch = .stockCatch(x),
       Recruitment = rec,
       SSB = tryCatch(ssb(x), MarTideUnsetSlot = function(e)
         .blankQuant(x@stock.n, total = TRUE)),
       `Mean F` = fbar(x))
}

.indexQuantities <- function(x) {
  .validate(x)
  stats::setNames(lapply(x, function(i) i@index), .indexLabels(x))
}

#' Quant arrays, stocks and indices with ggplot2
#'
#' With ggplot2 loaded, `autoplot()` draws a "MarQuant", a "MarStock", an
#' index or a "MarIndices" as [plot()][plot.MarQuant] does, as a ggplot
#' object that takes further layers, scales and themes: the median over
#' iterations as a line and a ribbon from the 5 % to the 95 % quantile.
#' * A quant array: one line per age, a facet for each combination of unit,
#'   season and area that varies; of more than five ages, a facet per age
#'   with its own y scale.
#' * A stock: the four panels of `plot()` (catch, recruitment, SSB and mean
#'   F), each with its own y scale.
#' * An index: a facet per age, each with its own y scale.
#' * A "MarIndices": a facet per index, its ages as lines.
#'
#' `fortify()` gives the data frame that `autoplot()` draws, so that
#' `ggplot(stk)` works too: columns `age`, `year`, `unit`, `season`, `area`,
#' `lower`, `data` and `upper` (typed as [as.data.frame()][as.data.frame.MarQuant]
#' types them), and for a stock a first column `panel`, for a list of
#' indices a first column `fleet`. Its attribute "note" says what the line
#' and the band are. The base-graphics `plot()` stays the default picture;
#' ggplot2 is suggested, not required.
#'
#' @param object,model a "MarQuant", "MarStock", index or "MarIndices".
#' @param data unused.
#' @param ... unused.
#' @return `autoplot()`: a ggplot object. `fortify()`: a data frame.
#' @examples
#' if (requireNamespace("ggplot2", quietly = TRUE)) {
#'   n <- MarQuant(array(rlnorm(4 * 10 * 50, log(outer(4:1, rep(1, 10)))),
#'                       c(4, 10, 1, 1, 1, 50)),
#'                 dimnames = list(age = 1:4, year = 2011:2020), units = "1000")
#'   p <- ggplot2::autoplot(n)
#'   print(p + ggplot2::labs(title = "numbers at age"))
#'   head(ggplot2::fortify(n))
#' }
#' @name autoplot.MarQuant
#' @aliases autoplot.MarStock autoplot.MarIndices fortify.MarQuant
#'   fortify.MarStock fortify.MarIndices
NULL

# fortify() and autoplot() methods of every index class, registered for
# each in NAMESPACE.
.fortifyIndex <- function(model, data, ...) .bandFrame(model@index)
.autoplotIndex <- function(object, ...) {
  .validate(object)
  title <- if (length(object@name) && nzchar(object@name[[1L]])) object@name[[1L]]
  .bandPlot(.bandFrame(object@index), facet = "age", free_y = TRUE,
            ylab = .unitsLabel("index", object@index@units), title = title)
}

#' @evalNamespace c(paste0("S3method(ggplot2::fortify, ", grep("^MarIndex", names(.quantSlots), value = TRUE), ", .fortifyIndex)"), paste0("S3method(ggplot2::autoplot, ", grep("^MarIndex", names(.quantSlots), value = TRUE), ", .autoplotIndex)"))
NULL

#' @rdname autoplot.MarQuant
#' @exportS3Method ggplot2::fortify
fortify.MarQuant <- function(model, data, ...) .bandFrame(.checkQuant(model, "model"))

#' @rdname autoplot.MarQuant
#' @exportS3Method ggplot2::fortify
fortify.MarStock <- function(model, data, ...) {
  q <- .stockQuantities(model)
  .stackBands(q, names(q), "panel")
}

#' @rdname autoplot.MarQuant
#' @exportS3Method ggplot2::fortify
fortify.MarIndices <- function(model, data, ...) {
  q <- .indexQuantities(model)
  .stackBands(q, names(q), "fleet")
}

#' @rdname autoplot.MarQuant
#' @exportS3Method ggplot2::autoplot
autoplot.MarQuant <- function(object, ...) {
  frame <- .bandFrame(.checkQuant(object, "object"))
  by_age <- length(unique(frame$age)) > .agesInOnePanel
  .bandPlot(frame, facet = if (by_age) "age" else .varyingCombos(frame),
            free_y = by_age, colour = if (!by_age) "age",
            ylab = .unitsLabel("values", object@units))
}

#' @rdname autoplot.MarQuant
#' @exportS3Method ggplot2::autoplot
autoplot.MarStock <- function(object, ...) {
  frame <- fortify.MarStock(object)
  .bandPlot(frame, facet = c("panel", .varyingCombos(frame)), free_y = TRUE,
            ylab = NULL)
}

#' @rdname autoplot.MarQuant
#' @exportS3Method ggplot2::autoplot
autoplot.MarIndices <- function(object, ...) {
  frame <- fortify.MarIndices(object)
  frame$age <- factor(frame$age, levels = .sortedNames(as.character(frame$age)))
  .bandPlot(frame, facet = c("fleet", .varyingCombos(frame)), free_y = TRUE,
            colour = if (nlevels(frame$age) > 1L) "age", ylab = "index")
}

# The unit, season and area columns of a band frame that take more than
# one value.
.varyingCombos <- function(frame) {
  columns <- c("unit", "season", "area")
  columns[vapply(columns, function(k) length(unique(frame[[k]])) > 1L, NA)]
}

# A ggplot of a band frame: a ribbon and a line over the years, coloured
# by `colour` (a column, or NULL for one colour), faceted by the columns
# `facet`, with free y scales when `free_y`.
.bandPlot <- function(frame, facet = character(), free_y = FALSE,
                      colour = NULL, ylab = NULL, title = NULL) {
  if (!requireNamespace("ggplot2", quietly = TRUE))
    .marStop("autoplot() needs the package ggplot2: install.packages(\"ggplot2\")",
             kind = "input")
  if (!is.numeric(frame$year))
    frame$year <- factor(frame$year, levels = unique(frame$year))
  if (!is.null(colour)) frame[[colour]] <- factor(frame[[colour]],
                                                  levels = unique(frame[[colour]]))
  .data <- ggplot2::.data
  aes_line <- if (is.null(colour)) ggplot2::aes(x = .data$year, y = .data$data)
              else ggplot2::aes(x = .data$year, y = .data$data,
                                colour = .data[[colour]], group = .data[[colour]])
  aes_band <- if (is.null(colour))
    ggplot2::aes(x = .data$year, ymin = .data$lower, ymax = .data$upper)
  else ggplot2::aes(x = .data$year, ymin = .data$lower, ymax = .data$upper,
                    fill = .data[[colour]], group = .data[[colour]])
  p <- ggplot2::ggplot(frame)
  if (any(frame$lower != frame$upper, na.rm = TRUE))
    p <- p + ggplot2::geom_ribbon(aes_band, alpha = 0.2, colour = NA)
  p <- p + ggplot2::geom_line(aes_line, na.rm = TRUE) +
    ggplot2::labs(x = "year", y = ylab, title = title,
                  caption = attr(frame, "note"))
  if (!is.null(colour))
    p <- p + ggplot2::scale_colour_viridis_d(end = 0.9) +
      ggplot2::scale_fill_viridis_d(end = 0.9)
  if (length(facet))
    p <- p + ggplot2::facet_wrap(facet, scales = if (free_y) "free_y" else "fixed",
                                 labeller = ggplot2::labeller(
                                   panel = ggplot2::label_value,
                                   fleet = ggplot2::label_value,
                                   .default = ggplot2::label_both))
  # Years are whole: no break between two of them.
  if (is.numeric(frame$year))
    p <- p + ggplot2::scale_x_continuous(breaks = function(lim) {
      at <- pretty(lim)
      at[at == round(at)]
    })
  p + ggplot2::expand_limits(y = 0)
}
