# The quant array list: storage and access through the native harness, and
# the round trip TestMarQuant2 on both libraries.

list_steps <- function(...) harness("harness_quant2_steps", list(...))
# list(flag, dims, values) as the harness describes an element.
element <- function(dims, values) {
  list(flag = TRUE, dims = as.integer(dims), values = as.double(values))
}
no_element <- list(flag = FALSE, dims = NULL, values = NULL)

a <- quant(as.double(1:6), c(3, 2, 1, 1, 1), ages = 1:3, years = 2000:2001)
b <- quant(1:8 / 2, c(2, 4, 1, 1, 1), ages = 0:1, years = 1990:1993)

test_that("a list holds elements of different shapes, each addressed by its own bounds", {
  res <- list_steps(read = list(a, b, s4_array(array(1:12, c(4, 3)))))[[1]]
  expect_identical(res$n7, 3L)
  expect_identical(res$elements[[2]], element(c(1, 3, 2000, 2001, 1, 1, 1, 1), 1:6))
  expect_identical(res$elements[[3]], element(c(0, 1, 1990, 1993, 1, 1, 1, 1), 1:8 / 2))
  # dim (4, 3): one unit, season, area and iteration; no names, so from 0.
  expect_identical(res$elements[[4]], element(c(0, 3, 0, 2, 1, 1, 1, 1), 1:12))
  # Element numbers 0 and n7 + 1 are out of range.
  expect_identical(res$elements[[1]], no_element)
  expect_identical(res$elements[[5]], no_element)
  expect_identical(res$after, res$before)
})

test_that("list elements follow the reading rules of lists, not of single arrays", {
  cases <- list(
    list(label = "four seasons", x = quant(1:24, c(2, 3, 1, 4, 1)),
         dims = c(1, 2, 1, 3, 1, 4, 1, 1), values = 1:24),
    list(label = "three iterations", x = quant(1:12, c(2, 2, 1, 1, 1, 3), years = 2001:2002),
         dims = c(1, 2, 2001, 2002, 1, 1, 1, 3), values = 1:12),
    list(label = "a dim of three entries", x = s4_array(array(1:4, c(1, 2, 2), list("5", c("7", "8"), NULL))),
         dims = c(5, 5, 7, 8, 2, 1, 1, 1), values = 1:4),
    list(label = "a dim of one entry takes only the first names",
         x = s4_array(array(1:3, 3, list(c("2", "3", "4")))),
         dims = c(2, 4, 0, 0, 1, 1, 1, 1), values = 1:3),
    list(label = "no dim: one of each, holding the first value",
         x = s4_array(c(7, 8, 9)), dims = c(0, 0, 0, 0, 1, 1, 1, 1), values = 7),
    list(label = "integer values with NA", x = quant(c(1L, NA), c(2, 1, 1, 1, 1)),
         dims = c(1, 2, 1, 1, 1, 1, 1, 1), values = c(1, NA)),
    list(label = "letters give a first index of 1",
         x = quant(1:2, c(1, 2, 1, 1, 1), ages = "all", years = c("x", "y")),
         dims = c(1, 1, 1, 2, 1, 1, 1, 1), values = 1:2),
    list(label = "a year extent of 0", x = s4_array(array(numeric(0), c(2, 0, 1, 1, 1)))),
    list(label = "an empty vector without dim", x = s4_array(numeric(0))),
    list(label = "a first age that cannot be addressed",
         x = quant(1:2, c(2, 1, 1, 1, 1), ages = c("2147483646", "2147483647")))
  )
  for (case in cases) {
    res <- list_steps(read = list(a, case$x, b))[[1]]
    got <- res$elements[[3]]
    if (is.null(case$dims)) expect_identical(got, no_element, label = case$label)
    else expect_identical(got, element(case$dims, case$values), label = case$label)
    # Its neighbours are read as usual.
    expect_true(res$elements[[2]]$flag && res$elements[[4]]$flag, label = case$label)
    expect_identical(res$after, res$before, label = case$label)
  }
})

test_that("elements are dimensioned, written and released one by one", {
  res <- list_steps(init = 3, dimension = c(1, 1, 3, 2000, 2001, 1, 1, 1, 1),
                    write = c(1, 3, 2001, 1, 1, 1, 1, 9.5),
                    dimension = c(2, 0, 3, 1, 1, 1, 1, 1, 2),
                    unalloc = 1, unalloc = 1, unalloc = 0, unalloc = 4,
                    element = list(2, b), element = list(2, a), alloc = 0,
                    init = 2, read = a, clear = TRUE, init = 0, init = -1)
  flags <- function(r) vapply(r$elements, `[[`, logical(1), "flag")
  expect_identical(res[[1]]$n7, 3L)
  expect_identical(flags(res[[1]]), rep(FALSE, 5))
  expect_true(res[[2]]$elements[[2]]$flag)
  expect_identical(res[[3]]$elements[[2]]$values[6], 9.5)
  expect_identical(res[[4]]$elements[[3]]$dims, c(0L, 3L, 1L, 1L, 1L, 1L, 1L, 2L))
  expect_identical(flags(res[[5]]), c(FALSE, FALSE, TRUE, FALSE, FALSE))
  for (k in 6:8) expect_identical(flags(res[[k]]), flags(res[[5]]), label = k)
  # Reading another shape into an element replaces its tree.
  expect_identical(res[[10]]$elements[[3]], element(c(1, 3, 2000, 2001, 1, 1, 1, 1), 1:6))
  expect_identical(res[[12]]$n7, 2L)
  expect_identical(flags(res[[12]]), rep(FALSE, 4))
  expect_identical(res[[13]]$n7, 0L)
  expect_identical(res[[14]]$n7, 0L)
  for (k in 14:16) {
    expect_identical(res[[k]]$n7, 0L, label = k)
    expect_identical(res[[k]]$returned, list(), label = k)
  }
  for (k in seq_along(res)) expect_identical(res[[k]]$after, res[[k]]$before, label = k)
})

test_that("elements whose extents cannot be addressed are not allocated", {
  res <- list_steps(init = 2,
                    dimension = c(1, 2147483646, 2147483647, 1, 1, 1, 1, 1, 1),
                    dimension = c(2, -2147483647, 2147483646, 1, 1, 1, 1, 1, 1),
                    dimension = c(1, 1, 1, 1, 1, 1, 1, 1, 0))
  for (k in 2:4) expect_false(res[[k]]$elements[[2]]$flag || res[[k]]$elements[[3]]$flag,
                              label = k)
})

test_that("Return(i) gives R's NULL for an element without storage or out of range", {
  for (i in c(0, 2, 4)) {
    res <- harness("harness_quant2_return", list(a, s4_array(numeric(0)), b), i)
    expect_null(res$value, label = i)
    expect_identical(res$after, res$before, label = i)
  }
  res <- harness("harness_quant2_return", list(a, s4_array(numeric(0)), b), 3)
  expect_identical(data_of(res$value), returned_array(1:8 / 2, c(2, 4), 0:1, 1990:1993))
})

roundtrip_cases <- list(
  list(label = "two arrays of different bounds", x = list(a, b)),
  list(label = "names are kept", x = list(first = b, second = a, third = b)),
  list(label = "seasons, areas and iterations", x = list(
    quant(1:48 / 4, c(2, 3, 1, 4, 2)), quant(1:12 / 4, c(2, 2, 1, 1, 1, 3), years = 2001:2002))),
  list(label = "one array", x = list(quant(NA_real_, c(1, 1, 1, 1, 1), ages = 1))),
  list(label = "an empty list", x = list())
)

test_that("quant array lists come back in order, each element with its own bounds", {
  for (dll in test_dlls()) {
    for (case in roundtrip_cases) {
      label <- paste(dll, case$label)
      got <- if (dll == "MarTide") TestMarQuant2(case$x)
             else entry(dll, "TestMarQuant2", case$x)
      if (dll != "MarTide") names(got) <- names(case$x)
      expect_identical(names(got), names(case$x), label = label)
      expect_identical(length(got), length(case$x), label = label)
      for (k in seq_along(case$x)) {
        expect_s4_class(got[[k]], "MarQuant")
        expect_identical(data_of(got[[k]]), data_of(case$x[[k]]), label = paste(label, k))
        expect_true(validObject(got[[k]]), label = paste(label, k))
      }
    }
  }
})

test_that("an element the list reader accepts but a quant array does not comes back with five dimensions", {
  x <- list(s4_array(array(1:12, c(4, 3), list(age = 1:4, year = 2000:2002))),
            s4_array(c(5, 6)), s4_array(numeric(0)))
  for (dll in test_dlls()) {
    got <- entry(dll, "TestMarQuant2", x)
    expect_identical(data_of(got[[1]]), returned_array(1:12, c(4, 3), 1:4, 2000:2002),
                     label = dll)
    expect_identical(data_of(got[[2]]), returned_array(5, 1, 0, 0), label = dll)
    expect_null(got[[3]], label = dll)
  }
})

test_that("TestMarQuant2 leaves the protection stack as it found it, for any number of elements", {
  for (dll in test_dlls()) {
    for (n in c(0, 1, 3, 200)) {
      res <- entry_depth(dll, "TestMarQuant2", rep(list(a, b), length.out = n))
      expect_identical(length(res$value), as.integer(n), label = paste(dll, n))
      expect_identical(res$after, res$before, label = paste(dll, n))
    }
  }
})

test_that("an element whose data cannot be read ends TestMarQuant2 with R's own error", {
  bad <- structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant")
  message <- tryCatch(as.double(list("a", 1:3)), error = conditionMessage)
  for (dll in test_dlls())
    for (x in list(list(bad), list(a, b, bad), list(a, bad, b)))
      expect_error(entry(dll, "TestMarQuant2", x), message, fixed = TRUE, label = dll)
})

test_that("TestMarQuant2 says what is wrong with its argument", {
  expect_error(TestMarQuant2(a), "'x' must be a list of \"MarQuant\" objects, not \"MarQuant\"")
  expect_error(TestMarQuant2(1:3), "not \"integer\"")
  expect_error(TestMarQuant2(list(a, 1)), "'x\\[\\[2\\]\\]' must be a \"MarQuant\" object")
})
