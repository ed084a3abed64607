# Base-graphics pictures of quant arrays and stocks. Every series is drawn
# as its median over iterations with a band from the 5 % to the 95 %
# quantile, so that one iteration and ten thousand read alike.

.bandProbs <- c(0.05, 0.5, 0.95)

# Iteration names that are quantiles, as a summary over iterations names
# them ("5%", "50%", "95%" from applyOver(x, "iter", quantile, ...)): their
# percentages; NULL for any other names.
.quantilePercents <- function(names) {
  if (!length(names) ||
      !all(grepl("^[[:space:]]*[0-9]*[.]?[0-9]+[[:space:]]*%$", names)))
    return(NULL)
  as.numeric(sub("[[:space:]]*%$", "", names))
}

# What a figure draws of x: for every cell the low end of the band, the
# line and the high end (an array of age, year, unit, season and area, and
# those three last), whether there is a band, and the note that says what
# line and band are. Iterations give the median and the 5 % to 95 %
# quantiles; iterations that are quantiles already give the one nearest to
# 50 % and the outermost two. One iteration is a line alone.
.bandValues <- function(x) {
  iters <- .iterationsOf(dim(x))
  labels <- if (length(dim(x)) == 6L) dimnames(x)[[6L]]
  percents <- .quantilePercents(labels)
  if (!is.null(percents)) {
    at <- c(which.min(percents), which.min(abs(percents - 50)),
            which.max(percents))
    band <- at[1L] != at[3L]
    shown <- trimws(labels[at])
    note <- paste0("lines: ", shown[2L], " quantile over iterations",
                   if (band) paste0("; bands: ", shown[1L], " to ", shown[3L]))
    return(list(values = .values6(x)[, , , , , at, drop = FALSE], band = band,
                note = note, iters = iters))
  }
  if (iters == 1L) {
    a <- .values6(x)
    return(list(values = a[, , , , , rep(1L, 3L), drop = FALSE], band = FALSE,
                note = NULL, iters = 1L))
  }
  list(values = applyOver(x, "iter", stats::quantile, .bandProbs, na.rm = TRUE,
                          names = FALSE)@.Data,
       band = TRUE, iters = iters,
       note = sprintf("lines: median of %d iterations; bands: 5%% to 95%%", iters))
}

# Years as positions along the x axis: the years as the native library
# reads them when every name states one, else 1, 2, ... labelled with the
# names.
.yearAxis <- function(names) {
  numbers <- .nameNumbers(names)
  if (!anyNA(numbers)) list(at = numbers, labels = NULL)
  else list(at = seq_along(names), labels = names)
}

# Runs of consecutive positions where every y is known.
.knownRuns <- function(...) {
  known <- Reduce(`&`, lapply(list(...), function(v) !is.na(v)))
  runs <- rle(known)
  ends <- cumsum(runs$lengths)
  starts <- ends - runs$lengths + 1L
  lapply(which(runs$values), function(k) starts[k]:ends[k])
}

# One series: a band from low to high (when there are iterations to make
# one) and a line through the median. A value with no known neighbour gets
# a point (and its band a bar), so that no value vanishes for want of a
# line to draw.
.drawSeries <- function(at, band, col, with_band) {
  low <- band[, 1L]
  mid <- band[, 2L]
  high <- band[, 3L]
  fill <- grDevices::adjustcolor(col, alpha.f = 0.2)
  if (with_band) for (run in .knownRuns(low, high)) {
    if (length(run) > 1L)
      graphics::polygon(c(at[run], rev(at[run])), c(low[run], rev(high[run])),
                        col = fill, border = NA)
    else graphics::segments(at[run], low[run], at[run], high[run], col = fill,
                            lwd = 6, lend = 1)
  }
  graphics::lines(at, mid, col = col, lwd = 2)
  for (run in .knownRuns(mid))
    if (length(run) == 1L) graphics::points(at[run], mid[run], col = col, pch = 19)
}

# The y range of the values, from 0 when none is negative; a unit range
# when there are none.
.valueLimits <- function(values) {
  values <- values[is.finite(values)]
  if (!length(values)) return(c(0, 1))
  lim <- range(values)
  if (lim[1L] >= 0) lim[1L] <- 0
  if (lim[1L] == lim[2L]) lim <- lim + c(-0.5, 0.5) * max(1, abs(lim[1L]))
  lim
}

# An empty panel with its axes, in which series are then drawn. The left
# margin is as wide as the y tick labels need, so that the axis label never
# runs into them.
.openPanel <- function(axis, xlim, ylim, main, xlab, ylab, empty,
                       empty_text = NULL) {
  ticks <- format(pretty(ylim), trim = TRUE)
  cin <- graphics::par("cin")
  label_lines <- max(nchar(ticks)) * cin[1L] / cin[2L] + 0.8
  mar <- graphics::par("mar")
  graphics::par(mar = c(mar[1L], label_lines + 2, mar[3:4]))
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = ylim)
  graphics::box()
  if (is.null(axis$labels)) {
    # Years are whole: no tick between two of them.
    at <- pretty(xlim)
    graphics::axis(1, at = at[at == round(at)])
  } else graphics::axis(1, at = axis$at, labels = axis$labels)
  graphics::axis(2, las = 1)
  graphics::title(main = main, xlab = xlab, font.main = 1)
  graphics::title(ylab = ylab, line = label_lines + 0.6)
  if (empty)
    graphics::text(mean(xlim), mean(ylim),
                   paste(c("no values", empty_text), collapse = "\n"),
                   col = "grey40")
}

.xLimits <- function(at) {
  if (length(at) == 1L) at + c(-1, 1) else range(at)
}

.unitsLabel <- function(what, units) {
  if (.knownUnits(units)) paste0(what, " (", units, ")") else what
}

# The figure: `panels` plots in a grid and, when `legend` is given, a strip
# on the right for it; outer margin lines for a title and a note.
.figureLayout <- function(panels, legend_chars = 0L) {
  grid <- grDevices::n2mfrow(panels)
  cells <- matrix(seq_len(grid[1L] * grid[2L]), grid[1L], grid[2L],
                  byrow = TRUE)
  cells[cells > panels] <- 0L
  widths <- rep(1, grid[2L])
  if (legend_chars > 0L) {
    cells <- cbind(cells, panels + 1L)
    inches <- (legend_chars + 5) * graphics::par("cin")[1L]
    widths <- c(widths, graphics::lcm(2.54 * inches))
  }
  graphics::layout(cells, widths = widths)
  graphics::par(mar = c(3.6, 4.2, 2, 0.8), mgp = c(2.3, 0.7, 0),
                oma = c(1.5, 0, 2, 0))
}

.drawLegend <- function(labels, cols, title) {
  graphics::par(mar = c(0, 0, 2, 0))
  graphics::plot.new()
  graphics::legend("center", legend = labels, col = cols, lwd = 2,
                   title = title, bty = "n", xpd = NA)
}

.iterationNote <- function(note) {
  if (!is.null(note))
    graphics::mtext(note, side = 1, outer = TRUE, line = 0.3, cex = 0.8,
                    col = "grey30")
}

# Colours for n ordered series: viridis without its palest end.
.seriesColours <- function(n) {
  if (n == 1L) "black" else grDevices::hcl.colors(n + 1L, "viridis")[seq_len(n)]
}

# Labels of the unit, season and area combinations that differ.
.comboLabels <- function(dn) {
  combos <- expand.grid(unit = dn[[3L]], season = dn[[4L]], area = dn[[5L]],
                        stringsAsFactors = FALSE)
  varying <- c(length(dn[[3L]]), length(dn[[4L]]), length(dn[[5L]])) > 1L
  if (!any(varying)) return(rep("", nrow(combos)))
  parts <- lapply(which(varying), function(k)
    paste(names(combos)[k], combos[[k]]))
  do.call(paste, c(parts, sep = ", "))
}

#' Plot a quant array or a stock
#'
#' `plot()` of a "MarQuant" draws one line per age over the years, in one
#' panel for each combination of unit, season and area (labelled by those
#' that vary). With several iterations each line is the median over
#' iterations, and a shaded band runs from the 5 % to the 95 % quantile; a
#' note under the panels says how many iterations there are. Iterations
#' that are quantiles already, named as percentages ("5%", "50%", "95%",
#' as `applyOver(x, "iter", quantile, c(0.05, 0.5, 0.95))` names them), are
#' drawn as what they are: the line is the entry nearest to 50 % and the
#' band runs from the lowest percentage to the highest; the note says
#' which. The panels
#' share one y axis, from 0 unless there are negative values, labelled with
#' the units; ages are named in a legend on the right.
#'
#' `plot()` of a "MarStock" draws four panels over the years: the catch
#' (the "catch" slot, or when that holds only NA the sum over ages of
#' `catch.n * catch.wt`), the recruitment, the spawning stock biomass and
#' the mean fishing mortality over the fbar ages (see [ssb()]), each with
#' its median and 90 % band across iterations, one line per unit, season
#' and area when there are several.
#'
#' Values that are all NA give an empty panel marked "no values" (for the
#' SSB of a stock with a slot that holds only NA, naming the slot to set,
#' see [ssb()]); a single
#' year, or a value between missing years, is drawn as a point.
#'
#' @param x a "MarQuant" or a "MarStock".
#' @param y unused.
#' @param main a title over the whole figure (of a quant array drawn in one
#'   panel, the panel's title).
#' @param xlab,ylab axis labels; by default "year" and, for a quant array,
#'   the units.
#' @param col colours of the ages (or, for a stock, of the units, seasons
#'   and areas).
#' @param ... unused.
#' @return Nothing, invisibly.
#' @examples
#' n <- MarQuant(array(rlnorm(4 * 10 * 50, log(outer(4:1, rep(1, 10)))),
#'                     c(4, 10, 1, 1, 1, 50)),
#'               dimnames = list(age = 1:4, year = 2011:2020), units = "1000")
#' plot(n)
#' plot(n[, , , , , 1], main = "one iteration")
#' plot(applyOver(n, "iter", quantile, c(0.05, 0.5, 0.95)))  # the same band
#' @name plot.MarQuant
#' @aliases plot.MarStock
#' @export
plot.MarQuant <- function(x, y, main = NULL, xlab = "year", ylab = NULL,
                          col = NULL, ...) {
  if (!missing(y)) stop("plot() of a \"MarQuant\" takes no 'y'", call. = FALSE)
  x <- .checkQuant(x, "x")
  spec <- .bandValues(x)
  bands <- spec$values
  dn <- dimnames(x)
  d <- dim(bands)
  if (is.null(col)) col <- .seriesColours(d[1L])
  col <- rep_len(col, d[1L])
  if (is.null(ylab)) ylab <- .unitsLabel("values", x@units)
  axis <- .yearAxis(dn[[2L]])
  titles <- .comboLabels(dn)
  several_ages <- d[1L] > 1L
  if (!several_ages)
    titles <- paste0("age ", dn[[1L]], ifelse(nzchar(titles), ", ", ""), titles)
  # A single panel takes the title itself, centred over it.
  single_title <- length(titles) == 1L && !is.null(main)
  if (single_title) titles <- main
  op <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(op))
  .figureLayout(length(titles),
                if (several_ages) max(nchar(c(dn[[1L]], "age"))) else 0L)
  ylim <- .valueLimits(bands)
  panel <- 0L
  for (area in seq_len(d[5L])) for (season in seq_len(d[4L]))
    for (unit in seq_len(d[3L])) {
      panel <- panel + 1L
      cell <- bands[, , unit, season, area, , drop = FALSE]
      .openPanel(axis, .xLimits(axis$at), ylim, titles[panel], xlab, ylab,
                 empty = !any(is.finite(cell)))
      for (age in seq_len(d[1L]))
        .drawSeries(axis$at, matrix(cell[age, , , , , ], d[2L], 3L), col[age],
                    spec$band)
    }
  if (several_ages) .drawLegend(dn[[1L]], col, "age")
  if (!is.null(main) && !single_title)
    graphics::mtext(main, side = 3, outer = TRUE, line = 0.5, font = 2)
  .iterationNote(spec$note)
  invisible()
}

# The catch of a stock: its "catch" slot, or the sum over ages of numbers
# times weights when the slot holds nothing.
.stockCatch <- function(object) {
  if (any(!is.na(object@catch))) return(object@catch)
  .sumOverAges(object@catch.n * object@catch.wt)
}

# A panel of a quantity that a slot holding only NA leaves unknown: empty,
# saying which slot to set.
.unsetPanel <- function(title, value, object) {
  tryCatch(list(title = title, value = value), MarTideUnsetSlot = function(e)
    list(title = title, value = .blankQuant(object@stock.n, total = TRUE),
         empty_text = paste0("set ", paste(e$slots, collapse = ", "))))
}

.fbarLabel <- function(object) {
  ages <- .fbarAges(object)
  if (length(ages) == 1L) paste0("Mean F (age ", ages, ")")
  else paste0("Mean F (ages ", trimws(ages[1L]), "-",
              trimws(ages[length(ages)]), ")")
}

#' @rdname plot.MarQuant
#' @export
plot.MarStock <- function(x, y, main = NULL, xlab = "year", ylab = NULL,
                          col = NULL, ...) {
  if (!missing(y)) stop("plot() of a \"MarStock\" takes no 'y'", call. = FALSE)
  validObject(x)
  rec <- recruitment(x)
  panels <- list(
    list(title = "Catch", value = .stockCatch(x)),
    list(title = paste0("Recruitment (age ", dimnames(rec)[[1L]], ")"),
         value = rec),
    .unsetPanel("Spawning stock biomass", ssb(x), x),
    list(title = .fbarLabel(x), value = fbar(x)))
  combos <- .comboLabels(dimnames(panels[[1L]]$value))
  several <- length(combos) > 1L
  if (is.null(col)) col <- if (several) .seriesColours(length(combos)) else "black"
  op <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(op))
  .figureLayout(4L, if (several) max(nchar(combos)) else 0L)
  specs <- lapply(panels, function(p) .bandValues(p$value))
  for (k in seq_along(panels)) {
    p <- panels[[k]]
    bands <- specs[[k]]$values
    d <- dim(bands)
    axis <- .yearAxis(dimnames(p$value)[[2L]])
    .openPanel(axis, .xLimits(axis$at), .valueLimits(bands), p$title, xlab,
               if (!is.null(ylab)) ylab
               else if (.knownUnits(p$value@units)) p$value@units else "",
               empty = !any(is.finite(bands)), empty_text = p$empty_text)
    series <- 0L
    for (area in seq_len(d[5L])) for (season in seq_len(d[4L]))
      for (unit in seq_len(d[3L])) {
        series <- series + 1L
        .drawSeries(axis$at,
                    matrix(bands[1L, , unit, season, area, ], d[2L], 3L),
                    rep_len(col, series)[series], specs[[k]]$band)
      }
  }
  if (several) .drawLegend(combos, rep_len(col, length(combos)), NULL)
  if (!is.null(main)) graphics::mtext(main, side = 3, outer = TRUE, line = 0.5,
                                      font = 2)
  iters <- vapply(specs, function(spec) spec$iters, 1L)
  .iterationNote(specs[[which.max(iters)]]$note)
  invisible()
}
