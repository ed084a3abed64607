# Small text files of the assessment file set, written to temporary files.

# A file holding `lines`; its path.
text_file <- function(lines, dir = tempfile("vpa-")) {
  dir.create(dir, showWarnings = FALSE)
  path <- file.path(dir, "file.txt")
  writeLines(lines, path)
  path
}

# The lines of a quantity file: title, set number and code, years, ages,
# layout, then the rows.
quantity_lines <- function(rows, years = c(2001, 2002), ages = c(1, 3),
                           layout = 1) {
  c("a title", "1 2", paste(years, collapse = " "), paste(ages, collapse = " "),
    layout, rows)
}

quantity_file <- function(...) text_file(quantity_lines(...))

# A file set in one directory: the quantity files named by slot, each given
# as the arguments of quantity_lines(); the paths, named by slot.
file_set <- function(files, dir = tempfile("vpa-set-")) {
  dir.create(dir, showWarnings = FALSE)
  paths <- vapply(names(files), function(s) {
    path <- file.path(dir, paste0(s, ".dat"))
    writeLines(do.call(quantity_lines, files[[s]]), path)
    path
  }, "")
  stats::setNames(paths, names(files))
}

# Rows of a table of ages by years (a matrix ages x years), one per year.
table_rows <- function(m) apply(m, 2, paste, collapse = " ")

# A quant array of ages by years with plain names, as the readers give.
ages_by_years <- function(values, ages, years, units = "NA") {
  MarQuant(matrix(as.double(values), length(ages)),
           dimnames = list(age = ages, year = years), units = units)
}

# The lines of one fleet of a tuning file.
fleet_lines <- function(name, years, ages, alpha = 0, beta = 1, values = NULL) {
  ny <- diff(years) + 1
  na <- diff(ages) + 1
  if (is.null(values)) values <- matrix(seq_len((na + 1) * ny), na + 1)
  c(name, paste(years, collapse = " "), paste(1, 1, alpha, beta),
    paste(ages, collapse = " "), table_rows(values))
}

# A small stock with every kind of slot filled: at age and totals, slots
# outside an index file's order, values that need all their digits to read
# back, NA and negative values, and catches that stop a year before the
# biology.
io_stock <- function() {
  ages <- 0:3
  years <- 2001:2004
  at_age <- function(f, units) ages_by_years(outer(ages, years, f), ages, years, units)
  n <- at_age(function(a, y) 1000 * exp(-0.3 * a) + (y - 2000) / 3, "1000")
  stk <- MarStock(n, stock.n = n,
                  catch.n = at_age(function(a, y) ifelse(y < 2004, 0.2 * (a + 1) * (y - 2000), NA), "1000"),
                  landings.wt = at_age(function(a, y) 0.11 * (a + 1) + 0 * y, "kg"),
                  discards.wt = at_age(function(a, y) 0.05 * (a + 1) + 0 * y, "kg"),
                  stock.wt = at_age(function(a, y) 0.1 * (a + 1) + 0 * y, "kg"),
                  m = at_age(function(a, y) 0.2 + 0 * a * y, "1/yr"),
                  mat = at_age(function(a, y) pmin(1, a / 2) + 0 * y, "1"),
                  harvest = at_age(function(a, y) pi / 10 * a / (y - 2000), "f"),
                  harvest.spwn = at_age(function(a, y) 0 * a * y, "1"),
                  m.spwn = at_age(function(a, y) 0 * a * y, "1"),
                  landings = MarQuant(c(12.5, NA, -1, 1 / 7), units = "t",
                                      dimnames = list(year = years)),
                  name = "test stock")
  stk@range[c("fbar.min", "fbar.max")] <- c(1, 2)
  stk
}

# A file holding exactly `bytes` (a raw vector, or text taken as bytes).
bytes_file <- function(bytes, dir = tempfile("vpa-")) {
  if (is.character(bytes)) bytes <- charToRaw(paste(bytes, collapse = ""))
  dir.create(dir, showWarnings = FALSE)
  path <- file.path(dir, "file.txt")
  writeBin(bytes, path)
  path
}

# The files in a directory, hidden ones too.
files_in <- function(dir) sort(list.files(dir, all.files = TRUE, no.. = TRUE))
