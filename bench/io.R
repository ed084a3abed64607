# Times reading a stock's file set of ten quantity files (tables of ages by
# years) with readVPAStock() against two peers measured in the same run on
# the same files: read.table() of each file, and the floor, scan() of each
# file's numbers with no checks and no objects. The goal: at most 2 times
# read.table() for ten files of 15 ages x 60 years. It prints figures and
# asserts nothing.
#
#   make bench        (or: R_LIBS=<library holding MarTide> Rscript bench/io.R)
#
# A time is the median over repetitions of one batch of calls (long enough
# for the clock, after a gc()) divided by its calls; the batches of the
# functions compared alternate, so that a change in machine speed during the
# run reaches all of them alike.

suppressPackageStartupMessages(library(MarTide))
set.seed(20261222)

batch_seconds <- 0.05
goal <- 2
goal_size <- c(15, 60)

# Ages x years of each file, from 90 to 90,000 values.
sizes <- list(c(15, 6), goal_size, c(15, 600), c(150, 600))
slots <- c("catch.n", "catch.wt", "landings.n", "landings.wt", "discards.n",
           "discards.wt", "stock.n", "stock.wt", "m", "harvest")

time_batch <- function(f, calls) {
  start <- proc.time()[["elapsed"]]
  for (i in seq_len(calls)) f()
  proc.time()[["elapsed"]] - start
}

calls_per_batch <- function(f) {
  calls <- 1L
  while (time_batch(f, calls) < batch_seconds && calls < 2^12) calls <- 2L * calls
  calls
}

measure <- function(fns, reps = 15L) {
  calls <- vapply(fns, calls_per_batch, integer(1))
  times <- matrix(NA_real_, reps, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(reps)) for (k in seq_along(fns)) {
    gc()
    times[r, k] <- time_batch(fns[[k]], calls[[k]]) / calls[[k]]
  }
  apply(times, 2L, stats::median)
}

format_time <- function(seconds) {
  if (seconds < 1e-3) sprintf("%.1f us", seconds * 1e6)
  else if (seconds < 1) sprintf("%.2f ms", seconds * 1e3)
  else sprintf("%.2f s", seconds)
}

# Ten files of one size, written as a stock's file set; their paths.
file_set <- function(size) {
  ages <- seq_len(size[1])
  years <- 1960 + seq_len(size[2])
  shape <- MarQuant(matrix(0, size[1], size[2]),
                    dimnames = list(age = ages, year = years))
  values <- lapply(stats::setNames(slots, slots), function(s)
    MarQuant(matrix(round(runif(prod(size), 0, 1000), 3), size[1]),
             dimnames = dimnames(shape)[1:2]))
  stk <- do.call(MarStock, c(list(shape), values))
  writeVPAStock(stk, tempfile("bench-io-"), slots = slots, index = NULL)
}

cat(sprintf("MarTide %s, %s, %s\n", packageVersion("MarTide"),
            R.version.string, format(Sys.time())))
cat(sprintf("cores: %d (the readers run on one)\n", parallel::detectCores()))
writeLines(c(
  "Reading a file set of ten quantity files into a stock.",
  "Times are medians per call over 15 batches, each after gc().",
  "read.table: lapply(files, read.table, skip = 5), the frames only;",
  "floor: lapply(files, scan, skip = 5), the numbers only.",
  "vs read.table, vs floor: our time over theirs (below 1 we are faster).",
  ""))
row_format <- "%-14s %12s %12s %12s %12s %13s %9s %6s"
print_row <- function(...) cat(sprintf(...), "\n", sep = "")
print_row(row_format, "ages x years", "values/file", "readVPAStock", "read.table",
          "floor", "vs read.table", "vs floor", "agree")
at_goal <- NA_real_
for (size in sizes) {
  paths <- file_set(size)
  fns <- list(
    ours = function() readVPAStock(paths),
    table = function() lapply(paths, utils::read.table, skip = 5),
    floor = function() lapply(paths, scan, skip = 5, quiet = TRUE))
  stk <- fns$ours()
  frames <- fns$table()
  agree <- all(vapply(slots, function(s)
    identical(as.vector(slot(stk, s)), as.vector(t(as.matrix(frames[[s]])))), NA))
  t <- measure(fns)
  ratio <- t[["ours"]] / t[["table"]]
  if (identical(size, goal_size)) at_goal <- ratio
  print_row(row_format, paste(size, collapse = " x "),
            formatC(prod(size), format = "d", big.mark = ","),
            format_time(t[["ours"]]), format_time(t[["table"]]),
            format_time(t[["floor"]]), sprintf("%.2f", ratio),
            sprintf("%.2f", t[["ours"]] / t[["floor"]]), agree)
  unlink(dirname(paths[[1]]), recursive = TRUE)
}
cat(sprintf("\nGoal: ten files of %d ages x %d years in at most %.0f x read.table(): %.2f x, %s\n",
            goal_size[1], goal_size[2], goal, at_goal,
            if (at_goal <= goal) "met" else "NOT met"))
