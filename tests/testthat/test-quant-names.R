# Names of ages and years: the native library reads the first one and counts
# up, so the R classes refuse whole numbers that say otherwise.

# A one-age, one-year-per-entry array whose dimension k has these names.
named_quant <- function(k, names) {
  d <- c(1L, 1L, 1L, 1L, 1L)
  d[k] <- length(names)
  dn <- list(age = "all", year = "2000", unit = "unique", season = "all",
             area = "unique")
  dn[[k]] <- as.character(names)
  array(seq_len(prod(d)), d, dn)
}

refused_names <- list(
  list(label = "gapped years", k = 2, names = c(2001, 2005, 2010),
       message = "year names must be consecutive years in ascending order, not 2001, 2005, 2010"),
  list(label = "reversed years", k = 2, names = c(2003, 2002, 2001),
       message = "year names .* not 2003, 2002, 2001"),
  list(label = "a repeated year", k = 2, names = c(2001, 2001),
       message = "year names .* not 2001, 2001"),
  list(label = "gapped ages", k = 1, names = c(1, 3, 4),
       message = "age names must be consecutive ages in ascending order, not 1, 3, 4"),
  list(label = "reversed negative ages", k = 1, names = c(0, -1),
       message = "age names .* not 0, -1"),
  list(label = "age bands, read by their first number", k = 1,
       names = c("10-14", "15-19"),
       message = "age names must be consecutive ages in ascending order, not 10-14, 15-19: .*leading whole number"),
  list(label = "a long gapped run is shortened", k = 2,
       names = c(1990:1994, 2000, 2001),
       message = "not 1990, 1991, 1992, 1993, 1994, \\.\\.\\.")
)

test_that("ages and years named by whole numbers out of order or with gaps are refused", {
  for (case in refused_names) {
    a <- named_quant(case$k, case$names)
    what <- c("year", "age")[match(case$k, c(2, 1))]
    fix <- paste0("Sort the ", what, "s and fill the missing ones with NA")
    builders <- list(
      "MarQuant()" = function() MarQuant(a),
      "new()" = function() new("MarQuant", a),
      "MarQuant() with dimnames" = function()
        MarQuant(unname(a), dimnames = dimnames(a)),
      "validObject()" = function()
        validObject(unchecked_names(quant(seq_along(a), dim(a)), case$k, case$names)),
      "dimnames<-" = function() {
        x <- quant(seq_along(a), dim(a))
        dimnames(x) <- dimnames(a)
      },
      "dimnames()$<dimension> <-" = function() {
        x <- quant(seq_along(a), dim(a))
        if (case$k == 1) dimnames(x)$age <- as.character(case$names)
        else dimnames(x)$year <- as.character(case$names)
      })
    for (how in names(builders)) {
      label <- paste(case$label, how, sep = ": ")
      expect_error(builders[[how]](), case$message, label = label)
      expect_error(builders[[how]](), fix, fixed = TRUE, label = label)
    }
  }
})

test_that("dimnames<- keeps names that pass the checks and refuses names removed", {
  x <- quant(1:6, c(2, 3, 1, 1, 1), ages = 1:2, years = 2001:2003)
  dimnames(x)$year <- c("1991", "1992", "1993")
  dimnames(x)[[3L]] <- "F"
  expect_identical(dimnames(x)$year, c("1991", "1992", "1993"))
  expect_identical(dimnames(x)$unit, "F")
  expect_s4_class(x, "MarQuant")
  expect_true(validObject(x))
  expect_error(dimnames(x) <- NULL, "the ages have no names")
  expect_error(dimnames(x)[1L] <- list(NULL), "the ages have no names")
})

test_that("names that are not all whole numbers, or in order, are accepted", {
  cases <- list(
    list(label = "consecutive years", k = 2, names = 2001:2003),
    list(label = "zero-based ages", k = 1, names = 0:2),
    list(label = "negative ages", k = 1, names = -1:1),
    list(label = "one year", k = 2, names = 1999),
    list(label = "a word", k = 1, names = "all"),
    list(label = "fractional names", k = 1, names = c("2.5", "3.5")),
    list(label = "blanks around whole numbers", k = 2, names = c(" 2001", "2002 ")),
    list(label = "a plus group label", k = 1, names = c("1", "2", "3+")),
    # Units, seasons and areas are read by position and may be named freely.
    list(label = "unit numbers in any order", k = 3, names = c(2, 1)),
    list(label = "season numbers with gaps", k = 4, names = c(1, 3)))
  for (case in cases) {
    a <- named_quant(case$k, case$names)
    q <- MarQuant(a)
    expect_true(validObject(q), label = case$label)
    expect_identical(dimnames(q)[[case$k]], as.character(case$names),
                     label = case$label)
    expect_identical(new("MarQuant", a)@.Data, q@.Data, label = case$label)
  }
})

test_that("MarQuant(x) and new(\"MarQuant\", x) give the same default names", {
  shapes <- list(c(2, 3, 1, 1, 1), c(1, 1, 2, 3, 2), c(3, 1, 1, 1, 1),
                 c(2, 2, 1, 1, 1, 3))
  for (d in shapes) {
    a <- array(seq_len(prod(d)), d)
    label <- paste(d, collapse = "x")
    expect_identical(dimnames(new("MarQuant", a)), dimnames(MarQuant(a)),
                     label = label)
  }
  # Names given for some dimensions are kept; the others get the defaults.
  a <- array(1:6, c(2, 3, 1, 1, 1),
             dimnames = list(age = c("3", "4"), NULL, NULL, NULL, NULL))
  expect_identical(dimnames(new("MarQuant", a)),
                   list(age = c("3", "4"), year = c("1", "2", "3"),
                        unit = "unique", season = "all", area = "unique"))
  # The prototype and slots given alone keep their own names.
  expect_identical(dimnames(new("MarQuant", units = "kg")),
                   dimnames(new("MarQuant")))
})

test_that("a quant array built without names reaches the native side as ages and years from 1", {
  q <- new("MarQuant", array(1:6, c(2, 3, 1, 1, 1)))
  for (dll in test_dlls()) {
    out <- entry(dll, "TestMarQuant", q)
    expect_identical(dimnames(out)$age, c("1", "2"), label = dll)
    expect_identical(dimnames(out)$year, c("1", "2", "3"), label = dll)
  }
})

test_that("the units of a quant array are one string", {
  expect_error(new("MarQuant", array(1, rep(1, 5)), units = c("kg", "t")),
               "single string")
  expect_error(new("MarQuant", array(1, rep(1, 5)), units = character(0)),
               "single string")
  q <- MarQuant(1, units = "kg")
  for (bad in list(c("kg", "t"), NA_character_, list("kg"), character(0), identity,
                   MarQuant(1000), Sys.Date())) {
    expect_error(units(q) <- bad, "one string", class = "martideUnitsError",
                 label = deparse(bad))
    expect_error(MarQuant(1, units = bad), "'units' must be one string",
                 class = "martideUnitsError", label = deparse(bad))
  }
  units(q) <- "t"
  expect_identical(units(q), "t")
  units(q) <- 1000
  expect_identical(units(q), "1000")
  expect_identical(units(MarQuant(q)), "1000")
  expect_identical(units(MarQuant(q, units = "kg")), "kg")
})
