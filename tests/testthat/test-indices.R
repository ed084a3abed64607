# The index list through the native harness: ranges read by name (or by
# position when unnamed), one list element per index, and the plain list of
# "MarIndex" objects it writes.

indices <- function(x, again = NULL) harness("harness_indices", x, again)
three_indices <- list(list_index(1), list_index(2), list_index(3))

test_that("an index list holds element i of every vector and list from index i", {
  res <- indices(MarIndices(three_indices))
  expect_identical(res$nindex, 3L)
  expect_false(res$initflag)
  expect_identical(res$ranges$minyear, c(1991, 1992, 1993))
  expect_identical(res$ranges$maxyear, c(1996, 1997, 1998))
  expect_identical(res$ranges$start, rep(0.25, 3))
  expect_identical(res$aux, rep(FALSE, 3))
  for (s in index_slot_names)
    for (i in 1:3)
      expect_identical(res$lists[[s]][[i]], element_of(slot(three_indices[[i]], s)),
                       label = paste(s, i))
  # A plain list of "MarIndex" objects, every quant slot as read.
  expect_false(isS4(res$value))
  expect_null(attr(res$value, "class"))
  for (i in 1:3) {
    back <- res$value[[i]]
    expect_s4_class(back, "MarIndex")
    for (s in index_slot_names)
      expect_identical(slot(back, s), slot(three_indices[[i]], s), label = paste(s, i))
    expect_identical(back@range, c(0, 3, 3, 1990 + i, 1995 + i, 0.25, 0.5))
    expect_identical(back@name, new("MarIndex")@name)
  }
})

test_that("index ranges are read by name, or by position when they have no names", {
  cases <- list(
    list(label = "names in any order",
         range = c(max = 10, min = 1, plusgroup = 10, maxyear = 20, minyear = 1,
                   end = 1, start = 0), back = c(1, 10, 10, 1, 20, 0, 1)),
    list(label = "fractions: ints truncated, start and end kept",
         range = c(min = 1.9, max = 5, plusgroup = 5, minyear = 2000.5,
                   maxyear = 2001, start = 0.25, end = 0.75),
         back = c(1, 5, 5, 2000, 2001, 0.25, 0.75)),
    list(label = "NA stays NA",
         range = c(min = 1, max = 5, plusgroup = NA, minyear = 2000, maxyear = 2001,
                   start = NA, end = 1), back = c(1, 5, NA, 2000, 2001, NA, 1)),
    list(label = "a name the range lacks gives NA",
         range = c(min = 1, max = 5, minyear = 2000, maxyear = 2001, end = 1),
         back = c(1, 5, NA, 2000, 2001, NA, 1)),
    list(label = "names the reader does not know give NA",
         range = c(min = 2, maxage = 5, minyr = 1990, start = 0),
         back = c(2, NA, NA, NA, NA, 0, NA)),
    list(label = "no names: by position", range = c(1, 10, NA, 1990, 2000, 0.5, 0.75),
         back = c(1, 10, NA, 1990, 2000, 0.5, 0.75)),
    list(label = "no names, short: NA for what is missing", range = c(1, 2),
         back = c(1, 2, NA, NA, NA, NA, NA)),
    list(label = "integers by name",
         range = c(min = 1L, max = 3L, plusgroup = NA, minyear = 1990L,
                   maxyear = 1991L, start = 0L, end = 1L),
         back = c(1, 3, NA, 1990, 1991, 0, 1))
  )
  for (case in cases) {
    x <- MarIndices(list(list_index(1), with_slot(list_index(2), "range", case$range)))
    res <- indices(x)
    got <- vapply(res$ranges, `[`, numeric(1), 2)
    expect_identical(unname(got), case$back, label = case$label)
    expect_identical(res$value[[2]]@range, case$back, label = case$label)
    # What Return writes reads back the same.
    again <- indices(MarIndices(res$value))
    expect_identical(again$value[[2]]@range, case$back, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("only a \"MarIndices\" object is read, and an empty one keeps what was read before", {
  for (x in list(list_index(1), three_indices, NULL)) {
    res <- indices(x)
    expect_identical(res$nindex, 0L)
    expect_identical(res$value, list())
  }
  empty <- indices(MarIndices())
  expect_identical(empty$nindex, 0L)
  expect_identical(empty$value, list())
  # Init with an empty list sets the count to 0; the storage stays until the
  # object is destroyed.
  res <- indices(MarIndices(three_indices), MarIndices())
  expect_identical(res$nindex, 0L)
  expect_identical(length(res$lists$index), 3L)
  expect_identical(res$value, list())
  # Init with another list replaces everything.
  res <- indices(MarIndices(three_indices), MarIndices(list(list_index(5))))
  expect_identical(res$nindex, 1L)
  expect_identical(res$lists$index[[1]], element_of(list_index(5)@index))
})

test_that("index list Init and Return leave the protection stack as they found it", {
  for (n in c(0, 1, 3, 200)) {
    res <- indices(MarIndices(rep(three_indices, length.out = n)))
    expect_identical(res$nindex, as.integer(n), label = n)
    expect_identical(res$after, res$before, label = n)
    expect_identical(res$return_after, res$return_before, label = n)
  }
})

test_that("an index that cannot be read ends the call with R's own error", {
  no_var <- without_slot(list_index(2), "index.var")
  no_range <- without_slot(list_index(2), "range")
  cases <- list(
    list(label = "the second of three lacks index.var", x = list(list_index(1), no_var,
                                                                 list_index(3)),
         message = missing_slot_message(no_var, "index.var")),
    list(label = "the first lacks range", x = list(no_range),
         message = missing_slot_message(no_range, "range"))
  )
  for (case in cases) {
    x <- with_slot(MarIndices(), ".Data", case$x)
    expect_error(indices(x), case$message, fixed = TRUE, label = case$label)
  }
})

test_that("index lists built by MarIndices() round-trip", {
  shape <- MarQuant(matrix(1:6 / 2, 2, 3), dimnames = list(age = 1:2, year = 2001:2003))
  x <- MarIndices(MarIndex(shape, index = shape), MarIndex(shape))
  res <- indices(x)
  for (i in 1:2) {
    for (s in index_slot_names)
      expect_identical(slot(res$value[[i]], s), slot(natively_named(x[[i]]), s),
                       label = paste(i, s))
    expect_identical(res$value[[i]]@range, unname(x[[i]]@range), label = i)
  }
})
