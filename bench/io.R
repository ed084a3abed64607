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

# ---------------------------------------------------------------------------
# Tuning files: readVPAIndices() against a reading of the same file with
# read.table(): the lines read once, each fleet's header split by hand and
# its rows read by read.table(), the index computed as catch / effort. The
# peer builds plain matrices, no index objects, and checks nothing. The
# goal: at most 1.5 times the peer for a file of 11 fleets.

tuning_goal <- 1.5
tuning_goal_fleets <- 11L

# A tuning file of `fleets` fleets of `ages` ages and `years` years each,
# with -1 for a missing value here and there; its path.
tuning_file <- function(fleets, ages, years) {
  path <- tempfile("bench-tuning-", fileext = ".txt")
  fleet <- function(k) {
    values <- matrix(round(runif((ages + 1) * years, 1, 1000), 1), ages + 1)
    values[1, ] <- round(runif(years, 50, 150))
    values[sample(length(values), ceiling(length(values) / 50))] <- -1
    c(paste("Fleet", k), paste(1990, 1990 + years - 1), "1 1 0.5 0.75",
      paste(1, ages), apply(values, 2, paste, collapse = " "))
  }
  writeLines(c("Bench tuning file", 100 + fleets,
               unlist(lapply(seq_len(fleets), fleet))), path)
  path
}

first_two <- function(line) as.numeric(strsplit(trimws(line), "[[:space:]]+")[[1]][1:2])

table_tuning <- function(path) {
  lines <- readLines(path)
  k <- 3L
  fleets <- list()
  while (k <= length(lines)) {
    years <- first_two(lines[k + 1L])
    ny <- years[2] - years[1] + 1
    rows <- utils::read.table(text = lines[k + 3L + seq_len(ny)],
                              colClasses = "numeric")
    m <- t(as.matrix(rows))
    m[m < 0] <- NA
    fleets[[lines[k]]] <- list(effort = m[1, ], catch = m[-1, , drop = FALSE],
                               index = m[-1, , drop = FALSE] / rep(m[1, ], each = nrow(m) - 1))
    k <- k + 4L + ny
  }
  fleets
}

writeLines(c("", "Reading a tuning file into indices.",
             "read.table: readLines() once, each fleet's rows by read.table(), index = catch / effort.",
             "vs read.table: our time over the peer's (below 1 we are faster).", ""))
tuning_format <- "%-22s %14s %12s %14s %6s"
print_row(tuning_format, "fleets x ages x years", "readVPAIndices", "read.table",
          "vs read.table", "agree")
tuning_sizes <- list(c(2L, 5L, 12L), c(tuning_goal_fleets, 10L, 30L), c(22L, 10L, 30L))
tuning_at_goal <- NA_real_
for (size in tuning_sizes) {
  path <- tuning_file(size[1], size[2], size[3])
  fns <- list(ours = function() readVPAIndices(path),
              table = function() table_tuning(path))
  ours <- fns$ours()
  theirs <- fns$table()
  agree <- all(vapply(seq_along(ours), function(k)
    identical(as.vector(ours[[k]]@index), as.vector(theirs[[k]]$index)) &&
      identical(as.vector(ours[[k]]@effort), as.vector(theirs[[k]]$effort)), NA))
  t <- measure(fns)
  ratio <- t[["ours"]] / t[["table"]]
  if (size[1] == tuning_goal_fleets) tuning_at_goal <- ratio
  print_row(tuning_format, paste(size, collapse = " x "), format_time(t[["ours"]]),
            format_time(t[["table"]]), sprintf("%.2f", ratio), agree)
  unlink(path)
}
cat(sprintf("\nGoal: a tuning file of %d fleets in at most %.1f x the read.table() reading: %.2f x, %s\n",
            tuning_goal_fleets, tuning_goal, tuning_at_goal,
            if (tuning_at_goal <= tuning_goal) "met" else "NOT met"))
