test_that("an index's working form writes years in place and converts back to the index's own class", {
  for (class in c("MarIndex", "MarIndexCom", "MarIndexSurvey", "MarIndexAcoustic")) {
    idx <- index_fixture(class, iters = 2L)
    kept <- idx
    wi <- workingStock(idx)
    expect_s4_class(wi, "MarWorkingIndex")
    expect_output(show(wi), "A working index \"survey\": ages 2-3, years 2001-2004, 2 iteration",
                  label = class)
    shared <- working_address(wi, "index")
    writeYears(wi, "index", 2002, c(10, 20), iters = 2)
    copied <- working_address(wi, "index")
    writeYears(wi, "index", 2003, c(30, 40, 50, 60))
    # The index it came from holds the array: the first write copies it, once.
    expect_false(identical(shared, copied), label = class)
    expect_identical(working_address(wi, "index"), copied, label = class)
    expect_identical(idx, kept, label = class)
    expected <- idx
    expected@index[, "2002", , , , 2] <- c(10, 20)
    expected@index[, "2003"] <- c(30, 40, 50, 60)
    out <- as(wi, class)
    expect_identical(out, expected, label = class)
    expect_true(validObject(out), label = class)
    # as() shares the arrays: the next write copies once, and out keeps its values.
    writeYears(wi, "index", 2004, 0)
    expect_identical(out, expected, label = class)
    expect_false(identical(working_address(wi, "index"), copied), label = class)
    # A native view writes the index where it lies.
    res <- entry(test_dlls()[[1]], "TestWorkingQuant", wi, "index", "write")
    expect_identical(res, c(2L, 3L, 2001L, 2004L, 2L), label = class)
    expect_identical(as.vector(readYears(wi, "index", 2004)), c(201, 301, 202, 302),
                     label = class)
    released <- releaseStock(wi)
    expect_s4_class(released, class)
    expect_identical(as.vector(released@index[, "2004"]), c(201, 301, 202, 302), label = class)
    expect_error(readYears(wi, "index", 2004), "released", class = "martideInputError",
                 label = class)
  }
  # A working index converts to its own class only.
  wi <- workingStock(index_fixture("MarIndexSurvey"))
  expect_error(as(wi, "MarIndex"), "holds a \"MarIndexSurvey\"", class = "martideInputError")
  expect_error(as(wi, "MarStock"))
  expect_error(readYears(wi, "stock.n", 2001), "slot is one of \"catch.n\", .*not \"stock.n\"",
               class = "martideInputError")
})

test_that("a survey observes chosen ages of a working stock into its working index each year", {
  # The stock has ages 1 to 3 and two iterations; the survey sees ages 2 and 3.
  stk <- working_fixture(2L)
  ws <- workingStock(stk)
  wi <- workingStock(index_fixture())
  q <- c(0.1, 0.2)
  for (y in 2001:2004) {
    n <- readYears(ws, "stock.n", y, ages = 2:3)
    writeYears(wi, "index", y, q * n)
  }
  survey <- releaseStock(wi)
  plain <- unclass(stk@stock.n)[2:3, , 1, 1, 1, ] * q
  expect_identical(unname(unclass(survey@index)[, , 1, 1, 1, ]), unname(plain))
  expect_identical(dimnames(survey@index)$iter, c("1", "2"))
})

test_that("readYears() reads chosen ages, consecutive, and refuses others naming them", {
  stk <- working_fixture(2L)
  ws <- workingStock(stk)
  cases <- list(
    list(label = "ages by number", ages = 2:3, rows = 2:3),
    list(label = "ages by name", ages = c("1", "2"), rows = 1:2),
    list(label = "one age", ages = 3, rows = 3),
    list(label = "every age", ages = 1:3, rows = 1:3))
  for (case in cases) {
    got <- readYears(ws, "stock.n", 2002:2003, ages = case$ages, iters = 2)
    expect_identical(got, stk@stock.n[case$rows, c("2002", "2003"), , , , 2], label = case$label)
  }
  cells <- cells_fixture()
  got <- readYears(workingStock(cells), "stock.n", 2003:2004, ages = 2:3)
  expect_identical(got, cells@stock.n[2:3, c("2003", "2004")])
  refused <- list(
    list(label = "an age outside", ages = 3:4, error = "age 4 lies outside the ages of \"stock.n\" \\(1-3\\)",
         class = "martideShapeError"),
    list(label = "ages with a gap", ages = c(1, 3), error = "ages are consecutive and ascending",
         class = "martideNamesError"),
    list(label = "ages backwards", ages = 3:2, error = "ages are consecutive and ascending",
         class = "martideNamesError"),
    list(label = "a fraction", ages = 2.5, error = "whole numbers: not 2.5",
         class = "martideInputError"),
    list(label = "a function", ages = identity, error = "ages are given as numbers or names, not",
         class = "martideInputError"))
  for (case in refused) {
    expect_error(readYears(ws, "stock.n", 2002, ages = case$ages), case$error,
                 class = case$class, label = case$label)
  }
})
