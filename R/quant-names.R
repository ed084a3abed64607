# Ages and years as the native library reads them. It takes the first name
# of each of the two dimensions, reads a number from it and counts up: the
# k-th age is the first plus k - 1, whatever its own name says. These checks
# read every name the same way, so that an object the R classes accept
# holds each value under the age and year the native code will use.

# The integer range of native indices: the library refuses an index beyond
# it (so that index arithmetic cannot overflow).
.nativeIndexRange <- c(-2147483647, 2147483646)

# The number the native library reads from each name, read by the native
# rule itself (src/helpers/names.cpp), so that R and C++ never disagree:
# the leading integer after optional blanks and a sign ("5+" reads 5, "2.5"
# reads 2, a name without digits 0). A name with a letter (in the current
# locale) is a label, which the library reads as 1 when it comes first;
# here it is NA, as it states no number that the count could contradict.
.nameNumbers <- function(names) {
  # strtoi() reads plain integers in C, the common case, and gives NA for
  # anything else (and beyond the int range), which the native rule reads.
  values <- strtoi(names, 10L)
  if (!anyNA(values)) return(as.double(values))
  .Call(C_nameNumbers, as.character(names))
}

.shownNames <- function(names) {
  shown <- if (length(names) > 6L) c(names[1:5], "...") else names
  paste(trimws(shown), collapse = ", ")
}

# Why the names of an age or year dimension cannot be read into the
# native library, or NULL when they can.
.indexNamesProblem <- function(names, what) {
  n <- length(names)
  if (n == 0L) return(NULL)
  # The common case, checked in C: plain integers, strictly ascending from
  # first to last in steps of one, within the native range (strtoi() gives
  # NA for the integer minimum, which is R's NA).
  plain <- strtoi(names, 10L)
  if (!anyNA(plain) && as.double(plain[[n]]) - plain[[1L]] == n - 1 &&
      plain[[n]] <= .nativeIndexRange[2L] &&
      !is.unsorted(plain, strictly = TRUE))
    return(NULL)
  values <- .nameNumbers(names)
  first <- if (is.na(values[1L])) 1 else values[1L]
  last <- first + n - 1
  if (first < .nativeIndexRange[1L] || last > .nativeIndexRange[2L]) {
    return(sprintf(paste0(
      "%s names must lie between %.0f and %.0f, the %ss the native library ",
      "can index; %s reaches %.0f"),
      what, .nativeIndexRange[1L], .nativeIndexRange[2L], what,
      .shownNames(names), if (first < .nativeIndexRange[1L]) first else last))
  }
  if (n < 2L || !any(values != first + seq_len(n) - 1, na.rm = TRUE))
    return(NULL)
  plain <- !anyNA(plain)
  sprintf(paste0(
    "%s names must be consecutive %ss in ascending order, not %s: ",
    "the native library counts %ss up from the first name%s, so values ",
    "would sit under the wrong %ss. Sort the %ss and fill the missing ones ",
    "with NA"),
    what, what, .shownNames(names), what,
    if (plain) "" else " and reads each name by its leading whole number (\"5+\" as 5)",
    what, what)
}

# Why an array's ages and years cannot be read into the native library, or
# NULL. Names are required: without them the library would count from 0
# while R counts from 1.
.dimNamesProblem <- function(dn) {
  for (k in 1:2) {
    names <- dn[[k]]
    if (is.null(names))
      return(sprintf(paste0(
        "the %ss have no names, and the native library would number them ",
        "from 0 where R numbers them from 1: give them names, or rebuild ",
        "the array with MarQuant(x), which numbers them from 1"),
        .quantDimLabels[k]))
    # The common case, as in .indexNamesProblem(), without its call.
    plain <- strtoi(names, 10L)
    n <- length(plain)
    if (!anyNA(plain) && as.double(plain[[n]]) - plain[[1L]] == n - 1 &&
        plain[[n]] <= .nativeIndexRange[2L] &&
        !is.unsorted(plain, strictly = TRUE)) next
    problem <- .indexNamesProblem(names, .quantDimLabels[k])
    if (!is.null(problem)) return(problem)
  }
  NULL
}
