# The four single-index classes through the native harness: the range read
# by position with start and end, every quant slot in its own slot order,
# the class test, and the protection stack around Init and Return.

index_classes <- c("MarIndex", "MarIndexCom", "MarIndexSurvey", "MarIndexAcoustic")

index_range_cases <- list(
  list(label = "names are ignored",
       range = c(min = 1, max = 8, plusgroup = 8, minyear = 1, maxyear = 20,
                 start = 0.5, end = 0.75),
       ints = c(1L, 8L, 8L, 1L, 20L), ends = c(0.5, 0.75),
       written = c(1, 8, 8, 1, 20, 0.5, 0.75)),
  list(label = "fractions among the first five are truncated, start and end kept",
       range = c(2.9, -1.9, 5, 1990, 2000.5, 0.25, 1/3),
       ints = c(2L, -1L, 5L, 1990L, 2000L), ends = c(0.25, 1/3),
       written = c(2, -1, 5, 1990, 2000, 0.25, 1/3)),
  list(label = "NA stays NA, in the int members as in start and end",
       range = c(0, 5, NA, 1, 12, NA, 0.5),
       ints = c(0L, 5L, NA, 1L, 12L), ends = c(NA, 0.5),
       written = c(0, 5, NA, 1, 12, NA, 0.5)),
  list(label = "elements after the seventh are ignored",
       range = c(0, 5, 5, 1, 12, 0.25, 0.5, 99),
       ints = c(0L, 5L, 5L, 1L, 12L), ends = c(0.25, 0.5),
       written = c(0, 5, 5, 1, 12, 0.25, 0.5)),
  list(label = "a five-element range has no start and end",
       range = c(0, 5, 5, 1, 12), ints = c(0L, 5L, 5L, 1L, 12L), ends = c(NA_real_, NA_real_),
       written = c(0, 5, 5, 1, 12, NA, NA)),
  list(label = "an integer range", range = c(1L, 4L, 4L, 2001L, 2010L, 0L, 1L),
       ints = c(1L, 4L, 4L, 2001L, 2010L), ends = c(0, 1),
       written = c(1, 4, 4, 2001, 2010, 0, 1)),
  list(label = "a character range", range = as.character(1:7),
       ints = rep(NA_integer_, 5), ends = c(NA_real_, NA_real_),
       written = rep(NA_real_, 7))
)

test_that("index classes read their range by position and write back seven unnamed numbers", {
  for (class in index_classes) {
    for (case in index_range_cases) {
      x <- with_slot(composite(class), "range", case$range)
      res <- run_native(class, x)
      label <- paste(class, case$label)
      expect_identical(res$range, case$ints, label = label)
      expect_identical(res$ends, case$ends, label = label)
      expect_identical(res$value@range, case$written, label = label)
      expect_balanced(res, label)
    }
  }
})

test_that("every quant slot of an index comes back from the input slot of the same name", {
  for (class in index_classes) {
    x <- composite(class, range = c(0, 3, 3, 1991, 1994, 0, 1))
    # Several units, seasons and iterations: the counts stay 1.
    slot(x, native_slots[[class]][1]) <- quant(1:24 / 2, c(2, 1, 2, 3, 1, 2))
    res <- run_native(class, x)
    expect_s4_class(res$value, class)
    expect_identical(res$counts, c(1L, 1L, 1L, 1L), label = class)
    expect_false(res$initialised, label = class)
    for (s in native_slots[[class]])
      expect_identical(slot(res$value, s), slot(x, s), label = paste(class, s))
    # Slots of the R class that the native class does not read keep the
    # class defaults.
    for (s in setdiff(names(Filter(function(cl) cl == "MarQuant", getSlots(class))),
                      native_slots[[class]]))
      expect_identical(slot(res$value, s), new("MarQuant"), label = paste(class, s))
  }
})

test_that("an index class reads only objects whose first class name is its own", {
  others <- c(index_classes, "MarStock")
  for (class in index_classes) {
    for (other in setdiff(others, class)) {
      label <- paste(other, "given to", class)
      res <- run_native(class, composite(other, range = c(1, 2, 3, 4, 5, 6, 7)))
      expect_identical(res$range, rep(NA_integer_, 5), label = label)
      expect_identical(res$counts, rep(0L, 4), label = label)
      expect_identical(res$value@range, rep(NA_real_, 7), label = label)
      for (s in native_slots[[class]])
        expect_identical(slot(res$value, s), new("MarQuant"), label = paste(label, s))
      expect_balanced(res, label)
    }
    # Init itself tests no class.
    x <- composite(class, range = c(1, 2, 3, 4, 5, 6, 7))
    attr(x, "class") <- structure("MarStock", package = "MarTide")
    expect_identical(run_native(class, x, "init")$range, 1:5, label = class)
  }
})

test_that("an index that Init never filled writes an all-NA range and prototype slots", {
  for (class in index_classes) {
    res <- run_native(class, NULL, "empty")
    expect_identical(res$value@range, rep(NA_real_, 7), label = class)
    expect_identical(res$ends, c(NA_real_, NA_real_), label = class)
    for (s in native_slots[[class]])
      expect_identical(slot(res$value, s), new("MarQuant"), label = paste(class, s))
    expect_balanced(res, paste(class, "empty"))
  }
})

test_that("Init called twice leaves exactly the second index", {
  for (class in index_classes) {
    first <- composite(class, range = c(1, 2, 3, 4, 5, 6, 7))
    slots <- native_slots[[class]]
    second <- composite(class, range = c(0, 9, 9, 2000, 2020, 0.1, 0.2))
    slot(second, slots[length(slots)]) <- quant(c(0.5, 2), c(1, 2, 1, 1, 1))
    res <- run_native(class, first, "twice", second)
    expect_identical(res$value@range, c(0, 9, 9, 2000, 2020, 0.1, 0.2), label = class)
    for (s in slots)
      expect_identical(slot(res$value, s), slot(second, s), label = paste(class, s))
  }
})

test_that("an index missing slots fails on the first one in its slot order", {
  cases <- list(
    list(class = "MarIndex", removed = c("index.var", "index"), first = "index"),
    list(class = "MarIndexCom", removed = c("index.var", "effort"), first = "effort"),
    list(class = "MarIndexSurvey", removed = c("index", "catch.wt"), first = "catch.wt"),
    list(class = "MarIndexAcoustic", removed = c("index.var", "index"), first = "index"),
    list(class = "MarIndexAcoustic", removed = c("index", "index.q"), first = "index.q"),
    list(class = "MarIndexAcoustic", removed = c("index.var", "range"), first = "range"))
  for (case in cases) {
    x <- composite(case$class, range = c(1, 2, 3, 4, 5, 6, 7))
    for (s in case$removed) x <- without_slot(x, s)
    expect_error(run_native(case$class, x), missing_slot_message(x, case$first),
                 fixed = TRUE, label = paste(case$class, case$first))
  }
  expect_identical(harness("harness_guard_depth"), 0L)
})

test_that("indices built by the package's constructors come back as they went in", {
  shape <- MarQuant(array(seq_len(4 * 3 * 2) / 4, c(4, 3, 1, 1, 1, 2)),
                    dimnames = list(age = 2:5, year = 1999:2001))
  constructors <- list(MarIndex = MarIndex, MarIndexCom = MarIndexCom,
                       MarIndexSurvey = MarIndexSurvey,
                       MarIndexAcoustic = MarIndexAcoustic)
  for (class in names(constructors)) {
    x <- constructors[[class]](shape, index = shape)
    out <- run_native(class, x)$value
    for (s in native_slots[[class]])
      expect_identical(slot(out, s), slot(natively_named(x), s), label = paste(class, s))
    expect_identical(out@range, unname(x@range), label = class)
  }
})
