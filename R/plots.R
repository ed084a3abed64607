# Base-graphics pictures of quant arrays and stocks. Every series is drawn
# as its median over iterations with a band from the 5 % to the 95 %
# quantile, so that one iteration and ten thousand read alike.

.bandProbs <- c(0.05, 0.5, 0.95)

# Beyond this many ages one panel of overlapping bands cannot be read: the
# ages get a panel each.
.agesInOnePanel <- 5L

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

# The series of one panel out of band values (the array .bandValues()
# gives): a year x series x (low, line, high) array of the cells at `age`
# (NULL for all ages) and at `combo`, the unit, season and area
# combinations counted with unit fastest (NULL for all of them). Ages or
# combinations, whichever are several, are the series.
.panelSeries <- function(bands, age = NULL, combo = NULL) {
  d <- dim(bands)
  by_combo <- array(bands, c(d[1L], d[2L], prod(d[3:5]), 3L))
  if (is.null(age)) age <- seq_len(d[1L])
  if (is.null(combo)) combo <- seq_len(prod(d[3:5]))
  cells <- by_combo[age, , combo, , drop = FALSE]
  series <- if (length(age) > 1L) c(2L, 1L, 3L, 4L) else c(2L, 3L, 1L, 4L)
  array(aperm(cells, series), c(d[2L], length(age) * length(combo), 3L))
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
# line to draw. An infinite line value is a triangle on the panel's edge
# (up at the top for Inf, down at the bottom for -Inf), and a band that
# runs to infinity runs to the edge: neither is a gap like NA.
.drawSeries <- function(at, band, col, with_band) {
  edge <- graphics::par("usr")[3:4]
  to_edge <- function(v) {
    v[v == Inf] <- edge[2L]
    v[v == -Inf] <- edge[1L]
    v
  }
  low <- to_edge(band[, 1L])
  mid <- band[, 2L]
  high <- to_edge(band[, 3L])
  fill <- grDevices::adjustcolor(col, alpha.f = 0.2)
  if (with_band) for (run in .knownRuns(low, high)) {
    if (length(run) > 1L)
      graphics::polygon(c(at[run], rev(at[run])), c(low[run], rev(high[run])),
                        col = fill, border = NA)
    else graphics::segments(at[run], low[run], at[run], high[run], col = fill,
                            lwd = 6, lend = 1)
  }
  infinite <- is.infinite(mid)
  if (any(infinite))
    graphics::points(at[infinite], edge[1L + (mid[infinite] > 0)],
                     pch = ifelse(mid[infinite] > 0, 24, 25), col = col,
                     bg = col, xpd = NA)
  mid[infinite] <- NA
  graphics::lines(at, mid, col = col, lwd = 2)
  for (run in .knownRuns(mid))
    if (length(run) == 1L) graphics::points(at[run], mid[run], col = col, pch = 19)
}

# Where a figure that has infinite values draws them: the triangles of a
# line and the ends of a band alike.
.infiniteNote <- function(values) {
  signs <- c(any(values == Inf, na.rm = TRUE), any(values == -Inf, na.rm = TRUE))
  if (!any(signs)) return(NULL)
  paste(c("Inf on the top edge", "-Inf on the bottom edge")[signs],
        collapse = ", ")
}

# The y range of the values and of the reference lines, from 0 when none
# is negative; a unit range when there are none.
.valueLimits <- function(values, h = NULL) {
  values <- c(values[is.finite(values)], h)
  if (!length(values)) return(c(0, 1))
  lim <- range(values)
  if (lim[1L] >= 0) lim[1L] <- 0
  if (lim[1L] == lim[2L]) lim <- lim + c(-0.5, 0.5) * max(1, abs(lim[1L]))
  lim
}

# Lines of margin that the y tick labels of these ranges need, so that the
# axis label never runs into them; one width for all panels, so that their
# plot regions line up.
.tickLines <- function(ylims) {
  ticks <- .tickLabels(unlist(lapply(ylims, pretty)))
  inches <- max(graphics::strwidth(ticks, units = "inches",
                                   cex = graphics::par("cex.axis")))
  inches / (graphics::par("csi") * graphics::par("mex")) +
    graphics::par("mgp")[2L] + 0.4
}

# An empty panel with its axes, in which series are then drawn: `ylab`
# NULL leaves the axis labels to the figure's outer margin.
.openPanel <- function(axis, xlim, ylim, main, xlab, ylab, tick_lines, empty,
                       empty_text = NULL) {
  mar <- graphics::par("mar")
  graphics::par(mar = c(mar[1L], tick_lines + if (is.null(ylab)) 0.6 else 2,
                        mar[3:4]))
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = ylim)
  graphics::box()
  if (is.null(axis$labels)) {
    # Years are whole: no tick between two of them.
    at <- pretty(xlim)
    graphics::axis(1, at = at[at == round(at)])
  } else graphics::axis(1, at = axis$at, labels = axis$labels)
  at <- graphics::axTicks(2)
  graphics::axis(2, at = at, labels = .tickLabels(at), las = 1)
  graphics::title(main = main, font.main = 1)
  if (!is.null(ylab)) {
    graphics::title(xlab = xlab)
    graphics::title(ylab = ylab, line = tick_lines + 0.6)
  }
  if (empty)
    graphics::text(mean(xlim), mean(ylim),
                   paste(c("no values", empty_text), collapse = "\n"),
                   col = "grey40")
}

# Reference lines across a panel, drawn over its series.
.drawReferences <- function(h, v) {
  if (length(h) || length(v))
    graphics::abline(h = h, v = v, lty = 2, col = "grey30")
}

.xLimits <- function(at, v = NULL) {
  lim <- range(c(at, v))
  if (lim[1L] == lim[2L]) lim + c(-1, 1) else lim
}

# Tick labels as a reader writes numbers: 250,000 rather than 2.5e+05,
# where that stays short; very large or very small ticks keep R's
# scientific notation.
.tickLabels <- function(at) {
  plain <- format(at, scientific = FALSE, big.mark = ",", trim = TRUE,
                  drop0trailing = TRUE)
  if (max(nchar(plain), 0L) <= 11L) plain else format(at, trim = TRUE)
}

# Units in the words of an axis: masses and counts by the size of their
# unit ("1000 * kg" is "t", "kt" "thousand t", "1000" "thousands"), other
# units as they are written.
.massWords <- c("1e-06" = "mg", "0.001" = "g", "1" = "kg", "1000" = "t",
                "1e+06" = "thousand t", "1e+09" = "million t")
.countWords <- c("1000" = "thousands", "1e+06" = "millions",
                 "1e+09" = "billions")

.unitsWords <- function(units) {
  if (!.knownUnits(units)) return("")
  parsed <- .handParse(units)
  if (is.null(parsed)) return(units)
  words <- if (parsed$kind == "mass") .massWords else .countWords
  word <- words[as.character(signif(parsed$size, 12L))]
  if (is.na(word)) units else unname(word)
}

.unitsLabel <- function(what, units) {
  words <- .unitsWords(units)
  if (nzchar(words)) paste0(what, " (", words, ")") else what
}

# The figure: `panels` plots in a grid and, when there is a legend of
# `legend_chars` wide, a strip on the right for it; outer margin lines for
# a title and a note. A grid of small panels (`small`) takes its axis
# labels once, in the outer margin. The legend comes first, so that the
# last panel is the last plot, whose coordinates stay in place.
.figureLayout <- function(panels, legend_chars = 0L, small = FALSE) {
  grid <- grDevices::n2mfrow(panels)
  first <- if (legend_chars > 0L) 2L else 1L
  cells <- matrix(seq_len(grid[1L] * grid[2L]) + first - 1L, grid[1L],
                  grid[2L], byrow = TRUE)
  cells[cells > panels + first - 1L] <- 0L
  widths <- rep(1, grid[2L])
  if (legend_chars > 0L) {
    cells <- cbind(cells, 1L)
    inches <- (legend_chars + 5) * graphics::par("cin")[1L]
    widths <- c(widths, graphics::lcm(2.54 * inches))
  }
  graphics::layout(cells, widths = widths)
  if (small)
    graphics::par(mar = c(2, 2, 1.6, 1.2), mgp = c(2, 0.5, 0),
                  oma = c(3.2, 2.2, 2, 0))
  else graphics::par(mar = c(3.6, 4.2, 2, 0.8), mgp = c(2.3, 0.7, 0),
                     oma = c(1.5, 0, 2, 0))
}

.drawLegend <- function(labels, cols, title) {
  op <- graphics::par(mar = c(0, 0, 2, 0))
  on.exit(graphics::par(op))
  graphics::plot.new()
  graphics::legend("center", legend = labels, col = cols, lwd = 2,
                   title = title, bty = "n", xpd = NA)
}

# The note under the figure: what lines and bands are, and what marks
# infinite values.
.figureNote <- function(notes) {
  notes <- unlist(notes)
  if (length(notes))
    graphics::mtext(paste(notes, collapse = "; "), side = 1, outer = TRUE,
                    line = graphics::par("oma")[1L] - 1.2, cex = 0.8,
                    col = "grey30")
}

# The note of the panel with the most iterations, naming the panels whose
# lines and bands are something else (a catch of one iteration beside
# numbers of 30).
.iterationNote <- function(shown, titles) {
  iters <- vapply(shown, function(s) s$iters, 1L)
  first <- which.max(iters)
  note <- shown[[first]]$note
  if (is.null(note)) return(NULL)
  other <- vapply(shown, function(s) !identical(s$note, note), NA)
  told <- vapply(shown[other], function(s)
    if (is.null(s$note)) "one iteration, no band" else s$note, "")
  paste(c(note, if (any(other)) paste0(titles[other], ": ", told)),
        collapse = "; ")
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

# Positions of reference lines given as `arg` to plot(): finite numbers.
.referenceValues <- function(refs, arg, usage = "") {
  if (is.null(refs)) return(NULL)
  if (!is.numeric(refs) || !all(is.finite(refs)))
    .marStop("'", arg, "' gives the positions of reference lines: finite ",
             "numbers", usage, kind = "input")
  as.vector(refs)
}

# Reference lines of the named `panels`: numbers for every panel (when
# `whole`), or a list or vector named by panel. One vector per panel.
.panelReferences <- function(refs, arg, panels, whole = TRUE) {
  usage <- paste0(", or a list named by panel (",
                  paste0('"', panels, '"', collapse = ", "), "), for example ",
                  arg, " = list(", panels[length(panels)], " = 0.3)")
  if (is.null(refs)) return(vector("list", length(panels)))
  if (is.null(names(refs))) {
    if (!whole)
      .marStop("'", arg, "' of plot() of a \"MarStock\" names the panel of ",
               "each line, as its panels have scales of their own",
               sub("^, or", ":", usage), kind = "input")
    return(rep(list(.referenceValues(refs, arg, usage)), length(panels)))
  }
  given <- names(refs)
  unknown <- unique(given[!given %in% panels])
  if (length(unknown))
    .marStop("'", arg, "' names no panel ",
             paste0('"', unknown, '"', collapse = ", "), ": the panels are ",
             paste0('"', panels, '"', collapse = ", "), kind = "names")
  values <- lapply(as.list(refs), .referenceValues, arg = arg, usage = usage)
  lapply(panels, function(p) unlist(values[given == p], use.names = FALSE))
}

# Draws panels of series over years in the layout opened, one per element
# of `panels` (title, series as .panelSeries() gives them, whether they
# have bands, their y limits, and the text of an empty panel), with
# reference lines `h` and `v` (one vector per panel).
.drawPanels <- function(panels, axis, xlab, col, h, v, small = FALSE) {
  tick_lines <- .tickLines(lapply(panels, function(p) p$ylim))
  for (k in seq_along(panels)) {
    p <- panels[[k]]
    .openPanel(axis, .xLimits(axis$at, v[[k]]), p$ylim, p$title, xlab,
               if (!small) p$ylab, tick_lines,
               empty = !any(is.finite(p$series)), empty_text = p$empty_text)
    for (s in seq_len(dim(p$series)[2L]))
      .drawSeries(axis$at, matrix(p$series[, s, ], ncol = 3L), col[s], p$band)
    .drawReferences(h[[k]], v[[k]])
  }
}

# The graphical parameters a figure sets, and the devices whose last
# figure is still in place: on each, the parameters it found and the state
# it left, its regions included, so that a par(mfrow = ) of the user's own
# tells even when it repeats the figure's grid.
.figurePars <- c("mfrow", "cex", "mar", "mgp", "oma")
.figureState <- c(.figurePars, "mfg", "fig", "plt")
.figuresLeft <- new.env(parent = emptyenv())

# Puts back the parameters that a figure left in place on the current
# device had found there, unless something has set them since (a
# par(mfrow = ) of the user's own stays). Runs before every new plot, so
# that the next picture starts on the device as it was, while until then
# abline() and text() reach the figure's last panel.
.restoreFigure <- function() {
  key <- as.character(grDevices::dev.cur())
  left <- .figuresLeft[[key]]
  if (is.null(left)) return(invisible())
  rm(list = key, envir = .figuresLeft)
  if (identical(graphics::par(.figureState), left$left)) graphics::par(left$found)
  invisible()
}

# Opens a figure: first puts back what an earlier figure left on the
# device, then returns the parameters that this one will change, for the
# caller to restore on an error or to hand to .leaveFigure().
.openFigure <- function() {
  .restoreFigure()
  graphics::par(.figurePars)
}

# Leaves the figure just drawn in place, its last panel's coordinates
# current (as after any base graphics plot), and has the next plot on the
# device restore `found` first.
.leaveFigure <- function(found) {
  assign(as.character(grDevices::dev.cur()),
         list(found = found, left = graphics::par(.figureState)),
         envir = .figuresLeft)
  hooks <- getHook("before.plot.new")
  if (!any(vapply(hooks, identical, NA, .restoreFigure)))
    setHook("before.plot.new", .restoreFigure)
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
#' which. The panels share one y axis, from 0 unless there are negative
#' values, labelled with the units; ages are named in a legend on the
#' right. Of more than five ages, whose bands would hide each other, each
#' age gets a small panel of its own with its own y axis, and the units,
#' seasons and areas are its lines, named in the legend when there are
#' several.
#'
#' `plot()` of a "MarStock" draws four panels over the years: the catch
#' (the "catch" slot, or when that holds only NA the sum over ages of
#' `catch.n * catch.wt`), the recruitment, the spawning stock biomass and
#' the mean fishing mortality over the fbar ages (see [ssb()]), each with
#' its median and 90 % band across iterations, one line per unit, season
#' and area when there are several. When the panels have different
#' numbers of iterations (a catch of one iteration beside numbers of
#' 30), the note says what each shows.
#'
#' Values that are all NA give an empty panel marked "no values" (for the
#' SSB of a stock with a slot that holds only NA, naming the slot to set,
#' see [ssb()]); a single year, or a value between missing years, is drawn
#' as a point. NA and NaN are gaps in a line. An infinite value is not: it
#' is a triangle on the top edge of the panel (Inf) or on the bottom edge
#' (-Inf), a band that runs to infinity runs to the edge, and the note says
#' so ("Inf on the top edge").
#'
#' Reference lines, dashed, are drawn over the series from `h` (values)
#' and `v` (years), and the panels' axes reach them. After the plot the
#' last panel's coordinates stay in place, as after any base graphics plot,
#' so that `abline()`, `points()` or `text()` add to it (of a "MarStock",
#' the mean F panel); the next plot on the device starts with the graphical
#' parameters as they were before.
#'
#' @param x a "MarQuant" or a "MarStock".
#' @param y unused.
#' @param main a title over the whole figure (of a quant array drawn in one
#'   panel, the panel's title).
#' @param xlab,ylab axis labels; by default "year" and, for a quant array,
#'   the units.
#' @param col colours of the ages (or, for a stock and for a quant array of
#'   panels by age, of the units, seasons and areas).
#' @param h,v numbers: horizontal and vertical reference lines in every
#'   panel (`v` in years). Of a stock, whose panels have scales of their
#'   own, `h` names its panels, as a list or a named vector with the names
#'   "catch", "recruitment", "ssb" and "fbar": `h = list(ssb = c(Blim,
#'   Bpa), fbar = Fmsy)`; `v` may name them too.
#' @param ... unused.
#' @return Nothing, invisibly.
#' @examples
#' n <- MarQuant(array(rlnorm(4 * 10 * 50, log(outer(4:1, rep(1, 10)))),
#'                     c(4, 10, 1, 1, 1, 50)),
#'               dimnames = list(age = 1:4, year = 2011:2020), units = "1000")
#' plot(n)
#' plot(n[, , , , , 1], main = "one iteration", h = 1, v = 2015)
#' abline(v = 2018, col = "red")  # added to the panel just drawn
#' plot(applyOver(n, "iter", quantile, c(0.05, 0.5, 0.95)))  # the same band
#' many <- MarQuant(array(rlnorm(12 * 10 * 50, log(outer(12:1, rep(1, 10)))),
#'                        c(12, 10, 1, 1, 1, 50)),
#'                  dimnames = list(age = 1:12, year = 2011:2020))
#' plot(many)                     # a panel for each age
#' @name plot.MarQuant
#' @aliases plot.MarStock
#' @export
plot.MarQuant <- function(x, y, main = NULL, xlab = "year", ylab = NULL,
                          col = NULL, h = NULL, v = NULL, ...) {
  if (!missing(y)) .marStop("plot() of a \"MarQuant\" takes no 'y'", kind = "input")
  .plotQuant(.checkQuant(x, "x"), main, xlab, ylab, col, h, v)
}

# The figure of plot() of a quant array; `by_age` TRUE gives every age a
# panel of its own however few there are (an index, whose ages differ in
# scale).
.plotQuant <- function(x, main = NULL, xlab = "year", ylab = NULL, col = NULL,
                       h = NULL, v = NULL, by_age = NULL) {
  shown <- .bandValues(x)
  bands <- shown$values
  dn <- dimnames(x)
  d <- dim(bands)
  if (is.null(ylab)) ylab <- .unitsLabel("values", x@units)
  combos <- .comboLabels(dn)
  if (is.null(by_age)) by_age <- d[1L] > .agesInOnePanel
  by_age <- by_age && d[1L] > 1L
  if (by_age) {
    titles <- paste("age", dn[[1L]])
    legend <- if (length(combos) > 1L) combos
    series <- lapply(seq_len(d[1L]), function(a) .panelSeries(bands, age = a))
  } else {
    titles <- combos
    if (d[1L] == 1L)
      titles <- paste0("age ", dn[[1L]], ifelse(nzchar(titles), ", ", ""), titles)
    legend <- if (d[1L] > 1L) dn[[1L]]
    series <- lapply(seq_along(combos), function(k) .panelSeries(bands, combo = k))
  }
  if (is.null(col)) col <- .seriesColours(max(1L, length(legend)))
  col <- rep_len(col, dim(series[[1L]])[2L])
  # A single panel takes the title itself, centred over it.
  single_title <- length(titles) == 1L && !is.null(main)
  if (single_title) titles <- main
  h <- .referenceValues(h, "h")
  v <- .referenceValues(v, "v")
  shared <- .valueLimits(bands, h)
  panels <- Map(function(title, s) {
    list(title = title, series = s, band = shown$band, ylab = ylab,
         ylim = if (by_age) .valueLimits(s, h) else shared)
  }, titles, series)
  found <- .openFigure()
  on.exit(graphics::par(found))
  .figureLayout(length(panels),
                if (length(legend)) max(nchar(c(legend, "age"))) else 0L,
                small = by_age)
  if (length(legend)) .drawLegend(legend, col, if (!by_age) "age")
  n <- length(panels)
  .drawPanels(panels, .yearAxis(dn[[2L]]), xlab, col, rep(list(h), n),
              rep(list(v), n), small = by_age)
  .figureText(main = if (!single_title) main,
              xlab = if (by_age) xlab, ylab = if (by_age) ylab,
              note = c(shown$note, .infiniteNote(bands)))
  .leaveFigure(found)
  on.exit()
  invisible()
}

# The figure's outer text: a title over it, axis labels of small panels,
# and the note under it.
.figureText <- function(main = NULL, xlab = NULL, ylab = NULL, note = NULL) {
  if (!is.null(main))
    graphics::mtext(main, side = 3, outer = TRUE, line = 0.5, font = 2)
  if (!is.null(xlab)) graphics::mtext(xlab, side = 1, outer = TRUE, line = 0.6)
  if (!is.null(ylab)) graphics::mtext(ylab, side = 2, outer = TRUE, line = 0.6)
  .figureNote(note)
}

# The catch of a stock: its "catch" slot, or the sum over ages of numbers
# times weights when the slot holds nothing.
.stockCatch <- function(object) .slotTotal(object, "catch")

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

# The panels of plot() of a stock, by the names that `h` and `v` give them.
.stockPanels <- c("catch", "recruitment", "ssb", "fbar")

#' @rdname plot.MarQuant
#' @export
plot.MarStock <- function(x, y, main = NULL, xlab = "year", ylab = NULL,
                          col = NULL, h = NULL, v = NULL, ...) {
  if (!missing(y)) .marStop("plot() of a \"MarStock\" takes no 'y'", kind = "input")
  .validate(x)
  h <- .panelReferences(h, "h", .stockPanels, whole = FALSE)
  v <- .panelReferences(v, "v", .stockPanels)
  rec <- recruitment(x)
  quants <- list(
    list(title = "Catch", value = .stockCatch(x)),
    list(title = paste0("Recruitment (age ", dimnames(rec)[[1L]], ")"),
         value = rec),
    .unsetPanel("Spawning stock biomass", ssb(x), x),
    list(title = .fbarLabel(x), value = fbar(x)))
  .totalsFigure(quants, main, xlab, ylab, col, h, v)
}
