# The R object helpers as native code calls them: range readers, the range
# builder, the list counter and the class predicates.

range_outputs <- c("min", "max", "plusgroup", "minyear", "maxyear",
                   "fbar.min", "fbar.max", "start", "end")
preset <- -99

# All nine reader outputs: the preset, except those given.
outputs <- function(...) {
  out <- setNames(rep(preset, length(range_outputs)), range_outputs)
  given <- c(...)
  out[names(given)] <- given
  out
}

# form: "age" (InputAgeRange), "base" (five int outputs), "fbar" (seven int
# outputs), "index" (five int and two double outputs).
range_cases <- list(
  list(label = "fractions truncate toward zero", form = "age",
       range = c(min = 1.9, max = -0.5), expected = outputs(min = 1, max = 0)),
  list(label = "an NA plus group gives INT_MIN, an NA start stays NA",
       form = "index", range = c(plusgroup = NA, start = NA, end = 0.5),
       expected = outputs(plusgroup = int_min, start = NA, end = 0.5)),
  list(label = "NaN and values outside the int range give INT_MIN", form = "base",
       range = c(min = NaN, max = 3e9, plusgroup = -Inf, minyear = -2147483649),
       expected = outputs(min = int_min, max = int_min, plusgroup = int_min,
                          minyear = int_min)),
  list(label = "the int range's own ends are kept", form = "age",
       range = c(min = -2147483647, max = 2147483647.9),
       expected = outputs(min = -2147483647, max = 2147483647)),
  list(label = "names differing in case, by a trailing blank or by more letters",
       form = "fbar",
       range = c(Min = 1, `min ` = 2, minimum = 3, MAX = 4, plusgroups = 5,
                 Minyear = 6, fbar.Min = 7, fbarmax = 8),
       expected = outputs()),
  list(label = "a repeated name leaves its last value", form = "age",
       range = c(max = 3, max = 7), expected = outputs(max = 7)),
  list(label = "the builder's minyr and maxyr are not the readers' year names",
       form = "base",
       range = c(min = 0, max = 10, plusgroup = 10, minyr = 1, maxyr = 20),
       expected = outputs(min = 0, max = 10, plusgroup = 10)),
  list(label = "the order of the elements does not matter", form = "base",
       range = c(maxyear = 9, min = 1), expected = outputs(min = 1, maxyear = 9)),
  list(label = "an integer range vector, NA included", form = "fbar",
       range = c(fbar.max = 5L, min = 2L, fbar.min = NA_integer_),
       expected = outputs(fbar.max = 5, min = 2, fbar.min = int_min)),
  list(label = "a vector without names fills nothing", form = "index",
       range = c(1, 2, 3, 4, 5, 0.1, 0.9), expected = outputs()),
  list(label = "an empty vector fills nothing", form = "base",
       range = numeric(0), expected = outputs()),
  list(label = "the age reader fills only min and max", form = "age",
       range = c(plusgroup = 5, minyear = 2000, min = 1, start = 0.5),
       expected = outputs(min = 1)),
  list(label = "the five-output reader skips fbar, start and end", form = "base",
       range = c(fbar.min = 2, start = 0.5, end = 1, maxyear = 2010),
       expected = outputs(maxyear = 2010)),
  list(label = "the fbar reader skips start and end", form = "fbar",
       range = c(start = 0.5, fbar.min = 2.9, end = 1),
       expected = outputs(fbar.min = 2)),
  list(label = "start and end are copied as doubles, untruncated", form = "index",
       range = c(end = 0.75, start = -0.25, fbar.max = 3),
       expected = outputs(start = -0.25, end = 0.75)),
  list(label = "a stock's range slot", form = "fbar",
       range = MarStock(quant(0, c(5, 10, 1, 1, 1), ages = 1:5,
                              years = 2001:2010))@range,
       expected = outputs(min = 1, max = 5, plusgroup = 5, minyear = 2001,
                          maxyear = 2010, fbar.min = 1, fbar.max = 5))
)

test_that("range readers fill exactly the outputs whose name occurs", {
  for (case in range_cases) {
    res <- harness("harness_input_range", case$range, case$form, preset)
    expect_identical(res$values, case$expected, label = case$label)
  }
})

test_that("range readers release the protection their caller took", {
  for (case in range_cases) {
    res <- harness("harness_input_range", case$range, case$form, preset)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("a ProtectScope hands the range vector's protection over to a reader", {
  for (case in range_cases) {
    res <- harness("harness_range_hand_over", case$range)
    # The scope still holds its other object after the reader; nothing is
    # left once it closes.
    expect_identical(res$inside, res$before + 1L, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
  res <- harness("harness_range_hand_over", c(maxyear = 2010, min = 1.5))
  expect_identical(res$values, c(1, NA, NA, NA, 2010))
  expect_error(harness("harness_hand_over_wrong"),
               "hand_over: not the last object this scope protected", fixed = TRUE)
})

test_that("range readers read ALTREP range vectors and names", {
  # A compact sequence with names, and deferred strings as names.
  compact <- as.double(1:100)
  names(compact) <- c("max", "min", rep("", 98))
  deferred <- c(1, 2)
  names(deferred) <- as.character(1:2)
  cases <- list(
    list(label = "a compact sequence", range = compact, expected = outputs(min = 2, max = 1)),
    list(label = "deferred strings as names", range = deferred, expected = outputs()))
  for (case in cases) {
    res <- harness("harness_input_range", case$range, "age", preset)
    expect_identical(res$values, case$expected, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("range readers leave the range vector unchanged", {
  range <- c(min = 1.9, plusgroup = NA, start = 0.5)
  copy <- unserialize(serialize(range, NULL))
  for (form in c("age", "base", "fbar", "index"))
    harness("harness_input_range", range, form, preset)
  expect_identical(range, copy)
})

test_that("CreateRange builds an unprotected vector of five named doubles", {
  cases <- list(
    list(label = "0, 10, 10, 1, 20", args = c(0, 10, 10, 1, 20),
         expected = c(min = 0, max = 10, plusgroup = 10, minyr = 1, maxyr = 20)),
    list(label = "an INT_MIN plus group is written as R's NA",
         args = c(1, 8, int_min, 1991, 2020),
         expected = c(min = 1, max = 8, plusgroup = NA, minyr = 1991, maxyr = 2020)),
    list(label = "negative and extreme ints", args = c(-3, 2147483647, -2147483647, 0, -1),
         expected = c(min = -3, max = 2147483647, plusgroup = -2147483647,
                      minyr = 0, maxyr = -1))
  )
  for (case in cases) {
    res <- harness("harness_create_range", case$args)
    expect_identical(res$value, case$expected, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("a range from CreateRange reads back its ages and plus group but not its years", {
  built <- harness("harness_create_range", c(0, 10, 10, 1, 20))$value
  res <- harness("harness_input_range", built, "base", preset)
  expect_identical(res$values, outputs(min = 0, max = 10, plusgroup = 10))
})

test_that("NElemList counts the elements of lists and nothing else", {
  cases <- list(
    list(label = "a list of three", x = list(1, "a", NULL), expected = 3L),
    list(label = "an empty list", x = list(), expected = 0L),
    list(label = "a data frame is a list of its columns",
         x = data.frame(a = 1:4, b = 4:1), expected = 2L),
    list(label = "R's NULL", x = NULL, expected = 0L),
    list(label = "a numeric vector of five", x = numeric(5), expected = 0L),
    list(label = "an expression vector", x = expression(a, b), expected = 0L),
    list(label = "a pairlist", x = pairlist(1, 2), expected = 0L)
  )
  for (case in cases)
    expect_identical(harness("harness_nelem_list", case$x), case$expected,
                     label = case$label)
})

test_that("each class predicate accepts an object of exactly its class", {
  for (predicate in names(predicate_classes)) {
    x <- structure(list(), class = predicate_classes[[predicate]])
    expect_identical(harness("harness_predicates", x), only(predicate),
                     label = predicate)
  }
})

test_that("class predicates compare whole class names", {
  cases <- list(
    list(label = "a quant array", x = new("MarQuant"), true = "isMarQuant"),
    list(label = "a stock", x = new("MarStock"), true = "isMarStock"),
    list(label = "an index list", x = new("MarIndices"), true = "isMarIndices"),
    list(label = "a commercial index is not an index",
         x = new("MarIndexCom"), true = "isMarIndexCom"),
    list(label = "an unclassed array", x = array(1, c(1, 1, 1, 1, 1))),
    list(label = "R's NULL", x = NULL),
    list(label = "the second class name counts only when no class of the first is defined",
         x = structure(1, class = c("MarStock", "MarQuant")), true = "isMarStock"),
    list(label = "the first of two class names counts",
         x = structure(1, class = c("MarIndex", "MarIndexCom")), true = "isMarIndex"),
    list(label = "case matters", x = structure(1, class = "marquant")),
    list(label = "a trailing blank matters", x = structure(1, class = "MarQuant ")),
    list(label = "a longer name is another class", x = structure(1, class = "MarQuants")),
    list(label = "a prefix is another class", x = structure(1, class = "MarIndexC")),
    list(label = "an ALTREP class vector (deferred strings)",
         x = structure(1, class = as.character(1:2)))
  )
  for (case in cases)
    expect_identical(harness("harness_predicates", case$x), only(case$true),
                     label = case$label)
})
