# Draws `code` to a PNG file and reports what was drawn: the count of each
# low-level graphics call in the recorded display list ("C_plot_new" once
# per panel or legend, "C_polygon" once per band), the panel titles and
# y axis labels given to title(), the file, and whether the graphical
# parameters were left as they were found; and what bands, lines and
# notes show: the y values of each polygon and each line, in drawing order,
# and the text of each margin note and of each text in a panel.
drawn <- function(code, width = 700, height = 500) {
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = width, height = height)
  grDevices::dev.control("enable")
  device <- grDevices::dev.cur()
  on.exit(if (device %in% grDevices::dev.list()) grDevices::dev.off(device))
  before <- graphics::par(no.readonly = TRUE)
  force(code)
  after <- graphics::par(no.readonly = TRUE)
  recorded <- grDevices::recordPlot()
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
  list(calls = calls, count = function(name) sum(calls == name), file = file,
       titles = title_args(2L), ylabs = title_args(5L),
       bands = lapply(args("C_polygon"), function(a) a[[3L]]),
       lines = lapply(lines, function(a) a[[2L]]$y),
       notes = vapply(args("C_mtext"), function(a) as.character(a[[2L]]), ""),
       texts = unlist(lapply(args("C_text"), function(a) as.character(a[[3L]]))),
       par_kept = identical(before[c("mfrow", "mar", "oma")],
                            after[c("mfrow", "mar", "oma")]))
}
