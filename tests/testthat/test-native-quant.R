# The quant array as native code uses it: storage from dimensions, reading R
# objects, the R object it writes, and the R boundary around failing calls.

# What a quant array built from dimensions holds: flag, dims (minquant,
# maxquant, minyr, maxyr, nunits, nseasons, nareas, niters) and values.
holds <- function(dims, value) {
  n <- (dims[2] - dims[1] + 1) * (dims[4] - dims[3] + 1) * prod(dims[5:8])
  list(flag = TRUE, dims = as.integer(dims), values = rep(as.double(value), n))
}
empty <- list(flag = FALSE, dims = NULL, values = NULL)

# Dimension queries for the dimension numbers -1 to 6.
queries <- function(dims) {
  list(mindim = as.integer(c(0, 0, dims[1], dims[3], 1, 1, 1, 0)),
       maxdim = as.integer(c(0, 0, dims[2], dims[4], dims[5:7], 0)))
}

valid_dims_cases <- list(
  list(label = "quants 1 to 10, years 1 to 5, filled with 0.5",
       args = init_args(1, 10, 1, 5, value = 0.5)),
  list(label = "quants from a negative first index",
       args = init_args(-2, 2, 1990, 1991, value = -1)),
  list(label = "a single quant and a single year",
       args = init_args(4, 4, 2001, 2001, value = 7)),
  list(label = "zero-based quants with units, seasons, areas and iterations",
       args = init_args(0, 1, 1, 1, 2, 3, 4, 5, value = NA)),
  list(label = "the largest quant and the smallest year that still fit",
       args = init_args(2147483646, 2147483646, -2147483647, -2147483647, value = 1))
)

# Dimensions that leave the array empty.
invalid_dims_cases <- list(
  list(label = "last quant below the first", args = init_args(3, 2, 1, 5)),
  list(label = "last year below the first", args = init_args(1, 2, 2000, 1999)),
  list(label = "no units", args = init_args(1, 2, 1, 1, nunits = 0)),
  list(label = "a negative season count", args = init_args(1, 2, 1, 1, nseasons = -1)),
  list(label = "no areas", args = init_args(1, 2, 1, 1, nareas = 0)),
  list(label = "no iterations", args = init_args(1, 2, 1, 1, niters = 0)),
  list(label = "a last quant of INT_MAX", args = init_args(2147483647, 2147483647, 1, 1)),
  list(label = "quants up to INT_MAX", args = init_args(0, 2147483647, 1, 1)),
  list(label = "a first quant of INT_MIN", args = init_args(int_min, 0, 1, 1)),
  list(label = "more quants than an int counts",
       args = init_args(-2147483647, 2147483646, 1, 1)),
  list(label = "a quant count that overflows in int arithmetic",
       args = init_args(-2, 2147483646, 1, 1)),
  list(label = "a last year of INT_MAX", args = init_args(1, 1, 2147483646, 2147483647)),
  list(label = "a first year of INT_MIN", args = init_args(1, 1, int_min, int_min))
)

test_that("quant arrays built from dimensions hold every element at the value", {
  for (case in valid_dims_cases) {
    res <- harness("harness_quant_from_dims", case$args)
    dims <- case$args[1:8]
    expect_identical(res[c("flag", "dims", "values")], holds(dims, case$args[9]),
                     label = case$label)
    expect_identical(res[c("mindim", "maxdim")], queries(dims), label = case$label)
  }
})

test_that("quant arrays built from invalid or overflowing dimensions stay empty", {
  for (case in invalid_dims_cases) {
    res <- harness("harness_quant_from_dims", case$args)
    expect_identical(res[c("flag", "dims", "values")], empty, label = case$label)
  }
})

test_that("quant elements are addressed by their real quant and year", {
  shapes <- list(c(-2, 2, 1999, 2001, 2, 2, 1, 2), c(0, 0, 2020, 2020, 1, 3, 2, 1),
                 c(1, 3, -1, 0, 1, 1, 1, 1))
  for (dims in shapes) {
    g <- expand.grid(q = dims[1]:dims[2], y = dims[3]:dims[4], u = seq_len(dims[5]),
                     s = seq_len(dims[6]), a = seq_len(dims[7]), i = seq_len(dims[8]))
    codes <- g$q + 100 * g$y + 1e6 * g$u + 1e7 * g$s + 1e8 * g$a + 1e9 * g$i
    expect_identical(harness("harness_quant_index_codes", dims), codes,
                     label = paste(dims, collapse = " "))
  }
})

test_that("unalloc is harmless on an empty array and when repeated", {
  steps <- list(unalloc = TRUE, init = init_args(1, 3, 2000, 2000, value = 2),
                unalloc = TRUE, unalloc = TRUE,
                init = init_args(1, 3, 2000, 2000, value = 4))
  res <- harness("harness_quant_steps", steps)
  expect_identical(vapply(res, `[[`, logical(1), "flag"),
                   c(FALSE, TRUE, FALSE, FALSE, TRUE))
  expect_null(res[[4]]$values)
  expect_identical(res[[5]]$values, c(4, 4, 4))
})

test_that("a second Init with other dimensions replaces the storage", {
  steps <- list(init = init_args(1, 3, 2000, 2001, value = 1),
                init = init_args(0, 1, 1990, 1990, 2, 1, 1, 2, value = 2),
                init = init_args(5, 5, 1, 1, value = 3))
  res <- harness("harness_quant_steps", steps)
  for (k in seq_along(steps)) {
    expected <- holds(steps[[k]][1:8], steps[[k]][9])
    expect_identical(res[[k]][c("flag", "dims", "values")], expected, label = k)
  }
})

test_that("Init with invalid dimensions releases the storage and keeps the dimension fields", {
  valid <- init_args(1, 3, 2000, 2001, 1, 2, 1, 1, value = 1)
  for (case in invalid_dims_cases) {
    res <- harness("harness_quant_steps", list(init = valid, init = case$args))
    expect_true(res[[1]]$flag, label = case$label)
    expect_identical(res[[2]][c("flag", "dims", "values")], empty, label = case$label)
    expect_identical(res[[2]]$fields, as.integer(valid[1:8]), label = case$label)
  }
})

test_that("no initialiser touches the plus group a caller stored", {
  x <- quant(1:4, c(2, 2, 1, 1, 1), years = 2000:2001)
  steps <- list(plusgrp = 7, init = init_args(1, 3, 2000, 2001), read = x,
                read_fill = list(x, 0), init = init_args(3, 1, 1, 1),
                read = NULL, unalloc = TRUE)
  res <- harness("harness_quant_steps", steps)
  expect_identical(vapply(res, `[[`, integer(1), "plusgrp"), rep(7L, length(steps)))
})

test_that("building, reading and releasing quant arrays leave R's protection stack as they found it", {
  x <- quant(1:6, c(3, 2, 1, 1, 1), years = 2000:2001)
  steps <- list(init = init_args(1, 3, 2000, 2001), read = x, read = 1,
                read_fill = list(x, 2), read_fill = list(1, 2),
                init = init_args(3, 1, 1, 1), unalloc = TRUE, read = x)
  res <- harness("harness_quant_steps", steps)
  for (k in seq_along(steps))
    expect_identical(res[[k]]$after, res[[k]]$before, label = names(steps)[k])
})

read_cases <- list(
  list(label = "ages 1-3, years 2000-2001",
       x = quant(1:6, c(3, 2, 1, 1, 1), ages = 1:3, years = 2000:2001),
       dims = c(1, 3, 2000, 2001, 1, 1, 1, 1), values = as.double(1:6)),
  list(label = "three iterations",
       x = quant(1:12 / 4, c(2, 2, 1, 1, 1, 3), years = 2000:2001),
       dims = c(1, 2, 2000, 2001, 1, 1, 1, 3), values = 1:12 / 4),
  list(label = "zero-based ages and an NA",
       x = quant(c(0.5, NA, 2), c(3, 1, 1, 1, 1), ages = 0:2, years = 1990),
       dims = c(0, 2, 1990, 1990, 1, 1, 1, 1), values = c(0.5, NA, 2)),
  list(label = "a single age named 'all'",
       x = quant(c(4, 5), c(1, 2, 1, 1, 1), ages = "all", years = 2010:2011),
       dims = c(1, 1, 2010, 2011, 1, 1, 1, 1), values = c(4, 5)),
  list(label = "units, seasons and areas",
       x = quant(1:12, c(1, 1, 2, 2, 3), years = 1995),
       dims = c(1, 1, 1995, 1995, 2, 2, 3, 1), values = as.double(1:12)),
  list(label = "an integer array with NA",
       x = quant(c(1L, NA), c(2, 1, 1, 1, 1)),
       dims = c(1, 2, 1, 1, 1, 1, 1, 1), values = c(1, NA))
)

# Arguments Init(SEXP) does not accept.
unreadable_cases <- list(
  list(label = "a plain number", x = 1),
  list(label = "a four-dimensional array",
       x = asS4(structure(array(1:4, c(2, 2, 1, 1)), class = "MarQuant"))),
  list(label = "a zero extent", x = quant(numeric(0), c(2, 0, 1, 1, 1))),
  list(label = "a first age of 2147483647 with two ages",
       x = quant(1:2, c(2, 1, 1, 1, 1), ages = c("2147483647", "x"))),
  list(label = "a first year of 2147483646 with two years",
       x = quant(1:2, c(1, 2, 1, 1, 1), years = c("2147483646", "x"))),
  list(label = "a first age that R reads as NA",
       x = quant(1:2, c(2, 1, 1, 1, 1), ages = c("-2147483648", "x")))
)

test_that("Init(SEXP) reads the shape, first indices and values of a quant array", {
  for (case in read_cases) {
    res <- harness("harness_quant_init", case$x)
    expected <- list(flag = TRUE, dims = as.integer(case$dims), values = case$values)
    expect_identical(res[c("flag", "dims", "values")], expected, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("Init(SEXP) leaves an array empty and the protection stack balanced on input it cannot read", {
  for (case in unreadable_cases) {
    res <- harness("harness_quant_init", case$x)
    expect_identical(res[c("flag", "dims", "values")], empty, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("an array that held storage loses it when Init(SEXP) cannot read its argument", {
  good <- read_cases[[2]]$x
  for (case in unreadable_cases) {
    res <- harness("harness_quant_steps", list(read = good, read = case$x))
    expect_true(res[[1]]$flag, label = case$label)
    expect_identical(res[[2]][c("flag", "dims", "values")], empty, label = case$label)
    expect_identical(res[[2]]$after, res[[2]]$before, label = case$label)
  }
})

test_that("Init(SEXP, value) keeps the shape and first indices and sets every element", {
  for (value in c(0, -1.5, NA)) {
    for (case in read_cases) {
      label <- paste(case$label, "filled with", value)
      res <- harness("harness_quant_init_value", case$x, value)
      expected <- list(flag = TRUE, dims = as.integer(case$dims),
                       values = rep(as.double(value), length(case$values)))
      expect_identical(res[c("flag", "dims", "values")], expected, label = label)
      expect_identical(res$after, res$before, label = label)
    }
  }
  for (case in unreadable_cases) {
    res <- harness("harness_quant_init_value", case$x, 1)
    expect_identical(res[c("flag", "dims", "values")], empty, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("the quant constructor reads only objects of class MarQuant", {
  x <- quant(1:6, c(3, 2, 1, 1, 1), years = 2000:2001)
  unclassed <- x@.Data
  cases <- list(
    list(label = "a quant array", x = x, read = TRUE),
    list(label = "its unclassed array, which Init(SEXP) reads", x = unclassed,
         read = FALSE),
    list(label = "a stock", x = new("MarStock"), read = FALSE),
    list(label = "a class extending the name", x = asS4(structure(unclassed, class = "MarQuantX")),
         read = FALSE)
  )
  expect_true(harness("harness_quant_init", unclassed)$flag)
  for (case in cases) {
    res <- harness("harness_quant_construct", case$x)
    expect_identical(res$flag, case$read, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("reading a quant array leaves the R object unchanged", {
  x <- quant(c(1L, NA, 3L, 4L), c(2, 2, 1, 1, 1), years = 2000:2001)
  copy <- unserialize(serialize(x, NULL))
  harness("harness_quant_init", x)
  harness("harness_quant_init_value", x, 9)
  harness("harness_quant_construct", x)
  harness("harness_quant_steps", list(read = x, read_fill = list(x, 0)))
  expect_identical(x, copy)
})

test_that("Return() gives the object R's own data-part assignment builds", {
  # The fixtures' dimension names are those the library writes, so the
  # reference is their own array as doubles, assigned by R.
  as_written <- function(x) {
    a <- x@.Data
    storage.mode(a) <- "double"
    a
  }
  cases <- list(
    list(label = "one iteration", x = quant(1:6, c(3, 2, 1, 1, 1), years = 2000:2001)),
    list(label = "three iterations", x = quant(1:12, c(2, 2, 1, 1, 1, 3))),
    list(label = "units and seasons", x = quant(1:48, c(3, 2, 2, 4, 1))),
    list(label = "negative ages and NA", x = quant(c(NA, 1, 2), c(3, 1, 1, 1, 1),
                                                   ages = -1:1, years = 1990))
  )
  for (case in cases) {
    res <- harness("harness_literal_return", case$x, as_written(case$x))
    expect_s4_class(res$fast, "MarQuant")
    expect_identical(res$fast, res$literal, label = case$label)
    expect_identical(res$fast@.Data, as_written(case$x), label = case$label)
    expect_true(validObject(res$fast), label = case$label)
  }
  # No storage: a new object of the class, as R makes it.
  res <- harness("harness_literal_return", new("MarStock"), NULL)
  expect_identical(res$fast, res$literal)
  expect_identical(res$fast, new("MarQuant"))
})

test_that("contains() tells the indices inside every dimension from those outside", {
  # Ages 2-3, years 2000-2001, 2 units, 1 season, 3 areas, 2 iterations.
  x <- quant(seq_len(72), c(2, 2, 2, 1, 3, 2), ages = 2:3, years = 2000:2001)
  inside <- c(2L, 2000L, 1L, 1L, 1L, 1L)
  corners <- rbind(inside, c(3L, 2001L, 2L, 1L, 3L, 2L))
  # Each row steps one index just outside its range, below or above.
  outside <- do.call(rbind, lapply(1:6, function(k) {
    low <- inside
    high <- corners[2, ]
    low[k] <- c(1L, 1999L, 0L, 0L, 0L, 0L)[k]
    high[k] <- c(4L, 2002L, 3L, 2L, 4L, 3L)[k]
    rbind(low, high)
  }))
  expect_identical(harness("harness_quant_contains", x, unname(corners)), c(TRUE, TRUE))
  expect_identical(harness("harness_quant_contains", x, unname(outside)), rep(FALSE, 12))
  # An array without storage contains nothing.
  expect_identical(harness("harness_quant_contains", NULL, unname(corners)), c(FALSE, FALSE))
})

test_that("a failing call leaves no guarded entry of MarCoreClasses open", {
  skip_if_no_native("MarCoreClasses")
  bad <- structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant")
  good <- quant(1:2, c(2, 1, 1, 1, 1))
  reference <- tryCatch(as.double(list("a", 1:3)), error = conditionMessage)
  routes <- list(
    "a direct call" = function() entry("MarCoreClasses", "TestMarQuant", bad),
    "a bad third argument" = function()
      entry("MarCoreClasses", "catchesWtByMetier", good, good, bad),
    "a call through the depth probe" = function()
      entry_depth("MarCoreClasses", "TestMarQuant", bad),
    "a call of the package's library through the depth probe" = function()
      entry_depth("MarTide", "TestMarQuant", bad),
    "Init(SEXP) in native code" = function() harness("harness_quant_init", bad),
    "Init(SEXP) on an array holding storage" = function()
      harness("harness_quant_steps", list(read = good, read = bad))
  )
  expect_identical(harness("harness_guard_depth"), 0L)
  for (route in names(routes)) {
    expect_error(routes[[route]](), reference, fixed = TRUE, label = route)
    expect_identical(harness("harness_guard_depth"), 0L, label = route)
    # Nothing was left half done: the next call works.
    expect_identical(entry("MarCoreClasses", "TestMarQuant", good)@.Data[, 1, 1, 1, 1],
                     c(`1` = 2, `2` = 4), label = route)
  }
})

test_that("moving a quant array hands its storage over and leaves the source empty", {
  x <- quant(seq_len(12) / 4, c(3, 2, 1, 1, 1, 2), ages = 2:4, years = 2000:2001)
  y <- quant(c(-1, NA), c(1, 2, 1, 1, 1), years = 1990:1991)
  res <- harness("harness_quant_moves", x, y, 40)
  empty_array <- list(flag = FALSE, dims = NULL, values = NULL, fields = rep(0L, 9))
  holding <- function(q, plusgrp) {
    dims <- element_of(q)$dims
    list(flag = TRUE, dims = dims, values = as.double(q@.Data), fields = c(dims, plusgrp))
  }
  cases <- list(
    list(label = "moved-from by construction", got = res$source, expected = empty_array),
    list(label = "constructed by the move", got = res$target, expected = holding(x, 7L)),
    list(label = "moved-from by assignment", got = res$assigned_source,
         expected = empty_array),
    list(label = "assigned over an array of another shape", got = res$assigned_target,
         expected = holding(x, 7L)),
    list(label = "moved onto itself", got = res$self, expected = holding(x, 7L)),
    list(label = "returned from a function, first", got = res$returned_x,
         expected = holding(x, 0L)),
    list(label = "returned from a function, second", got = res$returned_y,
         expected = holding(y, 0L))
  )
  for (case in cases) expect_identical(case$got, case$expected, label = case$label)
  numbered <- lapply(1:40, function(k) {
    dims <- as.integer(c(k, k + 1, 2000, 2000 + k %% 3, 1, 1, 1, 1 + k %% 2))
    list(flag = TRUE, dims = dims, values = rep(as.double(k), 2 * (1 + k %% 3) * (1 + k %% 2)),
         fields = c(dims, 0L))
  })
  # Growing one element at a time moves the elements to new storage.
  expect_gt(res$reallocations, 0L)
  expect_identical(res$grown, numbered)
  # Erasing the first moves every other element one place down.
  expect_identical(res$erased, numbered[-1])
  expect_identical(res$after, res$before)
})

test_that("at() gives what operator() gives inside the bounds and names the bound it crosses", {
  # Ages 2-3, years 2000-2001, 2 units, 1 season, 3 areas, 2 iterations.
  x <- quant(seq_len(72) + 0.5, c(2, 2, 2, 1, 3, 2), ages = 2:3, years = 2000:2001)
  call <- "MarQuant::at(%s): "
  cases <- list(
    list(label = "the first element", at = c(2, 2000, 1, 1, 1, 1)),
    list(label = "the last element", at = c(3, 2001, 2, 1, 3, 2)),
    list(label = "one inside", at = c(3, 2000, 1, 1, 2, 2)),
    list(label = "an age below", at = c(1, 2000, 1, 1, 1, 1), outside = "quant 1 is outside 2 to 3"),
    list(label = "an age above", at = c(4, 2001, 2, 1, 3, 2), outside = "quant 4 is outside 2 to 3"),
    list(label = "a year below", at = c(2, 1999, 1, 1, 1, 1),
         outside = "year 1999 is outside 2000 to 2001"),
    list(label = "a year above", at = c(2, 2002, 1, 1, 1, 1),
         outside = "year 2002 is outside 2000 to 2001"),
    list(label = "unit 0", at = c(2, 2000, 0, 1, 1, 1), outside = "unit 0 is outside 1 to 2"),
    list(label = "season 2", at = c(2, 2000, 1, 2, 1, 1), outside = "season 2 is outside 1 to 1"),
    list(label = "area 4", at = c(2, 2000, 1, 1, 4, 1), outside = "area 4 is outside 1 to 3"),
    list(label = "iteration 3", at = c(2, 2000, 1, 1, 1, 3),
         outside = "iteration 3 is outside 1 to 2"),
    list(label = "the first index outside is named", at = c(9, 1, 1, 1, 1, 9),
         outside = "quant 9 is outside 2 to 3")
  )
  indices <- do.call(rbind, lapply(cases, function(case) as.integer(case$at)))
  res <- harness("harness_quant_at", x, indices)
  for (k in seq_along(cases)) {
    case <- cases[[k]]
    i <- case$at
    if (is.null(case$outside)) {
      # R's own indexing, by the names of ages and years.
      expected <- x@.Data[as.character(i[1]), as.character(i[2]), i[3], i[4], i[5], i[6]]
      expect_identical(res$values[k], expected, label = case$label)
      expect_identical(res$unchecked[k], expected, label = case$label)
      expect_identical(res$messages[k], "", label = case$label)
    } else {
      expect_identical(res$values[k], NA_real_, label = case$label)
      expect_identical(res$messages[k],
                       paste0(sprintf(call, paste(i, collapse = ", ")), case$outside),
                       label = case$label)
    }
  }
  # An array without storage has no element at all.
  empty <- harness("harness_quant_at", NULL, indices[1, , drop = FALSE])
  expect_identical(empty$messages, "MarQuant::at(2, 2000, 1, 1, 1, 1): the array holds no storage")
})

test_that("an index at() refuses ends the call with an R error that gives the bounds", {
  x <- quant(1:4, c(2, 2, 1, 1, 1), ages = 2:3, years = 2000:2001)
  expect_identical(harness("harness_quant_at_uncaught", x, c(3, 2001, 1, 1, 1, 1)), 4)
  expect_error(harness("harness_quant_at_uncaught", x, c(3, 2002, 1, 1, 1, 1)),
               "MarQuant::at(3, 2002, 1, 1, 1, 1): year 2002 is outside 2000 to 2001",
               fixed = TRUE)
  expect_error(harness("harness_quant_at_uncaught", NULL, c(2, 2000, 1, 1, 1, 1)),
               "MarQuant::at(2, 2000, 1, 1, 1, 1): the array holds no storage",
               fixed = TRUE)
  # The entry point released what it held: the next call works and no guarded
  # entry stays open.
  expect_identical(harness("harness_guard_depth"), 0L)
  expect_identical(harness("harness_quant_at_uncaught", x, c(2, 2000, 1, 1, 1, 1)), 1)
})
