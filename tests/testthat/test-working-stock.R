test_that("a working stock writes in place and never changes another holder of its arrays", {
  cases <- list(
    list(label = "the stock it was made from",
         other = function(stk, ws) stk@stock.n,
         before = function(stk, ws) stk@stock.n),
    list(label = "an array read out of it",
         other = function(stk, ws) NULL,
         before = function(stk, ws) readYears(ws, "stock.n", 2001:2004)),
    list(label = "a stock that as() made of it",
         other = function(stk, ws) NULL,
         before = function(stk, ws) as(ws, "MarStock")@stock.n))
  for (case in cases) {
    stk <- working_fixture()
    ws <- workingStock(stk)
    # Touch the array once, so that it is the working stock's own.
    writeYears(ws, "stock.n", 2001, readYears(ws, "stock.n", 2001))
    held <- case$before(stk, ws)
    kept <- held + 0
    first <- working_address(ws, "stock.n")
    writeYears(ws, "stock.n", 2003, c(1, 2, 3))
    copied <- working_address(ws, "stock.n")
    writeYears(ws, "stock.n", 2004, c(4, 5, 6))
    expect_identical(held, kept, label = case$label)
    expect_identical(as.vector(readYears(ws, "stock.n", 2003:2004)), c(1, 2, 3, 4, 5, 6),
                     label = case$label)
    # The first write copies an array that another holds, once; the next
    # is in place.
    expect_identical(working_address(ws, "stock.n"), copied, label = case$label)
    if (case$label == "the stock it was made from")
      expect_identical(first, copied, label = case$label)
  }
  # The stock's own first write copies, then never again.
  stk <- working_fixture()
  ws <- workingStock(stk)
  shared <- working_address(ws, "stock.n")
  writeYears(ws, "stock.n", 2002, c(7, 8, 9))
  own <- working_address(ws, "stock.n")
  expect_false(identical(shared, own))
  expect_identical(stk, working_fixture())
  # Reads and quantities take no reference that would make a write copy.
  reads <- list(
    readYears = function() readYears(ws, "stock.n", 2002, iters = 1),
    ssb = function() ssb(ws, 2002), tsb = function() tsb(ws, 2001:2002),
    fbar = function() fbar(ws, 2002), recruitment = function() recruitment(ws, 2002),
    show = function() capture.output(show(ws)), fbarAges = function() fbarAges(ws))
  for (label in names(reads)) {
    reads[[label]]()
    writeYears(ws, "stock.n", 2002, c(7, 8, 9))
    expect_identical(working_address(ws, "stock.n"), own, label = label)
  }
  # A year's values go to another year named by the call.
  writeYears(ws, "stock.n", 2004, readYears(ws, "stock.n", 2002) * 2)
  expect_identical(as.vector(readYears(ws, "stock.n", 2004)), c(14, 16, 18))
  # A copy of the working stock is the same working stock.
  also <- ws
  writeYears(also, "stock.n", 2001, c(0, 0, 1))
  expect_identical(as.vector(readYears(ws, "stock.n", 2001)), c(0, 0, 1))
})

test_that("a write of k iterations widens a slot of one iteration once", {
  cases <- list(
    list(label = "a quant array of three iterations",
         value = year_value(2002, 1:9, iters = 3), iters = c("1", "2", "3")),
    list(label = "numbers for three iterations",
         value = as.double(1:9), iters = c("1", "2", "3")),
    list(label = "named iterations",
         value = unchecked_names(year_value(2002, 1:9, iters = 3), 6, c("a", "b", "c")),
         iters = c("a", "b", "c")))
  for (case in cases) {
    stk <- working_fixture()
    ws <- workingStock(stk)
    writeYears(ws, "stock.n", 2002, case$value)
    n <- readYears(ws, "stock.n", 2001:2004)
    expect_identical(dim(n), c(3L, 4L, 1L, 1L, 1L, 3L), label = case$label)
    expect_identical(dimnames(n)$iter, case$iters, label = case$label)
    expect_identical(as.vector(n[, "2002"]), as.double(1:9), label = case$label)
    # The one iteration's other years, in every iteration.
    for (i in 1:3) for (y in c("2001", "2003", "2004"))
      expect_identical(as.vector(n[, y, , , , i]), as.vector(stk@stock.n[, y]),
                       label = paste(case$label, i, y))
    expect_identical(nIter(as(ws, "MarStock")), 3L, label = case$label)
    expect_true(validObject(as(ws, "MarStock")), label = case$label)
    # Widened once: a write of one iteration now serves all three.
    writeYears(ws, "stock.n", 2003, c(1, 2, 3))
    expect_identical(as.vector(readYears(ws, "stock.n", 2003)), rep(c(1, 2, 3), 3),
                     label = case$label)
    writeYears(ws, "stock.n", 2004, year_value(2004, 0, iters = 1))
    expect_identical(as.vector(readYears(ws, "stock.n", 2004, iters = 2)), c(0, 0, 0),
                     label = case$label)
  }
  # A slot widened in a stock whose iterations are named takes their names.
  named <- working_fixture(3L)
  for (s in c("stock.n", "harvest"))
    slot(named, s, check = FALSE) <- unchecked_names(slot(named, s), 6, c("a", "b", "c"))
  named_cases <- list(
    list(label = "numbers", value = as.double(1:9)),
    list(label = "a quant array of the stock's iterations",
         value = unchecked_names(year_value(2002, 1:9, iters = 3, units = "NA"), 6,
                                 c("a", "b", "c"))))
  for (case in named_cases) {
    ws <- workingStock(named)
    writeYears(ws, "mat", 2002, case$value)
    expect_identical(dimnames(readYears(ws, "mat", 2002))$iter, c("a", "b", "c"),
                     label = case$label)
    expect_identical(as.vector(readYears(ws, "mat", 2002)), as.double(1:9),
                     label = case$label)
  }
  # Iterations chosen by position or name.
  ws <- workingStock(working_fixture(3L))
  writeYears(ws, "harvest", 2004, c(9, 9, 9), iters = "2")
  h <- readYears(ws, "harvest", 2004)
  expect_identical(as.vector(h[, , , , , 2]), c(9, 9, 9))
  expect_identical(as.vector(h[, , , , , c(1, 3)]),
                   as.vector(working_fixture(3L)@harvest[, "2004", , , , c(1, 3)]))
})

test_that("writes and reads that do not fit the working stock are refused, saying why", {
  stk <- working_fixture()
  ws <- workingStock(stk)
  wide <- workingStock(working_fixture(3L))
  released <- workingStock(stk)
  invisible(releaseStock(released))
  cases <- list(
    list(label = "a year outside", run = function() writeYears(ws, "stock.n", 2005, 1),
         error = "year 2005 lies outside the years of \"stock.n\" \\(2001-2004\\).*window\\(\\)",
         class = "martideShapeError"),
    list(label = "a read outside", run = function() readYears(ws, "stock.n", 2000:2001),
         error = "year 2000 lies outside", class = "martideShapeError"),
    list(label = "ages outside",
         run = function() writeYears(ws, "stock.n", 2002, year_value(2002, 1, ages = 1:4)),
         error = "the value's ages \\(1-4\\) are not those of \"stock.n\" \\(1-3\\): ages 4 lie outside",
         class = "martideShapeError"),
    list(label = "more years in the value",
         run = function() writeYears(ws, "stock.n", 2002, year_value(2002:2003, 1)),
         error = "the value holds 2 years \\(2002-2003\\) and the write 1 \\(2002\\)",
         class = "martideShapeError"),
    list(label = "other units",
         run = function() writeYears(ws, "stock.n", 2002, year_value(2002, 1, units = "kg")),
         error = "the value is in \"kg\" and \"stock.n\" in \"1000\"", class = "martideUnitsError"),
    list(label = "another count of iterations",
         run = function() writeYears(wide, "stock.n", 2002, year_value(2002, 1, iters = 2)),
         error = "the value holds 2 iterations and the selection of \"stock.n\" 3",
         class = "martideShapeError"),
    list(label = "widening to another count than the stock's",
         run = function() writeYears(wide, "mat", 2002, year_value(2002, 1, iters = 2, units = "NA")),
         error = "the value holds 2 iterations and the working stock 3", class = "martideShapeError"),
    list(label = "other iteration names",
         run = function() writeYears(wide, "stock.n", 2002,
                                     unchecked_names(year_value(2002, 1, iters = 3), 6, c("a", "b", "c"))),
         error = "the value's iterations \\(a, b, c\\) are not those written \\(1-3\\)",
         class = "martideNamesError"),
    list(label = "a widening write in other units",
         run = function() writeYears(ws, "stock.n", 2002, year_value(2002, 1, iters = 3, units = "kg")),
         error = "the value is in \"kg\" and \"stock.n\" in \"1000\"", class = "martideUnitsError"),
    list(label = "a widening write of other iteration names than the stock's",
         run = function() writeYears(wide, "mat", 2002,
                                     unchecked_names(year_value(2002, 1, iters = 3, units = "NA"), 6,
                                                     c("a", "b", "c"))),
         error = "the value's iterations \\(a, b, c\\) are not those written \\(1-3\\)",
         class = "martideNamesError"),
    list(label = "an iteration outside",
         run = function() readYears(wide, "stock.n", 2002, iters = 4),
         error = "iteration 4 lies outside the 3 iterations", class = "martideShapeError"),
    list(label = "an iteration outside the stock, read from a slot of one",
         run = function() readYears(wide, "mat", 2002, iters = 4),
         error = "iteration 4 lies outside the 3 iterations", class = "martideShapeError"),
    list(label = "a widening write of chosen iterations",
         run = function() writeYears(ws, "stock.n", 2002, year_value(2002, 1, iters = 3), iters = 1:3),
         error = "holds one iteration: write all 3 iterations \\(iters = NULL\\)",
         class = "martideShapeError"),
    list(label = "numbers of another length", run = function() writeYears(ws, "stock.n", 2002, 1:2),
         error = "the value holds 2 numbers: the selection of \"stock.n\" takes 1, 3 \\(one iteration\\) or 3",
         class = "martideShapeError"),
    list(label = "a factor", run = function() writeYears(ws, "stock.n", 2002, factor(c(1, 2, 3))),
         error = "value is a \"MarQuant\" or numbers, not \"factor\"", class = "martideInputError"),
    list(label = "a date", run = function() writeYears(ws, "stock.n", 2002, Sys.Date()),
         error = "not \"Date\"", class = "martideInputError"),
    list(label = "strings", run = function() writeYears(ws, "stock.n", 2002, "a"),
         error = "not an object of type \"character\"", class = "martideInputError"),
    list(label = "years with NA", run = function() readYears(ws, "stock.n", c(2001, NA)),
         error = "years are given as numbers or names, without NA", class = "martideInputError"),
    list(label = "years twice", run = function() writeYears(ws, "stock.n", c(2002, 2002), 1),
         error = "years are consecutive and ascending", class = "martideNamesError"),
    list(label = "years out of order", run = function() readYears(ws, "stock.n", c(2003, 2001)),
         error = "years are consecutive and ascending", class = "martideNamesError"),
    list(label = "another slot", run = function() readYears(ws, "stock", 2001) + readYears(ws, "n", 2001),
         error = "slot is one of .*not \"n\"", class = "martideInputError"),
    list(label = "a stock in place of a working stock",
         run = function() readYears(stk, "stock.n", 2001),
         error = "a working stock \\(made by workingStock\\(\\)\\) is needed, not \"MarStock\"",
         class = "martideInputError"),
    list(label = "a released working stock", run = function() writeYears(released, "stock.n", 2001, 1),
         error = "released by releaseStock\\(\\).*make a new one with workingStock\\(\\)",
         class = "martideInputError"),
    list(label = "a released working stock converted", run = function() as(released, "MarStock"),
         error = "released by releaseStock\\(\\)", class = "martideInputError"),
    list(label = "a working stock of a quant array", run = function() workingStock(stk@stock.n),
         error = "x is a \"MarStock\" or a \"MarBiol\", not \"MarQuant\"", class = "martideInputError"))
  for (case in cases) {
    expect_error(case$run(), case$error, class = case$class, label = case$label)
  }
  # Nothing refused was written.
  expect_identical(as(ws, "MarStock"), stk)
  expect_identical(nIter(as(wide, "MarStock")), 3L)
  expect_identical(nIter(readYears(wide, "mat", 2002)), 1L)
})

test_that("a working stock converts back to the stock it holds", {
  stk <- working_fixture(2L)
  cases <- list(
    list(label = "unchanged", write = function(ws) NULL, expected = stk),
    list(label = "a year written", write = function(ws) writeYears(ws, "harvest", 2004, 0.5),
         expected = local({
           s <- stk
           s@harvest[, "2004"] <- 0.5
           s
         })),
    list(label = "fbar ages set", write = function(ws) fbarAges(ws) <- c(2, 3),
         expected = local({
           s <- stk
           fbarAges(s) <- c(2, 3)
           s
         })))
  for (case in cases) {
    ws <- workingStock(stk)
    case$write(ws)
    out <- as(ws, "MarStock")
    expect_identical(out, case$expected, label = case$label)
    expect_true(validObject(out), label = case$label)
    # The working stock goes on after as(), and the stock stays as it was.
    writeYears(ws, "stock.n", 2001, 0)
    expect_identical(out, case$expected, label = case$label)
    released <- releaseStock(ws)
    expect_identical(stock.n(released)[, "2001"] + 0, stock.n(released)[, "2001"] * 0,
                     label = case$label)
    expect_output(show(ws), "released", label = case$label)
    expect_error(readYears(ws, "stock.n", 2001), "released", label = case$label)
  }
  # A population too, and each class converts to its own.
  biol <- MarBiol(MarQuant(matrix(1, 2, 3), dimnames = list(age = 1:2, year = 2001:2003)),
                  n = MarQuant(matrix(1:6, 2, 3), dimnames = list(age = 1:2, year = 2001:2003)))
  wb <- workingStock(biol)
  expect_s4_class(wb, "MarWorkingBiol")
  writeYears(wb, "n", 2002, c(10, 20))
  expected <- biol
  expected@n[, "2002"] <- c(10, 20)
  expect_identical(as(wb, "MarBiol"), expected)
  expect_error(as(wb, "MarStock"))
  # A class that extends the stock's keeps its class and its own slots.
  setClass("TaggedStock", contains = "MarStock", slots = c(tag = "character"),
           where = globalenv())
  on.exit(removeClass("TaggedStock", where = globalenv()), add = TRUE)
  tagged <- new("TaggedStock", working_fixture(), tag = "om")
  wt <- workingStock(tagged)
  writeYears(wt, "stock.n", 2001, c(1, 2, 3))
  back <- releaseStock(wt)
  expect_s4_class(back, "TaggedStock")
  expect_identical(back@tag, "om")
  expect_identical(as.vector(back@stock.n[, "2001"]), c(1, 2, 3))
})

test_that("the native writable view writes a working stock's own array and refuses any other", {
  for (dll in test_dlls()) {
    stk <- working_fixture(2L)
    ints <- stk
    ints@mat <- MarQuant(array(c(0L, 1L, 1L), c(3, 4, 1, 1, 1)),
                         dimnames = dimnames(stk@mat))
    ws <- workingStock(ints)
    valid <- list(
      list(label = "a shared array", slot = "stock.n", iters = 2L),
      list(label = "its own array", slot = "stock.n", iters = 2L),
      list(label = "integers", slot = "mat", iters = 1L))
    for (case in valid) {
      res <- entry_depth(dll, "TestWorkingQuant", ws, case$slot, "write")
      expect_identical(res$after, res$before, label = paste(dll, case$label))
      expect_identical(res$value, c(1L, 3L, 2001L, 2004L, case$iters),
                       label = paste(dll, case$label))
      last <- readYears(ws, case$slot, 2004)
      expect_identical(typeof(last), "double", label = paste(dll, case$label))
      expect_identical(as.vector(last),
                       as.vector(outer(1:3 * 100, seq_len(case$iters), `+`)),
                       label = paste(dll, case$label))
    }
    # Nothing reached the stock it was made from.
    expect_identical(ints@stock.n, stk@stock.n, label = dll)
    expect_identical(typeof(ints@mat), "integer", label = dll)
    # Foreign objects, and arrays that are not the working stock's.
    crafted <- new("MarWorkingStock", env = list2env(list(stock.n = 1:3)))
    released <- workingStock(stk)
    invisible(releaseStock(released))
    foreign <- list(
      list(label = "a stock", x = stk, slot = "stock.n", error = "not from an object of class \"MarStock\""),
      list(label = "a quant array", x = stk@stock.n, slot = "stock.n",
           error = "not from an object of class \"MarQuant\""),
      list(label = "an environment", x = ws@env, slot = "stock.n",
           error = "not from an object of type \"environment\""),
      list(label = "a slot it lacks", x = ws, slot = "n", error = "has no quant slot \"n\""),
      list(label = "its own bookkeeping", x = ws, slot = ".meta",
           error = "\".meta\" is not a quant slot"),
      list(label = "a binding that is not a quant array", x = crafted, slot = "stock.n",
           error = "\"stock.n\" is not a quant array"),
      list(label = "a released working stock", x = released, slot = "stock.n",
           error = "released by releaseStock\\(\\)"))
    for (case in foreign) {
      expect_error(entry(dll, "TestWorkingQuant", case$x, case$slot, "write"), case$error,
                   label = paste(dll, case$label))
    }
    expect_error(entry(dll, "TestWorkingQuant", ws, "stock.n", "at"),
                 "WorkingQuant::at\\(4, 2001, 1, 1, 1, 1\\) is out of range: age 1:3, year 2001:2004",
                 label = dll)
    expect_identical(stk, working_fixture(2L), label = dll)
    # A result of chosen years, placed by writeYears().
    ws <- workingStock(stk)
    res <- entry_depth(dll, "TestWorkingQuant", ws, "stock.n", "result")
    expect_identical(res$after, res$before, label = dll)
    expect_identical(dimnames(res$value), dimnames(readYears(ws, "stock.n", 2004)), label = dll)
    expect_identical(units(res$value), "1000", label = dll)
    writeYears(ws, "stock.n", value = res$value)
    expect_identical(as.vector(readYears(ws, "stock.n", 2004)),
                     as.vector(outer(1:3 * 100, 1:2, `+`)), label = dll)
    after <- entry(dll, "TestWorkingQuant", ws, "stock.n", "next")
    expect_identical(dimnames(after)$year, "2005", label = dll)
    expect_error(writeYears(ws, "stock.n", value = after), "year 2005 lies outside",
                 label = dll)
  }
})

test_that("the working stock's native entries balance R's protection stack", {
  for (dll in test_dlls()) {
    ws <- workingStock(working_fixture(2L))
    roles <- c("stock.n", "stock.wt", "mat", "harvest", "harvest.spwn", "m", "m.spwn")
    calls <- list(
      list(label = "a read", entry = "workingTake", args = list(ws, "stock.n", 2:3, 2L)),
      list(label = "a read of every iteration", entry = "workingTake",
           args = list(ws, "harvest", 1L, NULL)),
      list(label = "a widening", entry = "workingWiden", args = list(ws, "mat", c("1", "2"))),
      list(label = "the sums of a year", entry = "stockYearSums",
           args = list(ws, roles, 2002L, NULL)),
      list(label = "the sums of a stock", entry = "stockYearSums",
           args = list(working_fixture(), roles, 2001:2004, 1L)),
      list(label = "an address", entry = "TestWorkingQuant", args = list(ws, "m", "address")))
    for (case in calls) {
      res <- do.call(entry_depth, c(list(dll, case$entry), case$args))
      expect_identical(res$after, res$before, label = paste(dll, case$label))
    }
    expect_identical(dim(readYears(ws, "mat", 2001)), c(3L, 1L, 1L, 1L, 1L, 2L), label = dll)
    refused <- list(
      list(label = "a year past the last", entry = "workingTake",
           args = list(ws, "stock.n", 5L, NULL), error = "year position is out of range"),
      list(label = "iteration 0", entry = "workingTake", args = list(ws, "stock.n", 1L, 0L),
           error = "iteration position is out of range"),
      list(label = "years as doubles", entry = "workingTake", args = list(ws, "stock.n", 1, NULL),
           error = "given as integers"),
      list(label = "values of another length", entry = "workingPut",
           args = list(ws, "stock.n", 1L, NULL, c(1, 2)), error = "not one iteration or every"),
      list(label = "integer values", entry = "workingPut",
           args = list(ws, "stock.n", 1L, NULL, 1:3), error = "are doubles"),
      list(label = "widening a slot of two", entry = "workingWiden",
           args = list(ws, "stock.n", c("1", "2")), error = "more than one iteration already"),
      list(label = "a year the slots lack", entry = "stockYearSums",
           args = list(ws, roles, 2010L, NULL), error = "has no year 2010"),
      list(label = "sums of a quant array", entry = "stockYearSums",
           args = list(ws@env$m, roles, 2001L, NULL), error = "taken of a stock"))
    for (case in refused) {
      expect_error(do.call(entry, c(list(dll, case$entry), case$args)), case$error,
                   label = paste(dll, case$label))
    }
  }
})

test_that("window() extends and cuts years with NA and expandIters() gives every slot its iterations", {
  stk <- working_fixture(2L)
  q <- stk@stock.n
  cases <- list(
    list(label = "a quant array extended", x = q, start = NULL, end = 2006,
         years = 2001:2006, na = c("2005", "2006")),
    list(label = "a quant array cut and extended", x = q, start = 2003, end = 2005,
         years = 2003:2005, na = "2005"),
    list(label = "a stock extended at the start", x = stk, start = 1999, end = NULL,
         years = 1999:2004, na = c("1999", "2000")),
    list(label = "a stock cut", x = stk, start = 2002, end = 2003, years = 2002:2003,
         na = character(0)))
  for (case in cases) {
    w <- window(case$x, start = case$start, end = case$end)
    expect_true(validObject(w), label = case$label)
    n <- if (is(w, "MarStock")) w@stock.n else w
    expect_identical(dimnames(n)$year, as.character(case$years), label = case$label)
    expect_identical(dimnames(n)[-2], dimnames(q)[-2], label = case$label)
    expect_identical(units(n), "1000", label = case$label)
    if (length(case$na)) expect_true(all(is.na(n[, case$na])), label = case$label)
    kept <- intersect(as.character(case$years), dimnames(q)$year)
    expect_identical(n[, kept], q[, kept], label = case$label)
    if (is(w, "MarStock")) {
      expect_identical(unname(w@range[c("minyear", "maxyear")]),
                       as.numeric(range(case$years)), label = case$label)
      expect_identical(dimnames(w@catch)$year, as.character(case$years), label = case$label)
    }
  }
  refusals <- list(
    list(label = "start after end", run = function() window(q, 2004, 2002),
         error = "start \\(2004\\) comes after end \\(2002\\)"),
    list(label = "a year that is not whole", run = function() window(q, 2001.5),
         error = "start is one whole year"),
    list(label = "years that are not numbers",
         run = function() window(stk@catch[, 1] + unchecked_names(stk@catch[, 1], 2, "a"), 1),
         error = "different year names|not numbers"))
  for (case in refusals) expect_error(case$run(), case$error, label = case$label)

  widened <- list(
    list(label = "a stock of one iteration", x = working_fixture(), n = 4L,
         names = as.character(1:4)),
    list(label = "a stock with slots of 2", x = working_fixture(2L), n = 2L,
         names = c("1", "2")),
    list(label = "a quant array", x = q[, , , , , 1], n = 3L, names = c("1", "2", "3")))
  for (case in widened) {
    out <- expandIters(case$x, case$n)
    expect_true(validObject(out), label = case$label)
    slots <- if (is(out, "MarStock")) c("stock.n", "mat", "catch", "m.spwn") else NULL
    arrays <- if (is.null(slots)) list(out) else lapply(slots, function(s) slot(out, s))
    originals <- if (is.null(slots)) list(case$x) else lapply(slots, function(s) slot(case$x, s))
    for (k in seq_along(arrays)) {
      expect_identical(dim(arrays[[k]])[6], case$n, label = case$label)
      expect_identical(dimnames(arrays[[k]])$iter, case$names, label = case$label)
      expect_identical(units(arrays[[k]]), units(originals[[k]]), label = case$label)
      if (nIter(originals[[k]]) == 1L)
        for (i in seq_len(case$n))
          expect_identical(as.vector(arrays[[k]][, , , , , i]), as.vector(originals[[k]]),
                           label = paste(case$label, i))
    }
  }
  expect_error(expandIters(working_fixture(2L), 3), "neither 1 nor 3", class = "martideShapeError")
  expect_error(expandIters(q, 0), "one whole number of iterations")
  expect_error(expandIters(list(q), 2), "not an object of type \"list\"")
})

test_that("fbarAges() reads and sets the ages of mean F by name", {
  stk <- working_fixture()
  unnamed <- stk
  unnamed@range <- unname(stk@range[1:5])
  cases <- list(
    list(label = "a stock", x = stk, value = c(2, 3), fbar = c(2, 3)),
    list(label = "all ages", x = stk, value = c(NA, NA), fbar = c(1, 3)),
    list(label = "a range without fbar ages", x = unnamed, value = c(1, 2), fbar = c(1, 2)))
  for (case in cases) {
    x <- case$x
    fbarAges(x) <- case$value
    expect_identical(fbarAges(x), c(fbar.min = as.numeric(case$value[1]),
                                    fbar.max = as.numeric(case$value[2])),
                     label = case$label)
    expect_true(validObject(x), label = case$label)
    expect_equal(fbar(x), meanOver(x@harvest[case$fbar[1]:case$fbar[2], ], "age"),
                 label = case$label)
    expect_identical(x@range[c("min", "max", "plusgroup", "minyear", "maxyear")],
                     stk@range[c("min", "max", "plusgroup", "minyear", "maxyear")],
                     label = case$label)
  }
  expect_error(fbarAges(stk) <- c(2, 5), "lies outside the ages of harvest")
  expect_error(fbarAges(stk) <- c(3, 2), "runs backwards")
  expect_error(fbarAges(stk) <- 2, "two ages")
  ws <- workingStock(stk)
  fbarAges(ws) <- c(1, 2)
  expect_identical(fbarAges(ws), c(fbar.min = 1, fbar.max = 2))
  expect_identical(fbar(ws), meanOver(stk@harvest[1:2, ], "age"))
})

test_that("the quantities of chosen years are the sums of those years' values", {
  stk <- working_fixture(2L)
  fbarAges(stk) <- c(2, 3)
  ws <- workingStock(stk)
  # By hand, on plain arrays: iteration i of year y.
  plain <- function(s, y, i = 1) {
    a <- unclass(slot(stk, s))
    d <- dim(a)
    if (length(d) == 6) a[, as.character(y), 1, 1, 1, i]
    else a[, as.character(y), 1, 1, 1]
  }
  hand_ssb <- function(y, i) {
    sum(plain("stock.n", y, i) * plain("stock.wt", y) * plain("mat", y) *
          exp(-(plain("harvest", y, i) * plain("harvest.spwn", y) +
                  plain("m", y) * plain("m.spwn", y))))
  }
  hand_tsb <- function(y, i) sum(plain("stock.n", y, i) * plain("stock.wt", y))
  hand_fbar <- function(y, i) mean(plain("harvest", y, i)[2:3])
  hand_rec <- function(y, i) plain("stock.n", y, i)[[1]]
  cases <- list(
    list(label = "ssb", fun = ssb, hand = hand_ssb),
    list(label = "tsb", fun = tsb, hand = hand_tsb),
    list(label = "fbar", fun = fbar, hand = hand_fbar),
    list(label = "recruitment", fun = recruitment, hand = hand_rec))
  for (case in cases) for (object in list(stk, ws)) {
    label <- paste(case$label, class(object))
    one <- case$fun(object, 2003)
    expect_identical(dimnames(one)$year, "2003", label = label)
    expect_equal(as.vector(one), c(case$hand(2003, 1), case$hand(2003, 2)),
                 tolerance = 1e-14, label = label)
    chosen <- case$fun(object, years = 2002:2003, iters = 2)
    expect_identical(dim(chosen), c(1L, 2L, 1L, 1L, 1L, 1L), label = label)
    expect_identical(dimnames(chosen)$iter, "2", label = label)
    expect_equal(as.vector(chosen), c(case$hand(2002, 2), case$hand(2003, 2)),
                 tolerance = 1e-14, label = label)
    # The years asked for are those of every year, names and units alike.
    expect_identical(case$fun(object, years = 2001:2004), case$fun(stk), label = label)
  }
  expect_identical(ssb(ws), ssb(stk))
  expect_identical(units(ssb(ws, 2001)), "1000 * kg")
  expect_error(ssb(stk, 2010), "year 2010 lies outside the years of \"stock.n\"")
  expect_error(fbar(ws, 2002, iters = 3), "iteration 3 lies outside the 2 iterations")
  # A population's.
  dn <- list(age = 1:2, year = 2001:2002)
  biol <- MarBiol(MarQuant(matrix(0, 2, 2), dimnames = dn),
                  n = MarQuant(matrix(c(10, 5, 20, 8), 2), dimnames = dn),
                  wt = MarQuant(matrix(c(1, 2), 2, 2), dimnames = dn),
                  fec = MarQuant(matrix(c(0.5, 1), 2, 2), dimnames = dn),
                  m = MarQuant(matrix(0.1, 2, 2), dimnames = dn),
                  spwn = MarQuant(matrix(0.5, 2, 2), dimnames = dn))
  expect_equal(as.vector(ssb(workingStock(biol), 2002)),
               (20 * 1 * 0.5 + 8 * 2 * 1) * exp(-0.05), tolerance = 1e-14)
  expect_identical(ssb(biol, 2001:2002), ssb(biol))
})

test_that("a mortality whose fraction before spawning is 0 does not enter the spawning stock biomass", {
  base <- working_fixture()
  with <- function(slots) {
    x <- base
    for (s in names(slots)) {
      q <- slot(x, s)
      q[, "2004"] <- slots[[s]]
      slot(x, s) <- q
    }
    x
  }
  # hand: survival to spawning of the year 2004 per age, from the rest.
  n <- base@stock.n[, "2004"]
  biomass <- as.vector(n * base@stock.wt[, "2004"] * base@mat[, "2004"])
  cases <- list(
    list(label = "harvest unset before a fishery after spawning",
         x = with(list(harvest = NA, harvest.spwn = 0)), expected = sum(biomass * exp(-0.1))),
    list(label = "m unset with none of it before spawning",
         x = with(list(m = NA, m.spwn = 0, harvest.spwn = 0)), expected = sum(biomass)),
    list(label = "harvest unset, part of it before spawning",
         x = with(list(harvest = NA)), expected = NA_real_))
  for (case in cases) {
    whole <- ssb(case$x)[, "2004"]
    expect_equal(as.vector(whole), case$expected, tolerance = 1e-14, label = case$label)
    expect_identical(ssb(case$x, 2004), whole, label = case$label)
    expect_identical(ssb(workingStock(case$x), 2004), whole, label = case$label)
  }
})

test_that("the working stock's native entries give the same arrays with the garbage collector at every allocation", {
  jit <- compiler::enableJIT(0)
  on.exit(compiler::enableJIT(jit), add = TRUE)
  roles <- c("stock.n", "stock.wt", "mat", "harvest", "harvest.spwn", "m", "m.spwn")
  cases <- list(
    list(label = "a read", run = function(ws) .Call(C_workingTake, ws, "stock.n", 2:3, 2L)),
    list(label = "a write that copies",
         run = function(ws) .Call(C_workingPut, ws, "stock.n", 2L, NULL, c(1, 2, 3))),
    list(label = "a widening", run = function(ws) .Call(C_workingWiden, ws, "mat", c("a", "b"))),
    list(label = "a view that copies integers",
         run = function(ws) .Call("TestWorkingQuant", ws, "m", "write", PACKAGE = "MarTide")),
    list(label = "the sums of a year",
         run = function(ws) .Call(C_stockYearSums, ws, roles, 2002:2003, NULL)))
  C_workingTake <- MarTide:::C_workingTake
  C_workingPut <- MarTide:::C_workingPut
  C_workingWiden <- MarTide:::C_workingWiden
  C_stockYearSums <- MarTide:::C_stockYearSums
  fixture <- working_fixture(2L)
  fixture@m <- MarQuant(array(1:12, c(3, 4, 1, 1, 1)), dimnames = dimnames(fixture@m))
  for (case in cases) {
    environment(case$run) <- environment()
    calm <- workingStock(fixture)
    expected <- case$run(calm)
    tortured <- workingStock(fixture)
    got <- under_torture(case$run(tortured))
    expect_identical(got, expected, label = case$label)
    expect_identical(as(tortured, "MarStock"), as(calm, "MarStock"), label = case$label)
  }
  expect_identical(fixture@stock.n, working_fixture(2L)@stock.n)
})
