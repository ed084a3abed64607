# Draws `code` to a PNG file and reports what was drawn: the count of each
# low-level graphics call in the recorded display list ("C_plot_new" once
# per panel or legend, "C_polygon" once per band), the panel titles and
# y axis labels given to title(), the file; and what bands, lines and
# notes show: the y values of each polygon and each line, in drawing order,
# the text of each margin note and of each text in a panel, the tick labels
# of each y axis, the points
# (x, y and symbol) and the reference lines (h and v of each abline()).
# `usr` holds the user coordinates that `code` left in place, `regions` the
# figure and plot regions, and `last_regions` those of the last plot that
# `code` started (its last panel). Whether the
# graphical parameters are as they were found is read after one more
# plot.new(): a figure leaves its last panel current until the next plot.
drawn <- function(code, width = 700, height = 500) {
  # A file per page: the figure is page 1, the plot.new() after it page 2.
  pages <- paste0(tempfile(), "-%d.png")
  file <- sprintf(pages, 1L)
  grDevices::png(pages, width = width, height = height)
  grDevices::dev.control("enable")
  device <- grDevices::dev.cur()
  on.exit(if (device %in% grDevices::dev.list()) grDevices::dev.off(device))
  kept <- c("mfrow", "mar", "oma", "mgp", "cex")
  before <- graphics::par(kept)
  # The figure and plot regions of the last plot drawn, as it starts.
  last_regions <- NULL
  hooks <- getHook("plot.new")
  setHook("plot.new", function() last_regions <<- graphics::par(c("fig", "plt")))
  tryCatch(force(code), finally = setHook("plot.new", hooks, "replace"))
  usr <- graphics::par("usr")
  regions <- graphics::par(c("fig", "plt"))
  recorded <- grDevices::recordPlot()
  graphics::plot.new()
  after <- graphics::par(kept)
  grDevices::dev.off(device)
  entries <- recorded[[1L]]
  calls <- vapply(entries, function(entry) {
    f <- entry[[2L]][[1L]]
    if (is.list(f) && !is.null(f$name)) f$name else ""
  }, character(1))
  # title(main, sub, xlab, ylab, ...): its arguments follow the routine.
  title_args <- function(k) unlist(lapply(entries[calls == "C_title"],
                                          function(entry) entry[[2L]][[k]]))
  args <- function(name) lapply(entries[calls == name], function(entry) entry[[2L]])
  lines <- Filter(function(a) identical(a[[3L]], "l"), args("C_plotXY"))
  points <- Filter(function(a) identical(a[[3L]], "p"), args("C_plotXY"))
  list(calls = calls, count = function(name) sum(calls == name), file = file,
       titles = title_args(2L), ylabs = title_args(5L),
       bands = lapply(args("C_polygon"), function(a) a[[3L]]),
       lines = lapply(lines, function(a) a[[2L]]$y),
       points = lapply(points, function(a)
         list(x = a[[2L]]$x, y = a[[2L]]$y, pch = a[[4L]])),
       refs = lapply(args("C_abline"), function(a) list(h = a[[4L]], v = a[[5L]])),
       notes = vapply(args("C_mtext"), function(a) as.character(a[[2L]]), ""),
       texts = unlist(lapply(args("C_text"), function(a) as.character(a[[3L]]))),
       # The labels of every y axis, panel by panel.
       yticks = lapply(Filter(function(a) identical(a[[2L]], 2), args("C_axis")),
                       function(a) a[[4L]]),
       usr = usr, regions = regions, last_regions = last_regions,
       par_kept = identical(before, after))
}

# Ages 1-3 over years 2001-2010 (or `years`), with `iters` iterations and
# the units and areas named.
plotted_quant <- function(iters = 1, ages = 1:3, years = 2001:2010,
                          unit = "unique", area = "unique") {
  d <- c(length(ages), length(years), length(unit), 1, length(area), iters)
  MarQuant(array(seq_len(prod(d)) %% 17 + 1, d),
           dimnames = list(age = ages, year = years, unit = unit, area = area),
           units = "1000")
}

# One age over years 2001, 2002, ... with the entries of each iteration
# written out, iteration by iteration, and the iterations named `iters`.
by_iter <- function(values, iters, years = 2001:2002) {
  MarQuant(array(values, c(1, length(years), 1, 1, 1, length(iters))),
           dimnames = list(age = "all", year = years, iter = iters))
}

# A stock whose every slot is `x`, but its catch, which is `catch`.
plotted_stock <- function(x, catch = NULL) {
  stk <- MarStock(x, stock.n = x, stock.wt = x, mat = x, m = x, harvest = x,
                  harvest.spwn = x, m.spwn = x, catch.n = x, catch.wt = x)
  if (!is.null(catch)) stk@catch <- catch
  stk
}
