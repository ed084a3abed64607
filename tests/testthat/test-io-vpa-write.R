# Stocks and indices written as files, and read back.

test_that("a stock written as a file set reads back identical, from its paths or through its index", {
  stk <- io_stock()
  dir <- tempfile("vpa-write-")
  paths <- writeVPAStock(stk, dir)
  written <- c("catch.n", "landings", "landings.wt", "discards.wt", "stock.n",
               "stock.wt", "m", "mat", "harvest", "harvest.spwn", "m.spwn", "catch.wt")
  expect_setequal(names(paths), written)
  expect_identical(files_in(dir), sort(c(basename(paths), "index.txt")))
  back <- readVPAStock(paths, fbar = c(1, 2), units = units(stk), name = stk@name)
  expect_identical(back, stk)
  # The index names every file written: the eight of its order, then the
  # others by slot; the name comes from its title.
  expect_identical(readLines(file.path(dir, "index.txt")),
                   c("test stock", "1", "landings.txt", "catch.n.txt", "catch.wt.txt",
                     "stock.wt.txt", "m.txt", "mat.txt", "harvest.spwn.txt", "m.spwn.txt",
                     "discards.wt = discards.wt.txt", "landings.wt = landings.wt.txt",
                     "stock.n = stock.n.txt", "harvest = harvest.txt"))
  indexed <- readVPAStock(index = file.path(dir, "index.txt"), fbar = c(1, 2),
                          units = units(stk))
  expect_identical(indexed, stk)
  # A total is written in layout 5 with the stock's ages, a slot at age in
  # layout 1, each over the years that hold a value; NA as asked.
  expect_identical(readLines(paths[["landings"]]),
                   c("test stock landings", "1 1", "2001 2004", "0 3", "5", "12.5",
                     "NA", "-1", "0.14285714285714285"))
  expect_identical(readLines(paths[["catch.n"]])[1:5],
                   c("test stock catch.n", "1 2", "2001 2003", "0 3", "1"))
  expect_length(readLines(paths[["catch.n"]]), 5 + 3)
  expect_identical(readLines(paths[["stock.n"]])[3], "2001 2004")
  # The na token is read back with na.strings.
  other <- writeVPAStock(stk, tempfile("vpa-na-"), slots = c("landings", "catch.n"),
                         na = "-99", index = NULL)
  expect_identical(names(other), c("catch.n", "landings"))
  expect_identical(as.vector(readVPAFile(other[["landings"]], na.strings = "-99")),
                   as.vector(stk@landings))

  # The shipped file set survives the same round trip, both ways.
  bay <- system.file("extdata", "bay", package = "MarTide")
  shipped <- readVPAStock(index = file.path(bay, "index.txt"),
                          harvest = file.path(bay, "harvest.txt"),
                          stock.n = file.path(bay, "stock-n.txt"), fbar = c(2, 4))
  copy <- writeVPAStock(shipped, tempfile("vpa-bay-"))
  expect_identical(readVPAStock(copy, fbar = c(2, 4), name = shipped@name), shipped)
  expect_identical(readVPAStock(index = file.path(dirname(copy[[1]]), "index.txt"),
                                fbar = c(2, 4)), shipped)
  expect_identical(readLines(copy[["catch.n"]])[3:4], c("2001 2015", "1 7"))
})

test_that("an index written for some slots names each, with a placeholder for a gap", {
  stk <- io_stock()
  cases <- list(
    list(label = "catch weights skipped", slots = c("landings", "catch.n", "stock.wt", "m", "mat"),
         lines = c("landings.txt", "catch.n.txt", "-", "stock.wt.txt", "m.txt", "mat.txt")),
    list(label = "no landings", slots = c("catch.n", "harvest"),
         lines = c("-", "catch.n.txt", "-", "-", "-", "-", "-", "-", "harvest = harvest.txt")),
    list(label = "only slots outside the order", slots = "stock.n",
         lines = c(rep("-", 8), "stock.n = stock.n.txt")))
  for (case in cases) {
    dir <- tempfile("vpa-gap-")
    paths <- writeVPAStock(stk, dir, slots = case$slots)
    index <- file.path(dir, "index.txt")
    expect_identical(readLines(index), c("test stock", "1", case$lines), label = case$label)
    back <- readVPAStock(index = index, fbar = c(1, 2), units = units(stk))
    expect_identical(back, readVPAStock(paths, fbar = c(1, 2), units = units(stk),
                                        name = stk@name), label = case$label)
    for (s in case$slots)
      expect_identical(slot(back, s), slot(stk, s), label = paste(case$label, s))
  }
})

test_that("writeVPAStock() refuses what the file format cannot hold before it writes a file", {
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
    list(label = "not a stock", x = stk@m, class = "martideError",
         message = "'object' must be a \"MarStock\" object"),
    list(label = "an unknown slot", args = list(slots = "canum"), message = "'slots' names quant slots of \"MarStock\", not \"canum\""),
    list(label = "no slot", args = list(slots = character(0)), message = "'slots' names no slot"),
    list(label = "slots given a function", args = list(slots = identity), message = "'slots' names quant slots"),
    list(label = "an NA token with spaces", args = list(na = "not a number"), message = "'na' must be one token"),
    list(label = "an NA token that a value is",  args = list(na = "-1"),
         message = "'na' is \"-1\", and slot \"landings\" holds the value -1: the file could not tell them apart"),
    list(label = "an index named as a data file", args = list(index = "catch.n.txt"),
         message = "'index' is \"catch.n.txt\", the name of the file of slot \"catch.n\": give the index file another name"),
    list(label = "an index in a subfolder", args = list(index = "sub/index.txt"),
         message = "'index' must be the name of a file in 'dir', without a folder"),
    list(label = "an index named NA", args = list(index = NA_character_), message = "'index' must be the name of a file"),
    list(label = "an index of three numbers", args = list(index = 1:3), message = "'index' must be the name of a file"),
    list(label = "an index without a name", args = list(index = ""), message = "'index' must be the name of a file"))
  for (case in cases) {
    # A folder that already holds a file of the set: it is left as it was.
    dir <- tempfile("vpa-bad-")
    dir.create(dir)
    writeLines("old", file.path(dir, "catch.n.txt"))
    x <- if (is.null(case$x)) stk else case$x
    expect_error(do.call(writeVPAStock, c(list(x, dir), case$args)), case$message,
                 class = if (is.null(case$class)) "martideInputError" else case$class,
                 label = case$label)
    expect_identical(files_in(dir), "catch.n.txt", label = case$label)
    expect_identical(readLines(file.path(dir, "catch.n.txt")), "old", label = case$label)
  }
  expect_error(writeVPAStock(stk, text_file("a file")),
               "cannot write to '.*file.txt': it is not a directory",
               class = "martideInputError")
})

test_that("a failed write leaves neither a cut file nor a temporary one", {
  stk <- io_stock()
  dir <- tempfile("vpa-full-")
  dir.create(dir)
  writeLines("old", file.path(dir, "catch.n.txt"))
  # A disk that fills up: the first file of the set is written in part,
  # without an error from the connection.
  write_bytes <- MarTide:::.vpaWriteBytes
  cut <- function(bytes, path) write_bytes(bytes[seq_len(length(bytes) %/% 2)], path)
  assignInNamespace(".vpaWriteBytes", cut, "MarTide")
  on.exit(assignInNamespace(".vpaWriteBytes", write_bytes, "MarTide"), add = TRUE)
  expect_error(writeVPAStock(stk, dir, slots = "catch.n"),
               "could not write '.*catch.n.txt' \\(is the disk full.*the file was left as it was",
               class = "martideInputError")
  expect_identical(files_in(dir), "catch.n.txt")
  expect_identical(readLines(file.path(dir, "catch.n.txt")), "old")
  out <- file.path(dir, "tuning.txt")
  expect_error(writeVPAIndices(list(MarIndex(stk@catch.n, name = "f")), out),
               "could not write", class = "martideInputError")
  expect_identical(files_in(dir), "catch.n.txt")
  assignInNamespace(".vpaWriteBytes", write_bytes, "MarTide")
  writeVPAStock(stk, dir, slots = "catch.n", index = NULL)
  expect_identical(readVPAFile(file.path(dir, "catch.n.txt"))@.Data,
                   stk@catch.n[, 1:3]@.Data)
})

test_that("a write follows a symbolic link, and refuses a path that is not a file before writing any", {
  stk <- io_stock()
  surveys <- MarIndices(f = MarIndex(stk@catch.n, name = "f"))
  dir <- tempfile("vpa-special-")
  dir.create(dir)
  target <- file.path(dir, "kept.txt")
  writeLines("old", target)
  link <- file.path(dir, "tuning.txt")
  file.symlink(target, link)
  writeVPAIndices(surveys, link)
  expect_identical(unname(Sys.readlink(link)), target)
  expect_identical(readVPAIndices(link)[[1]]@index, readVPAIndices(target)[[1]]@index)
  expect_identical(names(readVPAIndices(target)), "f")

  # A pipe in place of a slot's file: it would be replaced by a plain file.
  pipe_dir <- tempfile("vpa-pipe-")
  dir.create(pipe_dir)
  expect_identical(system2("mkfifo", file.path(pipe_dir, "m.txt")), 0L)
  cases <- list(
    list(label = "a pipe among the files of a set",
         code = quote(writeVPAStock(stk, pipe_dir)), written = "m.txt"),
    list(label = "a pipe as the tuning file",
         code = quote(writeVPAIndices(surveys, file.path(pipe_dir, "m.txt"))),
         written = "m.txt"))
  for (case in cases) {
    expect_error(eval(case$code), "m.txt' is a FIFO, not a file",
                 class = "martideInputError", label = case$label)
    expect_identical(files_in(pipe_dir), case$written, label = case$label)
  }
})

test_that("indices written as a tuning file read back identical, their catch and effort as read", {
  lines <- c("Two surveys", "102",
             fleet_lines("Spring survey", c(2001, 2003), c(1, 2), 0.2, 0.3,
                         matrix(c(1, 1 / 3, 20, 1, NA, -2, 1.5, pi, 1e-12), 3)),
             fleet_lines("Autumn trawl", c(2005, 2006), c(0, 2), 0.75, 0.9,
                         matrix(c(250, 5, 6, 7, 260, NaN, 8, 9), 4)))
  indices <- readVPAIndices(text_file(lines), negative = "keep")
  path <- tempfile(fileext = ".txt")
  expect_identical(writeVPAIndices(indices, path, title = "Two surveys"), path)
  expect_identical(readVPAIndices(path, negative = "keep"), indices)
  # The catch is written back, not the index.
  expect_identical(readLines(path), lines)

  # Indices built in R: the class comes back "MarIndex"; a missing name is
  # the list's, or the fleet's position; the catch is the index times the
  # effort, or a survey's catch at age.
  years <- list(year = 2010:2012)
  shape <- ages_by_years(matrix(1:6, 2), c("1", "2"), c("2010", "2011", "2012"))
  built <- list(MarIndexSurvey(shape, index = shape, name = character(0),
                               effort = MarQuant(c(1, 1, 1), dimnames = years)),
                MarIndex(shape, index = shape * 2, effort = MarQuant(c(3, 4, 5), dimnames = years)),
                MarIndexSurvey(shape, index = shape / 2, catch.n = shape, name = "counts",
                               effort = MarQuant(c(2, 2, 2), dimnames = years)),
                MarIndexAcoustic(shape, index = shape, name = "acoustic"),
                MarIndex(shape, index = shape, name = "longer effort",
                         effort = MarQuant(c(1, 1, 1, 1, 1), dimnames = list(year = 2009:2013))))
  built[[2]]@range[c("start", "end")] <- c(0.5, 0.5)
  writeVPAIndices(built, path)
  back <- readVPAIndices(path)
  expect_identical(names(back), c("fleet 1", "fleet 2", "counts", "acoustic", "longer effort"))
  # A fleet renamed in the list is written under the list's name, as plot()
  # and as.data.frame() label it.
  renamed <- back
  names(renamed)[3] <- "spring counts"
  writeVPAIndices(renamed, path)
  expect_identical(names(readVPAIndices(path))[3], "spring counts")
  expect_identical(back[[1]]@index, shape)
  expect_identical(back[[2]]@index, shape * 2)
  expect_identical(back[[2]]@catch, shape * 2 * rep(3:5, each = 2))
  expect_identical(as.vector(back[[2]]@effort), c(3, 4, 5))
  expect_identical(back[[3]]@catch, shape)
  expect_identical(back[[3]]@index, shape / 2)
  expect_identical(back[[4]]@index, shape)
  expect_identical(as.vector(back[[4]]@effort), c(1, 1, 1))
  # Effort of years the index lacks is written, the index NA there.
  expect_identical(dimnames(back[[5]]@index)$year, as.character(2009:2013))
  expect_identical(as.vector(back[[5]]@effort), rep(1, 5))
  expect_identical(as.vector(back[[5]]@index), c(NA, NA, as.double(1:6), NA, NA))
  expect_identical(unname(back[[2]]@range[c("start", "end")]), c(0.5, 0.5))
  expect_true(all(is.na(back[[1]]@range[c("start", "end")])))
  writeVPAIndices(MarIndices(spring = built[[1]]), path)
  expect_identical(names(readVPAIndices(path)), "spring")

  no_effort <- MarIndex(shape, index = shape, name = "no effort")
  no_effort@effort[, "2011"] <- 1
  total <- MarIndex(shape, index = shape, name = "total", effort = built[[1]]@effort,
                    catch = MarQuant(c(1, 2, 3), dimnames = years))
  edited_index <- indices
  edited_index[[1]]@index[1, 1] <- 99
  edited_effort <- indices
  edited_effort[[2]]@effort[1, 1] <- 50
  cases <- list(
    list(label = "an index changed after its catch was read", x = edited_index,
         message = "index \"Spring survey\": its index is not its catch divided by its effort \\(age 1, year 2001: index 99"),
    list(label = "an effort changed after the index was read", x = edited_effort,
         message = "index \"Autumn trawl\": its index is not its catch divided by its effort \\(age 0, year 2005"),
    list(label = "an index of one value per year",
         x = list(MarIndex(MarQuant(1:3, dimnames = list(year = 2001:2003)), name = "biomass")),
         message = "index \"biomass\" has one value per year \\(age \"all\"\\): a tuning file holds indices at age"),
    list(label = "iterations",
         x = list(MarIndex(index = MarQuant(array(1, c(2, 3, 1, 1, 1, 2))), name = "sim")),
         message = "index \"sim\" has 2 iterations"),
    list(label = "values in years without effort", x = list(no_effort),
         message = "index \"no effort\" holds values in years 2010, 2012 whose effort is NA"),
    list(label = "a catch of one value per year", x = list(total),
         message = "index \"total\" holds a catch of one value per year: a tuning file holds the catch at the index's ages"),
    list(label = "no index", x = MarIndices(), message = "holds no index"),
    list(label = "not indices", x = list(shape), message = "every element is an index object"),
    list(label = "NA written as a number that a value is", x = indices, na = "-2",
         message = "'na' is \"-2\", and index \"Spring survey\" holds the value -2"),
    list(label = "NA written as NaN beside a NaN", x = indices, na = "NaN",
         message = "'na' is \"NaN\", and index \"Autumn trawl\" holds the value NaN"),
    list(label = "a directory", x = indices, file = tempdir(),
         message = "'file' is '.*', a directory: give the path of a file in it"),
    list(label = "a folder that does not exist", x = indices, file = file.path(tempfile(), "t.txt"),
         message = "'file' is '.*t.txt', in a folder that does not exist"),
    list(label = "no path", x = indices, file = NULL, message = "'file' must be one path"),
    list(label = "a function", x = indices, file = identity, message = "'file' must be one path, not an object of class \"function\""),
    list(label = "NA", x = indices, file = NA_character_, message = "'file' must be one path"),
    list(label = "three paths", x = indices, file = c("a", "b", "c"), message = "'file' must be one path"))
  for (case in cases) {
    file <- if ("file" %in% names(case)) case$file else tempfile()
    expect_error(writeVPAIndices(case$x, file, na = if (is.null(case$na)) "NA" else case$na),
                 case$message, class = "martideError", label = case$label)
  }
})
