# Operations on quant arrays that would give a wrong answer without a word
# refuse, with a message that says what is wrong and a condition class a
# caller can catch.

test_that("quant arrays refuse operands and values that would give a wrong answer silently", {
  kg <- MarQuant(matrix(1), units = "kg")
  t <- MarQuant(matrix(500), units = "t")
  y <- two_by_two()
  stamp <- as.POSIXct("2020-01-01", tz = "UTC")
  cases <- list(
    list(label = "alignQuant() with a unit name twice in like",
         call = quote(alignQuant(by_unit(c(0.9, 0.1), c("F", "M")), by_unit(c(100, 10), c("F", "F")))),
         class = "martideNamesError",
         message = "the unit names of 'like' \\(F, F\\) repeat \"F\", so its units cannot be paired by name"),
    list(label = "alignQuant() with an iteration name twice in like",
         call = quote(alignQuant(one_cell_iters(c(10, 20, 30), c("1", "2", "3")),
                                 one_cell_iters(0, c("1", "1", "2")))),
         class = "martideNamesError",
         message = "the iteration names of 'like' \\(1, 1, 2\\) repeat \"1\""),
    list(label = "alignQuant() with a unit name twice in x",
         call = quote(alignQuant(by_unit(c(0.9, 0.1), c("F", "F")), by_unit(c(100, 10), c("F", "F")))),
         class = "martideNamesError", message = "the unit names of 'x' \\(F, F\\) repeat \"F\""),
    list(label = "kg + thousands",
         call = quote(kg + MarQuant(matrix(1), units = "1000")), class = "martideUnitsError",
         message = "in \"kg\" and \"1000\" cannot be combined with \\+: one is a mass and the other a count"),
    list(label = "a year mistyped in a data frame",
         call = quote(MarQuant(years_frame(c(2001:2005, 200301, 2007:2010)))),
         class = "martideInputError",
         message = paste0("years run from 2001 \\(row 1\\) to 200301 \\(row 6\\).*198,301 years.*",
                          "10 rows would spread over 198,301 cells.*MarQuant\\(df, spread = Inf\\)")),
    list(label = "a year of 2e9 in a data frame, refused before any allocation",
         call = quote(MarQuant(years_frame(c(2001, 2.003e9)))),
         class = "martideInputError", message = "to 2003000000 \\(row 2\\)"),
    list(label = "a year mistyped in a sparse frame",
         call = quote(MarQuant(data.frame(year = c(2001:2004, 20005), iter = 1:5, data = 1:5))),
         class = "martideInputError",
         message = "years run from 2001 \\(row 1\\) to 20005 \\(row 5\\)"),
    list(label = "an age mistyped in a data frame",
         call = quote(MarQuant(data.frame(age = c(1:3, 400), year = 2001, data = 1:4))),
         class = "martideInputError", message = "ages run from 1 \\(row 1\\) to 400 \\(row 4\\)"),
    list(label = "applyOver() over ages with unnamed results",
         call = quote(applyOver(one_cell_iters(1:3, c("a", "b", "c")), "age", quantile,
                                c(0.05, 0.95), names = FALSE)),
         class = "martideNamesError",
         message = "FUN returned 2 values per cell without names, which would become ages 1, 2"),
    list(label = "applyOver() over years with unnamed results",
         call = quote(applyOver(y, "year", range)), class = "martideNamesError",
         message = "would become years 1, 2"),
    list(label = "a matrix labelled year and an unlabelled dimension",
         call = quote(MarQuant(matrix(1:4, 2, dimnames = list(year = 2001:2002, 1:2)))),
         class = "martideNamesError",
         message = "labelled year, \\(unlabelled\\), which do not say where each belongs"),
    list(label = "y[, \"2001\"] <- factor(\"10\")", call = quote(y[, "2001"] <- factor("10")),
         class = "martideInputError", message = "the value is a factor, which would be stored as its codes"),
    list(label = "y[1] <- factor(\"10\")", call = quote(y[1] <- factor("10")),
         class = "martideInputError", message = "the value is a factor"),
    list(label = "y[, 1] <- a Date", call = quote(y[, 1] <- as.Date("2020-01-01")),
         class = "martideInputError", message = "the value is a \"Date\", which would be stored as a count"),
    list(label = "y[[1]] <- a time", call = quote(y[[1]] <- stamp),
         class = "martideInputError", message = "the value is a \"POSIXct\""),
    list(label = "y[[1]] <- \"a\"", call = quote(y[[1]] <- "a"), class = "martideInputError",
         message = "x\\[\\[...\\]\\] <- value: a quant array holds numbers .*not character values"),
    list(label = "y[[5]] <- 9", call = quote(y[[5]] <- 9), class = "martideShapeError",
         message = "the index reaches element 5, but x holds 4 values"),
    list(label = "y[[2, 3, 1, 1, 1]] <- 9", call = quote(y[[2, 3, 1, 1, 1]] <- 9),
         class = "martideInputError",
         message = "year 3 is beyond the 2 years"),
    list(label = "y[[1]] <- 1:2", call = quote(y[[1]] <- 1:2), class = "error",
         message = "more elements supplied than there are to replace"),
    list(label = "y[c(1, NA), 1] <- 0", call = quote(y[c(1, NA), 1] <- 0),
         class = "martideInputError", message = "an index holds NA"),
    list(label = "y[1, 1, NA] <- 0", call = quote(y[1, 1, NA] <- 0),
         class = "martideInputError", message = "an index holds NA"),
    list(label = "kg > t", call = quote(kg > t), class = "martideUnitsError",
         message = "quant arrays in \"kg\" and \"t\" cannot be combined with >"),
    list(label = "kg == t", call = quote(kg == t), class = "martideUnitsError",
         message = "in \"kg\" and \"t\" cannot be combined with =="),
    list(label = "pmax(kg, t)", call = quote(pmax(kg, t)), class = "martideUnitsError",
         message = "in \"kg\" and \"t\" cannot be combined with <"),
    list(label = "kg + millions set as a number", class = "martideUnitsError",
         call = quote(kg + local({ m <- MarQuant(matrix(1)); units(m) <- 1e6; m })),
         message = "one is a mass and the other a count"),
    list(label = "y[, factor(\"2002\")]", call = quote(y[, factor("2002")]),
         class = "martideInputError",
         message = "the year index is a factor, which would select by its codes"),
    list(label = "y[factor(\"2\"), ]", call = quote(y[factor("2"), ]),
         class = "martideInputError", message = "the age index is a factor"),
    list(label = "y[factor(\"2\"), 1] <- 0", call = quote(y[factor("2"), 1] <- 0),
         class = "martideInputError", message = "the age index is a factor"),
    list(label = "y[[1, factor(\"2002\"), 1, 1, 1]] <- 0",
         call = quote(y[[1, factor("2002"), 1, 1, 1]] <- 0),
         class = "martideInputError", message = "the year index is a factor"),
    list(label = "y[[1, 1, factor(\"unique\"), 1, 1]] <- 0",
         call = quote(y[[1, 1, factor("unique"), 1, 1]] <- 0),
         class = "martideInputError", message = "the unit index is a factor"))
  for (case in cases) {
    before <- y
    err <- condition_of(eval(case$call))
    expect_true(inherits(err, case$class), label = case$label)
    expect_match(conditionMessage(err), case$message, label = case$label)
    expect_identical(y, before, label = case$label)
  }
})

test_that("what the refusals leave accepted is placed by name and keeps its meaning", {
  q <- MarQuant(array(1:4, c(1, 2, 1, 1, 1, 2)),
                dimnames = list(age = 1, year = 2001:2002, iter = c("5", "2")))
  by_year <- MarQuant(matrix(1:20, 5, 4, dimnames = list(year = 2011:2015, age = 1:4)))
  by_name <- MarQuant(t(matrix(1:20, 5, 4)), dimnames = list(age = 1:4, year = 2011:2015))
  iter_year <- array(1:6, c(3, 2), dimnames = list(iter = c("a", "b", "c"), year = 2001:2002))
  y <- two_by_two()
  cases <- list(
    list(label = "a year x age matrix is placed by its labels",
         out = by_year, expected = by_name),
    list(label = "an iteration x year array is placed by its labels",
         out = MarQuant(iter_year),
         expected = MarQuant(array(t(iter_year), c(1, 2, 1, 1, 1, 3)),
                             dimnames = list(age = "all", year = 2001:2002,
                                             iter = c("a", "b", "c")))),
    list(label = "a vector labelled by year is one age of years",
         out = MarQuant(array(1:3, 3, dimnames = list(year = 2001:2003))),
         expected = MarQuant(matrix(1:3, 1), dimnames = list(age = "all", year = 2001:2003))),
    list(label = "iterations named 5, 2 come back from a data frame in their order",
         out = MarQuant(as.data.frame(q)), expected = q),
    list(label = "the same iterations from a frame of numbers in that order",
         out = dimnames(MarQuant(data.frame(year = 2001, iter = c(5, 2), data = 1:2)))$iter,
         expected = c("5", "2")),
    list(label = "ages and years of the frame stay whole numbers",
         out = vapply(as.data.frame(q)[c("age", "year", "iter")], class, ""),
         expected = c(age = "integer", year = "integer", iter = "integer")),
    list(label = "a spread allowed by the caller",
         out = dim(MarQuant(years_frame(c(2001, 2100)), spread = Inf)),
         expected = c(1L, 100L, 1L, 1L, 1L)),
    list(label = "a sparse frame of units by iterations, with nothing filled in",
         out = dim(MarQuant(data.frame(unit = letters[1:20], iter = 1:20, data = 1:20))),
         expected = c(1L, 1L, 20L, 1L, 1L, 20L)),
    list(label = "a sparse frame of ages by iterations, without a gap in the ages",
         out = dim(MarQuant(data.frame(age = 1:20, iter = 1:20, data = 1:20))),
         expected = c(20L, 1L, 1L, 1L, 1L, 20L)),
    list(label = "a sparse frame of a total by years and iterations",
         out = dim(MarQuant(data.frame(age = "all", year = 2001:2020, iter = 1:20, data = 1:20))),
         expected = c(1L, 20L, 1L, 1L, 1L, 20L)),
    list(label = "a frame with one missing year is within the spread",
         out = dim(MarQuant(years_frame(c(2001:2004, 2006)))), expected = c(1L, 6L, 1L, 1L, 1L)),
    list(label = "!x is a quant array, as x > 2 is",
         out = !y, expected = MarQuant(!unclass(y)@.Data, units = "NA")),
    list(label = "!x keeps the names of x", out = dimnames(!y), expected = dimnames(y > 2)),
    list(label = "x + unclass(y) takes the plain values of y",
         out = y + unclass(y), expected = y * 2L),
    list(label = "labels of unknown kind that differ give unknown units",
         out = units(MarQuant(matrix(0.3), units = "f") + MarQuant(matrix(0.2), units = "m")),
         expected = "NA"),
    list(label = "unlike units where one is unknown give unknown units",
         out = units(MarQuant(matrix(1), units = "kg") + MarQuant(matrix(1))), expected = "NA"),
    list(label = "pmax() of arrays in the same units",
         out = pmax(MarQuant(matrix(c(1, 5)), units = "t"), MarQuant(matrix(c(2, 3)), units = "t")),
         expected = MarQuant(matrix(c(2, 5)), units = "t")),
    list(label = "a mass and a count compare as numbers",
         out = MarQuant(matrix(5), units = "t") > MarQuant(matrix(2), units = "1000"),
         expected = MarQuant(matrix(TRUE), units = "NA")),
    list(label = "labels of unknown kind that differ compare",
         out = MarQuant(matrix(0.3), units = "f") > MarQuant(matrix(0.2), units = "m"),
         expected = MarQuant(matrix(TRUE), units = "NA")),
    list(label = "y[, \"2002\"] selects by name, as a factor's labels would mean",
         out = y[, "2002"], expected = MarQuant(matrix(3:4), dimnames = list(age = 1:2, year = 2002))),
    list(label = "y[[2, 2, 1, 1, 1]] <- 9 sets one element",
         out = local({ y[[2, 2, 1, 1, 1]] <- 9; y }),
         expected = local({ z <- y; z[2, 2] <- 9; z })))
  for (case in cases) expect_identical(case$out, case$expected, label = case$label)
  expect_s4_class(!y, "MarQuant")
})

test_that("subscripts beyond a dimension name the dimension, the index and what exists", {
  y <- MarQuant(matrix(1:40, 2), dimnames = list(age = 1:2, year = 2001:2020))
  q <- MarQuant(array(1:8, c(2, 2, 2)), dimnames = list(age = 1:2, year = 2001:2002, unit = c("F", "M")))
  quote_it <- "to select the year named 2021, quote it: \"2021\""
  cases <- list(
    list(label = "a year given as a number", call = quote(y[, 2021]),
         message = paste0("year 2021 is beyond the 20 years \\(2001-2020\\) of the quant array, ",
                          "which a number selects by position \\(1 to 20\\)"),
         class = "martideInputError", quote = FALSE),
    list(label = "a year name given as a number, in range as a name",
         call = quote(y[, 2005]),
         message = "year 2005 is beyond the 20 years .*; to select the year named 2005, quote it: \"2005\"",
         class = "martideInputError", quote = TRUE),
    list(label = "an absent year", call = quote(y[, "2041"]),
         message = "no year named \"2041\" in the quant array, whose years are 2001-2020",
         class = "martideNamesError", quote = FALSE),
    list(label = "an age beyond the ages", call = quote(y[3, ]),
         message = "age 3 is beyond the 2 ages \\(1-2\\)", class = "martideInputError", quote = FALSE),
    list(label = "an absent unit", call = quote(q[, , "J"]),
         message = "no unit named \"J\" in the quant array, whose units are F, M",
         class = "martideNamesError", quote = FALSE),
    list(label = "a logical index too long", call = quote(y[c(TRUE, TRUE, TRUE), ]),
         message = "a logical age index of 3 values for the 2 ages", class = "martideInputError",
         quote = FALSE),
    list(label = "assignment to an absent year", call = quote(y[, "2041"] <- 0),
         message = "no year named \"2041\"", class = "martideNamesError", quote = FALSE),
    list(label = "assignment to a year as a number", call = quote(y[, 2021] <- 0),
         message = "year 2021 is beyond the 20 years", class = "martideInputError", quote = FALSE),
    list(label = "the sixth index of a five-dimensional array, by way of positions",
         call = quote(q[, 3, , , , 1]), message = "year 3 is beyond the 2 years",
         class = "martideInputError", quote = FALSE))
  for (case in cases) {
    err <- condition_of(eval(case$call))
    expect_true(inherits(err, case$class), label = case$label)
    msg <- conditionMessage(err)
    expect_match(msg, paste0("^subscript out of bounds: ", case$message), label = case$label)
    expect_identical(grepl("quote it", msg), case$quote, label = case$label)
    expect_false(grepl("character\\(0\\)", msg), label = case$label)
  }
  expect_match(conditionMessage(condition_of(y[, 2021])), "beyond", fixed = TRUE)
  expect_false(grepl("quote", conditionMessage(condition_of(y[, 2021]))))
  expect_match(conditionMessage(condition_of(MarQuant(matrix(1:4, 2), dimnames = list(age = 1:2, year = 2020:2021))[, 2021])),
               quote_it, fixed = TRUE)
})

test_that("messages about operands and frames name every part", {
  y <- two_by_two()
  cases <- list(
    list(label = "pmax() of arrays of different shapes", call = quote(pmax(y, y[, 1])),
         message = paste0("different shapes cannot be combined \\(2 x 2 x 1 x 1 x 1 and a ",
                          "\"MarQuant\" of 4 values without dimensions, as rep\\(\\) or c\\(\\) ",
                          "leave one\\).*pmax\\(\\) and pmin\\(\\) recycle")),
    list(label = "a data frame without dimension columns",
         call = quote(MarQuant(data.frame(data = 1:2))),
         message = paste0("the data frame has 2 rows but none of the columns age, year, unit, ",
                          "season, area, iter that say where each value sits")))
  for (case in cases) {
    msg <- conditionMessage(condition_of(eval(case$call)))
    expect_match(msg, case$message, label = case$label)
    expect_false(grepl("and \\)|of  \\(|: \\)", msg), label = case$label)
  }
})
