# Views of R quant arrays (mar::QuantView) and the arrays native code writes
# in place (mar::QuantResult), on both libraries.

# Shapes to read, each with the bounds a reader must find: minquant,
# maxquant, minyr, maxyr, nunits, nseasons, nareas, niters.
view_cases <- list(
  list(label = "doubles with NA, infinities and a huge value",
       x = quant(c(1.5, NA, -2, Inf, 0, 1e300), c(3, 2, 1, 1, 1), ages = 1:3,
                 years = 2000:2001),
       bounds = c(1, 3, 2000, 2001, 1, 1, 1, 1)),
  list(label = "integers with NA, as MarQuant() keeps a matrix of them",
       x = MarQuant(matrix(c(1:19, NA), 4)), bounds = c(1, 4, 1, 5, 1, 1, 1, 1)),
  list(label = "logicals with NA",
       x = quant(c(TRUE, NA, FALSE, TRUE), c(2, 2, 1, 1, 1), years = 1990:1991),
       bounds = c(1, 2, 1990, 1991, 1, 1, 1, 1)),
  list(label = "ages from 0", x = quant(1:10 / 2, c(5, 2, 1, 1, 1), ages = 0:4,
                                        years = 1990:1991),
       bounds = c(0, 4, 1990, 1991, 1, 1, 1, 1)),
  list(label = "negative ages", x = quant(1:8 * 1.5, c(4, 2, 1, 1, 1), ages = -2:1),
       bounds = c(-2, 1, 1, 2, 1, 1, 1, 1)),
  list(label = "several units, seasons and areas",
       x = quant(seq(0.25, by = 0.5, length.out = 144), c(2, 3, 2, 4, 3),
                 ages = 3:4, years = 2010:2012),
       bounds = c(3, 4, 2010, 2012, 2, 4, 3, 1)),
  list(label = "five iterations",
       x = quant(1:60 * 1.25, c(3, 4, 1, 1, 1, 5), years = 2001:2004),
       bounds = c(1, 3, 2001, 2004, 1, 1, 1, 5)),
  list(label = "units, seasons, areas and iterations",
       x = quant(1:96 - 0.5, c(2, 3, 2, 2, 2, 2), ages = 5:6, years = 1999:2001),
       bounds = c(5, 6, 1999, 2001, 2, 2, 2, 2)),
  list(label = "a single age named all, six dimensions of one iteration",
       x = new("MarQuant", array(1:3 + 0.5, c(1, 3, 1, 1, 1, 1),
                                 dimnames = list(age = "all", year = 2001:2003))),
       bounds = c(1, 1, 2001, 2003, 1, 1, 1, 1))
)

deep_copy <- function(x) unserialize(serialize(x, NULL))

test_that("a view reads every element that MarQuant reads, and changes nothing", {
  expect_identical(typeof(view_cases[[2]]$x), "integer")
  for (dll in view_dlls()) {
    for (case in view_cases) {
      label <- paste(dll, case$label, sep = ": ")
      before <- deep_copy(case$x)
      res <- view_call(dll, "view_read", case$x, NULL)
      expected <- as.vector(as.double(case$x@.Data))
      expect_true(res$flag, label = label)
      expect_identical(res$bounds, as.integer(case$bounds), label = label)
      for (how in c("values", "checked", "rows"))
        expect_identical(res[[how]], expected, label = paste(label, how))
      tree <- harness("harness_quant_construct", case$x)
      expect_identical(res$values, tree$values, label = paste(label, "as MarQuant"))
      expect_identical(res$bounds, tree$dims, label = paste(label, "as MarQuant"))
      expect_equal(res$after, res$before, label = label)
      expect_identical(case$x, before, label = label)
    }
  }
})

test_that("an array of one iteration serves every iteration through a view", {
  for (dll in view_dlls()) {
    for (case in Filter(function(case) case$bounds[8] == 1, view_cases)) {
      label <- paste(dll, case$label, sep = ": ")
      res <- view_call(dll, "view_read", case$x, 4L)
      expect_identical(res$bounds[8], 1L, label = label)
      for (how in c("values", "checked", "rows"))
        expect_identical(res[[how]], rep(as.vector(as.double(case$x@.Data)), 4),
                         label = paste(label, how))
    }
  }
})

test_that("contains() holds inside the bounds, for any iteration of an array of one", {
  three <- quant(1:12, c(3, 2, 1, 1, 1, 2), years = 2000:2001)
  one <- quant(1:6, c(3, 2, 1, 1, 1), ages = 0:2, years = 2000:2001)
  cases <- list(
    list(x = three, index = c(1, 2000, 1, 1, 1, 1), inside = TRUE),
    list(x = three, index = c(3, 2001, 1, 1, 1, 2), inside = TRUE),
    list(x = three, index = c(0, 2000, 1, 1, 1, 1), inside = FALSE),
    list(x = three, index = c(4, 2000, 1, 1, 1, 1), inside = FALSE),
    list(x = three, index = c(1, 1999, 1, 1, 1, 1), inside = FALSE),
    list(x = three, index = c(1, 2002, 1, 1, 1, 1), inside = FALSE),
    list(x = three, index = c(1, 2000, 2, 1, 1, 1), inside = FALSE),
    list(x = three, index = c(1, 2000, 0, 1, 1, 1), inside = FALSE),
    list(x = three, index = c(1, 2000, 1, 0, 1, 1), inside = FALSE),
    list(x = three, index = c(1, 2000, 1, 1, 0, 1), inside = FALSE),
    list(x = three, index = c(1, 2000, 1, 1, 2, 1), inside = FALSE),
    list(x = three, index = c(1, 2000, 1, 1, 1, 3), inside = FALSE),
    list(x = three, index = c(1, 2000, 1, 1, 1, 0), inside = FALSE),
    list(x = one, index = c(0, 2000, 1, 1, 1, 1), inside = TRUE),
    list(x = one, index = c(2, 2001, 1, 1, 1, 1000), inside = TRUE),
    list(x = one, index = c(0, 2000, 1, 1, 1, 0), inside = FALSE),
    list(x = one, index = c(3, 2000, 1, 1, 1, 1), inside = FALSE),
    list(x = 1:6, index = c(1, 1, 1, 1, 1, 1), inside = FALSE))
  for (dll in view_dlls()) {
    for (case in cases) {
      got <- view_call(dll, "view_contains", case$x,
                       matrix(as.integer(case$index), 1))
      expect_identical(got, case$inside,
                       label = paste(dll, paste(case$index, collapse = ", ")))
    }
  }
})

test_that("at() reads inside the bounds and is an R error naming the index and the bounds outside", {
  three <- quant(1:12 / 4, c(3, 2, 1, 1, 1, 2), years = 2000:2001)
  one <- quant(1:6 / 4, c(3, 2, 1, 1, 1), years = 2000:2001)
  bounds <- "age 1:3, year 2000:2001, unit 1:1, season 1:1, area 1:1"
  cases <- list(
    list(x = three, index = c(2, 2001, 1, 1, 1, 2), value = 11 / 4),
    list(x = one, index = c(3, 2001, 1, 1, 1, 9), value = 6 / 4),
    list(x = three, index = c(0, 2000, 1, 1, 1, 1),
         message = paste0("QuantView::at(0, 2000, 1, 1, 1, 1) is out of range: ",
                          bounds, ", iter 1:2")),
    list(x = three, index = c(1, 2002, 1, 1, 1, 1),
         message = "QuantView::at(1, 2002, 1, 1, 1, 1) is out of range"),
    list(x = three, index = c(1, 2000, 1, 1, 2, 1),
         message = "QuantView::at(1, 2000, 1, 1, 2, 1) is out of range"),
    list(x = three, index = c(1, 2000, 0, 1, 1, 1),
         message = "QuantView::at(1, 2000, 0, 1, 1, 1) is out of range"),
    list(x = three, index = c(1, 2000, 1, 1, 0, 1),
         message = "QuantView::at(1, 2000, 1, 1, 0, 1) is out of range"),
    list(x = three, index = c(1, 2000, 1, 1, 1, 3),
         message = "QuantView::at(1, 2000, 1, 1, 1, 3) is out of range"),
    list(x = one, index = c(1, 2000, 1, 1, 1, 0),
         message = paste0("QuantView::at(1, 2000, 1, 1, 1, 0) is out of range: ",
                          bounds, ", iter 1 up (one serves all)")),
    list(x = 1:6, index = c(1, 1, 1, 1, 1, 1),
         message = "QuantView::at(1, 1, 1, 1, 1, 1): the view is empty (InitFlag() is false)"))
  for (dll in view_dlls()) {
    for (case in cases) {
      label <- paste(dll, paste(case$index, collapse = ", "))
      call <- function() view_call(dll, "view_at", case$x, as.integer(case$index), 0L, NULL)
      if (is.null(case$message)) expect_identical(call(), case$value, label = label)
      else expect_error(call(), case$message, fixed = TRUE, label = label)
    }
    # A result checks its own bounds, its iterations those it was made with.
    result_at <- function(index) {
      view_call(dll, "view_at", three, as.integer(index), 1L, 3L)
    }
    expect_identical(result_at(c(3, 2001, 1, 1, 1, 3)), 7, label = dll)
    expect_error(result_at(c(3, 2001, 1, 1, 1, 4)),
                 paste0("QuantResult::at(3, 2001, 1, 1, 1, 4) is out of range: ",
                        bounds, ", iter 1:3"), fixed = TRUE, label = dll)
  }
})

test_that("a result is shaped like its view, with its names and units, NA or the view's values", {
  sexes <- MarQuant(array(1:12 / 2, c(3, 2, 2)), units = "kg",
                    dimnames = list(age = 0:2, year = 2001:2002, unit = c("F", "M")))
  named <- dimnames(sexes)
  twice <- MarQuant(array(1:24, c(3, 2, 2, 1, 1, 2)), units = "t",
                    dimnames = c(named, list(iter = c("3", "4"))))
  single <- new("MarQuant", array(c(2.5, 3.5), c(1, 2, 1, 1, 1, 1),
                                  dimnames = list(age = "all", year = 2001:2002)),
                units = "1000")
  # The years are not consecutive: such names do not count the view's
  # years, and the result numbers them as the view reads them.
  gapped <- unchecked_names(quant(1:4, c(2, 2, 1, 1, 1), years = 2001:2002), 2,
                            c(2001, 2005))
  lengths <- sexes
  names(dimnames(lengths))[1] <- "length"
  bare <- asS4(structure(array(c(1, 2, 3)), dim = c(3L, 1L, 1L, 1L, 1L),
                         class = structure("MarQuant", package = "MarTide")))
  with_iters <- function(names, n) c(names, list(iter = as.character(seq_len(n))))
  quant_of <- function(values, dim, names, units) {
    new("MarQuant", array(as.double(values), dim, names), units = units)
  }
  cases <- list(
    list(label = "NA, one iteration", x = sexes, niters = 1L, copy = FALSE,
         expected = quant_of(NA, c(3, 2, 2, 1, 1), named, "kg")),
    list(label = "NA, three iterations", x = sexes, niters = 3L, copy = FALSE,
         expected = quant_of(NA, c(3, 2, 2, 1, 1, 3), with_iters(named, 3), "kg")),
    list(label = "one iteration copied to three", x = sexes, niters = 3L, copy = TRUE,
         expected = quant_of(rep(1:12 / 2, 3), c(3, 2, 2, 1, 1, 3),
                             with_iters(named, 3), "kg")),
    list(label = "two iterations copied, numbered 1 and 2", x = twice, niters = 2L,
         copy = TRUE, expected = quant_of(1:24, c(3, 2, 2, 1, 1, 2),
                                          with_iters(named, 2), "t")),
    list(label = "integers copied as doubles", x = MarQuant(matrix(1:6, 2)),
         niters = 1L, copy = TRUE,
         expected = quant_of(1:6, c(2, 3, 1, 1, 1), dimnames(MarQuant(matrix(1:6, 2))),
                             "NA")),
    list(label = "a single age all of six dimensions, one iteration", x = single,
         niters = 1L, copy = TRUE,
         expected = quant_of(c(2.5, 3.5), c(1, 2, 1, 1, 1), dimnames(single)[1:5], "1000")),
    list(label = "years named with a gap", x = gapped, niters = 1L, copy = TRUE,
         expected = quant_of(1:4, c(2, 2, 1, 1, 1),
                             replace(dimnames(gapped), 2, list(c("2001", "2002"))), "NA")),
    list(label = "a first dimension labelled length", x = lengths, niters = 2L,
         copy = FALSE,
         expected = quant_of(NA, c(3, 2, 2, 1, 1, 2), with_iters(dimnames(lengths), 2), "kg")),
    list(label = "no dimension names and no units", x = bare, niters = 1L, copy = TRUE,
         expected = quant_of(1:3, c(3, 1, 1, 1, 1),
                             list(age = c("0", "1", "2"), year = "0", unit = "unique",
                                  season = "all", area = "unique"), "NA")))
  for (dll in view_dlls()) {
    for (case in cases) {
      label <- paste(dll, case$label, sep = ": ")
      before <- deep_copy(case$x)
      res <- view_call(dll, "view_result", case$x, case$niters, case$copy)
      expect_true(res$flag, label = label)
      expect_identical(res$value, case$expected, label = label)
      expect_true(validObject(res$value), label = label)
      values <- as.vector(case$expected@.Data)
      expect_identical(res$values, values, label = label)
      expect_identical(res$values_after_gc, values, label = label)
      expect_identical(res$bounds[8], case$niters, label = label)
      # Neither the result nor its Return() holds a protection.
      expect_equal(res$made, res$before, label = label)
      expect_equal(res$returned, res$returning, label = label)
      # Return() hands the array over.
      expect_true(res$emptied, label = label)
      expect_identical(res$again, new("MarQuant"), label = label)
      expect_identical(case$x, before, label = label)
    }
  }
})

test_that("a result of an empty view is empty, and impossible iterations are R errors", {
  twice <- quant(1:8, c(2, 2, 1, 1, 1, 2))
  for (dll in view_dlls()) {
    res <- view_call(dll, "view_result", 1:6, 2L, FALSE)
    expect_false(res$flag, label = dll)
    expect_identical(res$value, new("MarQuant"), label = dll)
    expect_identical(res$bounds, rep(0L, 8), label = dll)
    expect_error(view_call(dll, "view_result", twice, 0L, FALSE),
                 "QuantResult: niters must be 1 or more, not 0", fixed = TRUE)
    expect_error(view_call(dll, "view_result", twice, 3L, TRUE),
                 "QuantResult: a copy of a view of 2 iterations needs 1 or 2 iterations, not 3",
                 fixed = TRUE)
  }
})

test_that("results keep their arrays, whatever order they are released in", {
  x <- quant(1:6, c(3, 2, 1, 1, 1), years = 2000:2001)
  orders <- list(first_made_first = 0:3, last_made_first = 3:0,
                 mixed = c(1L, 3L, 0L, 2L))
  for (dll in view_dlls()) {
    for (name in names(orders)) {
      res <- view_call(dll, "view_release_order", x, as.integer(orders[[name]]))
      expect_identical(res$intact, rep(TRUE, 4), label = paste(dll, name))
      expect_equal(res$after, res$before, label = paste(dll, name))
    }
  }
})

test_that("views and results move, leaving their source empty", {
  x <- MarQuant(array(1:12 / 4, c(3, 2, 1, 1, 1, 2)), units = "kg",
                dimnames = list(age = 1:3, year = 2001:2002))
  expected <- array(NA_real_, dim(x), dimnames(x))
  expected[3, 2, 1, 1, 1, 2] <- 5
  for (dll in view_dlls()) {
    res <- view_call(dll, "view_moves", x)
    expect_false(res$source, label = dll)
    expect_false(res$moved, label = dll)
    expect_true(res$assigned, label = dll)
    expect_identical(res$values, as.vector(x@.Data), label = dll)
    expect_true(res$object, label = dll)
    expect_identical(res$source_bounds, rep(0L, 8), label = dll)
    expect_false(res$result_source, label = dll)
    expect_true(res$result, label = dll)
    expect_identical(res$result_value, new("MarQuant", expected, units = "kg"), label = dll)
    expect_identical(res$from_vector, c(TRUE, TRUE, TRUE), label = dll)
  }
})

test_that("a view moved over a view of converted values takes its place and releases them", {
  ints <- MarQuant(array(1:12, c(3, 2, 1, 1, 1, 2)), dimnames = list(age = 1:3, year = 2001:2002))
  doubles <- MarQuant(array(1:12 / 4, c(3, 2, 1, 1, 1, 2)),
                      dimnames = list(age = 1:3, year = 2001:2002))
  logicals <- MarQuant(array(c(TRUE, NA, FALSE), c(3, 1, 1, 1, 1)),
                       dimnames = list(age = 1:3, year = 2001))
  # The sanitized suite and the leak loop see what an assignment loses.
  cases <- list(
    list(label = "integers over integers", x = ints, y = ints),
    list(label = "doubles over integers", x = doubles, y = ints),
    list(label = "integers over logicals", x = ints, y = logicals),
    list(label = "integers over doubles", x = ints, y = doubles),
    list(label = "integers over an empty view", x = ints, y = 1:3))
  for (dll in view_dlls()) {
    for (case in cases)
      expect_identical(view_call(dll, "view_move_over", case$x, case$y, 50L), 50L,
                       label = paste(dll, case$label))
  }
})

test_that("a view of other than five or six dimensions is empty", {
  shaped <- function(dim) {
    asS4(structure(array(seq_len(prod(dim)) / 2, dim),
                   class = structure("MarQuant", package = "MarTide")))
  }
  cases <- list(
    list(label = "four dimensions", x = shaped(c(2, 2, 1, 1)), read = FALSE),
    list(label = "five dimensions", x = shaped(c(2, 2, 1, 1, 1)), read = TRUE),
    list(label = "six dimensions", x = shaped(c(2, 2, 1, 1, 1, 2)), read = TRUE),
    list(label = "seven dimensions, half the values in the seventh's second entry",
         x = shaped(c(2, 2, 1, 1, 1, 1, 2)), read = FALSE),
    list(label = "seven dimensions, the seventh of one entry",
         x = shaped(c(2, 2, 1, 1, 1, 1, 1)), read = FALSE),
    list(label = "eight dimensions", x = shaped(c(1, 1, 1, 1, 1, 1, 1, 1)), read = FALSE))
  for (case in cases) {
    for (dll in available_view_dlls()) {
      res <- view_call(dll, "view_read", case$x, NULL)
      expect_identical(res$flag, case$read, label = paste(dll, case$label))
      if (!case$read) expect_identical(res$bounds, rep(0L, 8), label = paste(dll, case$label))
    }
    # The tree reads by the same rules.
    for (dll in test_dlls()) {
      out <- entry(dll, "TestMarQuant", case$x)
      expect_identical(identical(out, new("MarQuant")), !case$read,
                       label = paste(dll, case$label, "as MarQuant"))
    }
  }
})

test_that("views and results give the same with a garbage collection at every allocation", {
  x <- MarQuant(array(c(1:11, NA), c(2, 3, 2)), units = "kg",
                dimnames = list(age = 0:1, year = 2001:2003, unit = c("F", "M")))
  many <- MarQuant(array(seq_len(300) / 8, c(5, 6, 2, 1, 1, 5)), units = "t",
                   dimnames = list(age = 0:4, year = 2001:2006, unit = c("F", "M")))
  for (dll in view_dlls()) {
    calls <- list(
      read = function() view_call(dll, "view_read", x, 3L),
      result = function() view_call(dll, "view_result", x, 3L, TRUE),
      order = function() view_call(dll, "view_release_order", x, c(2L, 0L, 1L)),
      moves = function() view_call(dll, "view_moves", x),
      # A result's array is allocated young; names and units built after it
      # trigger collections that free it unless it is protected. Ten results
      # of 300 values each, so that a collection falls on it.
      results = function() lapply(1:10, function(k)
        view_call(dll, "view_result", many, 5L, TRUE)$value),
      move_over = function() view_call(dll, "view_move_over", x, x, 3L))
    expected <- lapply(calls, function(f) f())
    # The depths differ under torture only by what R itself holds; compare
    # what the views read and wrote.
    strip <- function(res) res[setdiff(names(res), c("before", "after", "made",
                                                     "returning", "returned"))]
    got <- under_torture(lapply(calls, function(f) f()))
    for (name in names(calls))
      expect_identical(strip(got[[name]]), strip(expected[[name]]),
                       label = paste(dll, name))
  }
})
