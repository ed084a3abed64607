# Stocks and indices written as files, and read back.

test_that("a stock written as a file set reads back identical", {
  stk <- io_stock()
  dir <- tempfile("vpa-write-")
  paths <- writeVPAStock(stk, dir)
  written <- c("catch.n", "landings", "stock.n", "stock.wt", "m", "mat",
               "harvest", "harvest.spwn", "m.spwn", "catch.wt")
  expect_setequal(names(paths), written)
  expect_true(all(file.exists(paths)))
  back <- readVPAStock(paths, fbar = c(1, 2), units = units(stk), name = stk@name)
  expect_identical(back, stk)
  # Through the index file: its eight slots, the name from its title.
  indexed <- readVPAStock(index = file.path(dir, "index.txt"), fbar = c(1, 2))
  expect_identical(indexed@name, "test stock")
  for (s in c("landings", "catch.n", "stock.wt", "m", "mat", "harvest.spwn", "m.spwn"))
    expect_identical(slot(indexed, s)@.Data, slot(stk, s)@.Data, label = s)
  expect_true(all(is.na(indexed@harvest)))
  # A total is written in layout 5, a slot at age in layout 1, NA as asked.
  expect_identical(readLines(paths[["landings"]]),
                   c("test stock landings", "1 1", "2001 2004", "0 0", "5", "12.5",
                     "NA", "-1", "0.14285714285714285"))
  expect_identical(readLines(paths[["catch.n"]])[1:5],
                   c("test stock catch.n", "1 2", "2001 2004", "0 3", "1"))
  expect_length(readLines(paths[["catch.n"]]), 5 + 4)
  expect_identical(readVPAFile(paths[["harvest"]])@.Data, stk@harvest@.Data)
  # The na token is read back with na.strings.
  other <- writeVPAStock(stk, tempfile("vpa-na-"), slots = c("landings", "catch.n"),
                         na = "-99", index = NULL)
  expect_identical(names(other), c("catch.n", "landings"))
  expect_identical(as.vector(readVPAFile(other[["landings"]], na.strings = "-99")),
                   as.vector(stk@landings))

  # The shipped file set survives the same round trip.
  bay <- system.file("extdata", "bay", package = "MarTide")
  shipped <- readVPAStock(index = file.path(bay, "index.txt"),
                          harvest = file.path(bay, "harvest.txt"),
                          stock.n = file.path(bay, "stock-n.txt"), fbar = c(2, 4))
  copy <- writeVPAStock(shipped, tempfile("vpa-bay-"))
  expect_identical(readVPAStock(copy, fbar = c(2, 4), name = shipped@name), shipped)
})

test_that("writeVPAStock() refuses what the file format cannot hold", {
  stk <- io_stock()
  three <- stk
  stock.n(three) <- MarQuant(array(1, c(4, 4, 1, 1, 1, 3)),
                             dimnames = dimnames(stk@stock.n)[1:5])
  sexes <- stk
  m(sexes) <- MarQuant(array(0.2, c(4, 4, 2)), dimnames = c(dimnames(stk@m)[1:2],
                                                           list(unit = c("F", "M"))))
  plus <- stk
  dimnames(plus@mat)$age <- c("0", "1", "2", "3+")
  cases <- list(
    list(label = "iterations", x = three, class = "martideShapeError",
         message = "slot \"stock.n\" has 3 iterations: the file format holds one iteration; write one with iter\\(x, i\\)"),
    list(label = "units", x = sexes, class = "martideShapeError",
         message = "slot \"m\" has 2 units: the file format holds one unit"),
    list(label = "an age that is a label", x = plus, class = "martideNamesError",
         message = "slot \"mat\" has ages .*: the file format holds ages that are whole numbers"),
    list(label = "not a stock", x = stk@m, class = "error",
         message = "'object' must be a \"MarStock\" object"))
  for (case in cases)
    expect_error(writeVPAStock(case$x, tempfile("vpa-bad-")), case$message,
                 class = case$class, label = case$label)
  expect_error(writeVPAStock(stk, tempfile(), slots = "canum"), "'slots' names quant slots")
  expect_error(writeVPAStock(stk, tempfile(), na = "not a number"), "'na' must be one token")
  # NA written as a number that a value is too could not be read back apart.
  expect_error(writeVPAStock(stk, tempfile(), na = "-1"),
               "'na' is \"-1\", and slot \"landings\" holds the value -1: the file could not tell them apart",
               class = "martideInputError")
  expect_error(writeVPAStock(stk, text_file("a file")),
               "cannot write to '.*file.txt': it is not a directory",
               class = "martideInputError")
})

test_that("indices written as a tuning file read back identical", {
  lines <- c("Two surveys", "102",
             fleet_lines("Spring survey", c(2001, 2003), c(1, 2), 0.2, 0.3,
                         matrix(c(1, 1 / 3, 20, 1, NA, -2, 1.5, pi, 1e-12), 3)),
             fleet_lines("Autumn trawl", c(2005, 2006), c(0, 2), 0.75, 0.9,
                         matrix(c(250, 5, 6, 7, 260, NaN, 8, 9), 4)))
  indices <- readVPAIndices(text_file(lines))
  path <- tempfile(fileext = ".txt")
  expect_identical(writeVPAIndices(indices, path, title = "Two surveys"), path)
  expect_identical(readVPAIndices(path), indices)
  expect_identical(readLines(path)[1:6],
                   c("Two surveys", "102", "Spring survey", "2001 2003", "1 1 0.2 0.3", "1 2"))
  # Indices built in R: the class comes back "MarIndex"; a missing name is
  # the list's, or the fleet's position.
  shape <- ages_by_years(matrix(1:6, 2), c("1", "2"), c("2010", "2011", "2012"))
  built <- list(MarIndexSurvey(shape, index = shape, name = character(0)),
                MarIndex(shape, index = shape * 2, effort = MarQuant(c(3, 4, 5), dimnames = list(year = 2010:2012))))
  built[[2]]@range[c("start", "end")] <- c(0.5, 0.5)
  writeVPAIndices(built, path)
  back <- readVPAIndices(path)
  expect_identical(names(back), c("fleet 1", "fleet 2"))
  expect_identical(back[[1]]@index, shape)
  expect_identical(back[[2]]@index, shape * 2)
  expect_identical(as.vector(back[[2]]@effort), c(3, 4, 5))
  expect_identical(unname(back[[2]]@range[c("start", "end")]), c(0.5, 0.5))
  expect_true(all(is.na(back[[1]]@range[c("start", "end")])))
  writeVPAIndices(MarIndices(spring = built[[1]]), path)
  expect_identical(names(readVPAIndices(path)), "spring")

  cases <- list(
    list(label = "an index of one value per year",
         x = list(MarIndex(MarQuant(1:3, dimnames = list(year = 2001:2003)), name = "biomass")),
         message = "index \"biomass\" has one value per year \\(age \"all\"\\): a tuning file holds indices at age"),
    list(label = "iterations",
         x = list(MarIndex(index = MarQuant(array(1, c(2, 3, 1, 1, 1, 2))), name = "sim")),
         message = "index \"sim\" has 2 iterations"),
    list(label = "no index", x = MarIndices(), message = "holds no index"),
    list(label = "not indices", x = list(shape), message = "every element is an index object"),
    list(label = "NA written as a number that a value is", x = indices, na = "-2",
         message = "'na' is \"-2\", and index \"Spring survey\" holds the value -2"),
    list(label = "NA written as NaN beside a NaN", x = indices, na = "NaN",
         message = "'na' is \"NaN\", and index \"Autumn trawl\" holds the value NaN"))
  for (case in cases)
    expect_error(writeVPAIndices(case$x, tempfile(), na = if (is.null(case$na)) "NA" else case$na),
                 case$message, label = case$label)
})
