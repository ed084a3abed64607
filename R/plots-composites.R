# Base-graphics pictures of the composites other than a stock: indices, a
# list of indices, a stock-recruitment fit, a catch and a fleet. They draw
# with the figure machinery of plots.R (bands over iterations, panels,
# reference lines, the figure left in place for abline()).

# Labels of the indices of a list, one each: the list's names, else each
# index's own name, else its position. Two indices of one label would be
# drawn, or stacked, as one, so they are refused.
.indexLabels <- function(x) {
  n <- length(x)
  labels <- names(x)
  if (is.null(labels)) labels <- character(n)
  own <- vapply(x, function(i) if (length(i@name)) i@name[[1L]] else "", "")
  labels[is.na(labels) | !nzchar(labels)] <- own[is.na(labels) | !nzchar(labels)]
  unnamed <- is.na(labels) | !nzchar(labels)
  labels[unnamed] <- paste("index", which(unnamed))
  twice <- unique(labels[duplicated(labels)])
  if (length(twice))
    .marStop("the indices need a name each, but ",
             paste0('"', twice, '"', collapse = ", "), " names more than ",
             "one: give the list unique names, for example names(indices) <- ",
             "c(\"survey Q1\", \"survey Q4\")", kind = "names")
  labels
}

# Names as the x or legend order of a figure: by the numbers they state
# where every name states one, else in their first order.
.sortedNames <- function(names) {
  names <- unique(names)
  numbers <- .nameNumbers(names)
  if (anyNA(numbers)) names else names[order(numbers)]
}

# The band values of a panel (a year x series x 3 array, as .panelSeries()
# gives them, with dimension names) put on the figure's years and series,
# NA where the panel has none.
.placeSeries <- function(series, years, labels, all_years, all_labels) {
  out <- array(NA_real_, c(length(all_years), length(all_labels), 3L))
  out[match(years, all_years), match(labels, all_labels), ] <- series
  out
}

# Draws panels of quantities over years: `quants` holds for each panel its
# title, its "MarQuant" value and, when its value is unknown, the text of
# an empty panel. Every panel shows the units, seasons and areas of its
# value as series; the panels share the years of all of them, and `h` and
# `v` are reference lines by panel (as .panelReferences() gives them).
.totalsFigure <- function(quants, main, xlab, ylab, col, h, v) {
  values <- lapply(quants, `[[`, "value")
  combos <- .comboLabels(dimnames(values[[1L]]))
  several <- length(combos) > 1L
  if (is.null(col)) col <- if (several) .seriesColours(length(combos)) else "black"
  col <- rep_len(col, length(combos))
  years <- .sortedNames(unlist(lapply(values, function(q) dimnames(q)[[2L]])))
  shown <- lapply(values, .bandValues)
  panels <- Map(function(q, s, refs) {
    series <- .placeSeries(.panelSeries(s$values), dimnames(q$value)[[2L]],
                           seq_along(combos), years, seq_along(combos))
    list(title = q$title, series = series, band = s$band,
         ylim = .valueLimits(series, refs), empty_text = q$empty_text,
         ylab = if (!is.null(ylab)) ylab else .unitsWords(q$value@units))
  }, quants, shown, h)
  found <- .openFigure()
  on.exit(graphics::par(found))
  .figureLayout(length(panels), if (several) max(nchar(combos)) else 0L)
  if (several) .drawLegend(combos, col, NULL)
  .drawPanels(panels, .yearAxis(years), xlab, col, h, v)
  titles <- vapply(quants, function(q) q$title, "")
  .figureText(main = main,
              note = c(.iterationNote(shown, titles),
                       .infiniteNote(unlist(lapply(shown, `[[`, "values")))))
  .leaveFigure(found)
  on.exit()
  invisible()
}

# The total of `what` ("catch", "landings", "discards") of a stock or a
# catch: its slot, or when that holds only NA the sum over ages of numbers
# times weights.
.slotTotal <- function(object, what) {
  total <- slot(object, what)
  if (any(!is.na(total))) return(total)
  .sumOverAges(slot(object, paste0(what, ".n")) * slot(object, paste0(what, ".wt")))
}

.noY <- function(y, class) {
  if (!missing(y))
    .marStop("plot() of a \"", class, "\" takes no 'y'", kind = "input")
}

#' Plot indices, a stock-recruitment fit, a catch or a fleet
#'
#' `plot()` of an index ("MarIndex", "MarIndexSurvey", "MarIndexCom",
#' "MarIndexAcoustic") draws its index at age over the years, a panel for
#' each age with an axis of its own (ages of a survey differ in scale by
#' orders of magnitude), titled with the index's name. `plot()` of a
#' "MarIndices" draws a panel for each index (each fleet or survey), with
#' its ages as lines coloured alike in every panel and named in a legend;
#' the panels share the years of all indices, and a year an index does not
#' cover is a gap. As for a quant array, lines are medians over iterations
#' with a band from the 5 % to the 95 % quantile; see [plot.MarQuant].
#'
#' `plot()` of a "MarSR" draws the fit: the recruitment against the SSB of
#' each year, as points, with the fitted recruitment (`rechat`) as a line
#' through the SSB in order, and the residuals over the years with a dashed
#' line at 0. Medians over iterations are shown.
#'
#' `plot()` of a "MarCatch" draws its catch, landings and discards over the
#' years, each its slot or, when that holds only NA, the sum over ages of
#' numbers times weights. `plot()` of a "MarFleet" draws its effort and the
#' catch of each of its catches, titled with the catch's name.
#'
#' @param x the object.
#' @param y unused.
#' @param main a title over the figure; of an index, its name by default.
#' @param xlab,ylab axis labels.
#' @param col colours: of an index's or a list's ages; of the units,
#'   seasons and areas of a catch's or fleet's panels.
#' @param h,v reference lines in every panel, or named by panel (the
#'   panels' titles) as a list.
#' @param ... unused.
#' @return Nothing, invisibly.
#' @examples
#' bay <- system.file("extdata", "bay", package = "MarTide")
#' surveys <- readVPAIndices(file.path(bay, "tuning.txt"))
#' plot(surveys)
#' plot(surveys[[1]])
#' ssb <- MarQuant(matrix(seq(100, 190, by = 10), 1),
#'                 dimnames = list(age = "all", year = 2001:2010), units = "t")
#' rec <- MarQuant(ssb * 5 * exp(rnorm(10, sd = 0.3)), units = "1000")
#' fit <- MarSR(ssb = ssb, rec = rec, rechat = MarQuant(ssb * 5, units = "1000"))
#' fit@residuals <- log(fit@rec / fit@rechat)
#' plot(fit)
#' @name plot.MarIndex
#' @aliases plot.MarIndices plot.MarSR plot.MarCatch plot.MarFleet
NULL

# One method for every index class, registered for each in NAMESPACE.
.plotIndex <- function(x, y, main = NULL, xlab = "year", ylab = NULL,
                       col = NULL, h = NULL, v = NULL, ...) {
  .noY(y, class(x)[1L])
  .validate(x)
  if (is.null(main) && length(x@name) && nzchar(x@name[[1L]])) main <- x@name[[1L]]
  if (is.null(ylab)) ylab <- .unitsLabel("index", x@index@units)
  .plotQuant(x@index, main, xlab, ylab, col, h, v, by_age = TRUE)
}

#' @evalNamespace paste0("S3method(plot, ", grep("^MarIndex", names(.quantSlots), value = TRUE), ", .plotIndex)")
NULL

#' @rdname plot.MarIndex
#' @export
plot.MarIndices <- function(x, y, main = NULL, xlab = "year", ylab = "index",
                            col = NULL, h = NULL, v = NULL, ...) {
  .noY(y, "MarIndices")
  .validate(x)
  if (!length(x))
    .marStop("the list of indices is empty: there is nothing to plot",
             kind = "input")
  titles <- .indexLabels(x)
  quants <- lapply(x, function(i) i@index)
  combos <- lapply(quants, function(q) .comboLabels(dimnames(q)))
  # A panel for each index, and for each unit, season and area of it.
  panel_of <- rep(seq_along(quants), lengths(combos))
  combo_of <- unlist(lapply(combos, seq_along))
  combo_text <- unlist(combos)
  titles <- ifelse(nzchar(combo_text), paste0(titles[panel_of], ", ", combo_text),
                   titles[panel_of])
  years <- .sortedNames(unlist(lapply(quants, function(q) dimnames(q)[[2L]])))
  ages <- .sortedNames(unlist(lapply(quants, function(q) dimnames(q)[[1L]])))
  if (is.null(col)) col <- .seriesColours(length(ages))
  col <- rep_len(col, length(ages))
  h <- .panelReferences(h, "h", titles)
  v <- .panelReferences(v, "v", titles)
  shown <- lapply(quants, .bandValues)
  panels <- lapply(seq_along(titles), function(k) {
    q <- quants[[panel_of[k]]]
    s <- shown[[panel_of[k]]]
    dn <- dimnames(q)
    series <- .placeSeries(.panelSeries(s$values, combo = combo_of[k]), dn[[2L]],
                           dn[[1L]], years, ages)
    list(title = titles[k], series = series, band = s$band, ylab = ylab,
         ylim = .valueLimits(series, h[[k]]))
  })
  legend <- length(ages) > 1L
  found <- .openFigure()
  on.exit(graphics::par(found))
  .figureLayout(length(panels), if (legend) max(nchar(c(ages, "age"))) else 0L)
  if (legend) .drawLegend(ages, col, "age")
  .drawPanels(panels, .yearAxis(years), xlab, col, h, v)
  .figureText(main = main,
              note = c(.iterationNote(shown, .indexLabels(x)),
                       .infiniteNote(unlist(lapply(shown, `[[`, "values")))))
  .leaveFigure(found)
  on.exit()
  invisible()
}

# Medians over iterations of every cell of a quant array, as a vector in
# R's order of the other dimensions.
.cellMedians <- function(q) {
  a <- .values6(q)
  d <- dim(a)
  if (d[6L] == 1L) return(as.vector(a))
  apply(array(a, c(prod(d[1:5]), d[6L])), 1L, stats::median, na.rm = TRUE)
}

#' @rdname plot.MarIndex
#' @export
plot.MarSR <- function(x, y, main = NULL, xlab = NULL, ylab = NULL,
                       col = "black", ...) {
  .noY(y, "MarSR")
  .validate(x)
  ssb <- .cellMedians(x@ssb)
  rec <- .cellMedians(x@rec)
  fitted <- .cellMedians(x@rechat)
  residuals <- .cellMedians(x@residuals)
  if (length(ssb) != length(rec))
    .marStop("the fit's \"ssb\" and \"rec\" have different shapes, so ",
             "recruits cannot be paired with their SSB", kind = "shape")
  if (is.null(xlab)) xlab <- .unitsLabel("SSB", x@ssb@units)
  if (is.null(ylab)) ylab <- .unitsLabel("recruits", x@rec@units)
  found <- .openFigure()
  on.exit(graphics::par(found))
  .figureLayout(2L)
  known <- is.finite(ssb) & is.finite(rec)
  xlim <- .valueLimits(ssb[known])
  ylim <- .valueLimits(c(rec[known], fitted[is.finite(fitted)]))
  graphics::plot(ssb[known], rec[known], xlim = xlim, ylim = ylim, pch = 19,
                 col = col, xlab = xlab, ylab = ylab, las = 1,
                 main = "Recruitment against SSB", font.main = 1)
  if (!any(known))
    graphics::text(mean(xlim), mean(ylim), "no values", col = "grey40")
  line <- is.finite(ssb) & is.finite(fitted)
  if (length(fitted) == length(ssb) && any(line)) {
    by_ssb <- order(ssb[line])
    graphics::lines(ssb[line][by_ssb], fitted[line][by_ssb], col = col, lwd = 2)
  }
  years <- dimnames(x@residuals)[[2L]]
  axis <- .yearAxis(years)
  at <- rep_len(axis$at, length(residuals))
  res_lim <- .valueLimits(residuals, 0)
  if (res_lim[1L] == 0) res_lim[1L] <- -res_lim[2L]
  .openPanel(axis, .xLimits(axis$at), res_lim, "Residuals", "year", "residual",
             .tickLines(list(res_lim)), empty = !any(is.finite(residuals)))
  graphics::points(at, residuals, pch = 19, col = col)
  .drawReferences(0, NULL)
  .figureText(main = main,
              note = if (.iterationsOf(dim(x@rec)) > 1L)
                sprintf("medians of %d iterations", .iterationsOf(dim(x@rec))))
  .leaveFigure(found)
  on.exit()
  invisible()
}

.catchPanels <- c("catch", "landings", "discards")

#' @rdname plot.MarIndex
#' @export
plot.MarCatch <- function(x, y, main = NULL, xlab = "year", ylab = NULL,
                          col = NULL, h = NULL, v = NULL, ...) {
  .noY(y, "MarCatch")
  .validate(x)
  if (is.null(main) && length(x@name) && nzchar(x@name[[1L]])) main <- x@name[[1L]]
  quants <- lapply(.catchPanels, function(what)
    list(title = paste0(toupper(substring(what, 1, 1)), substring(what, 2)),
         value = .slotTotal(x, what)))
  .totalsFigure(quants, main, xlab, ylab, col,
                .panelReferences(h, "h", .catchPanels),
                .panelReferences(v, "v", .catchPanels))
}

#' @rdname plot.MarIndex
#' @export
plot.MarFleet <- function(x, y, main = NULL, xlab = "year", ylab = NULL,
                          col = NULL, h = NULL, v = NULL, ...) {
  .noY(y, "MarFleet")
  .validate(x)
  if (is.null(main) && length(x@name) && nzchar(x@name[[1L]])) main <- x@name[[1L]]
  catches <- x@catches
  names <- names(catches)
  if (is.null(names)) names <- character(length(catches))
  own <- vapply(catches, function(k) if (length(k@name)) k@name[[1L]] else "", "")
  names[!nzchar(names)] <- own[!nzchar(names)]
  names[!nzchar(names)] <- paste("catch", which(!nzchar(names)))
  quants <- c(list(list(title = "Effort", value = x@effort)),
              lapply(seq_along(catches), function(k)
                list(title = paste("Catch:", names[k]),
                     value = .slotTotal(catches[[k]], "catch"))))
  keys <- c("effort", names)
  .totalsFigure(quants, main, xlab, ylab, col,
                .panelReferences(h, "h", keys), .panelReferences(v, "v", keys))
}
