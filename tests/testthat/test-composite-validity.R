# Composites whose slots do not hold the ages and years of their range are
# refused, by validity and by the setters, naming the slot.

# Ages 1-4 over years 1981-2020.
long_shape <- function(ages = 1:4, years = 1981:2020, iters = 1) {
  d <- c(length(ages), length(years), 1, 1, 1, if (iters > 1) iters)
  MarQuant(array(seq_len(prod(d)) / 7, d), dimnames = list(age = ages, year = years))
}

test_that("validity refuses a slot that lacks years or ages of the range, and says which", {
  stk <- MarStock(long_shape(), name = "cod")
  total <- function(years) MarQuant(matrix(1, 1, length(years)),
                                    dimnames = list(age = "all", year = years))
  cases <- list(
    list(label = "ten of forty years", slot = "catch.n", value = long_shape(years = 2011:2020),
         message = "slot \"catch.n\" holds years 2011-2020 but the range runs from year 1981 to 2020"),
    list(label = "a missing first age", slot = "m", value = long_shape(ages = 2:4),
         message = "slot \"m\" holds ages 2-4 but the range runs from age 1 to 4"),
    list(label = "one age for all", slot = "mat", value = long_shape(ages = "all"),
         message = "slot \"mat\" holds ages all but the range runs from age 1 to 4"),
    list(label = "a total short of a year", slot = "catch", value = total(1981:2019),
         message = "slot \"catch\" holds years 1981-2019 but the range runs from year 1981 to 2020"))
  for (case in cases) {
    bad <- stk
    slot(bad, case$slot, check = FALSE) <- case$value
    expect_error(validObject(bad), case$message, label = paste("validObject:", case$label))
    expect_error(validObject(bad), "give it every (year|age) of the range \\(NA where a value is unknown\\)",
                 label = case$label)
    expect_error(do.call(paste0(case$slot, "<-"), list(stk, value = case$value)),
                 paste0(case$slot, "\\(object\\) <- value: ", case$message),
                 label = paste("setter:", case$label))
    args <- list(long_shape(), case$value)
    names(args) <- c("", case$slot)
    expect_error(do.call(MarStock, args), case$message, label = paste("constructor:", case$label))
    expect_error(TestMarStock(bad), paste0("'object' is not a valid \"MarStock\": .*",
                                           case$message), label = paste("wrapper:", case$label))
  }
})

test_that("slots that cover the range, and totals of one age, are accepted", {
  stk <- MarStock(long_shape())
  cases <- list(
    list(label = "more ages than the range", slot = "m", value = long_shape(ages = 0:5)),
    list(label = "a total of one age", slot = "landings",
         value = MarQuant(matrix(1, 1, 40), dimnames = list(age = "all", year = 1981:2020))),
    list(label = "a total at every age", slot = "catch", value = long_shape()),
    list(label = "iterations", slot = "harvest", value = long_shape(iters = 3)))
  for (case in cases) {
    out <- do.call(paste0(case$slot, "<-"), list(stk, value = case$value))
    expect_identical(slot(out, case$slot), case$value, label = case$label)
    expect_true(validObject(out), label = case$label)
  }
  # Without a range there is nothing to cover.
  bare <- new("MarStock")
  stock.n(bare) <- long_shape(years = 2001:2002)
  expect_identical(dim(stock.n(bare)), c(4L, 2L, 1L, 1L, 1L))
})

test_that("a stock refuses a slot of more years than its range, as it refuses fewer", {
  stk <- MarStock(long_shape(years = 2001:2005))
  cases <- list(
    list(label = "a year after", slot = "mat", value = long_shape(years = 2001:2006),
         message = "slot \"mat\" holds years 2001-2006 but the range runs from year 2001 to 2005: give it the years of the range only"),
    list(label = "a year before", slot = "stock.wt", value = long_shape(years = 2000:2005),
         message = "slot \"stock.wt\" holds years 2000-2005"),
    list(label = "a total a year longer", slot = "catch",
         value = MarQuant(matrix(1, 1, 6), dimnames = list(age = "all", year = 2001:2006)),
         message = "slot \"catch\" holds years 2001-2006"))
  for (case in cases) {
    expect_error(do.call(paste0(case$slot, "<-"), list(stk, value = case$value)),
                 case$message, label = paste("setter:", case$label))
    bad <- stk
    slot(bad, case$slot, check = FALSE) <- case$value
    expect_error(validObject(bad), case$message, label = paste("validObject:", case$label))
    args <- list(long_shape(years = 2001:2005), case$value)
    names(args) <- c("", case$slot)
    expect_error(do.call(MarStock, args), case$message, label = paste("constructor:", case$label))
  }
  # An index keeps effort over more years than its index.
  idx <- MarIndex(long_shape(years = 2001:2005))
  effort(idx) <- long_shape(ages = "all", years = 2000:2006)
  expect_true(validObject(idx))
})

test_that("every composite class checks its slots against its range", {
  shape <- long_shape(years = 2001:2005)
  short <- long_shape(years = 2001:2004)
  cases <- list(
    list(class = "MarBiol", slot = "n"), list(class = "MarCatch", slot = "landings.n"),
    list(class = "MarFleet", slot = "effort"), list(class = "MarIndex", slot = "index"),
    list(class = "MarIndexCom", slot = "index.q"),
    list(class = "MarIndexSurvey", slot = "catch.n"),
    list(class = "MarIndexAcoustic", slot = "index.var"))
  for (case in cases) {
    object <- get(case$class)(shape)
    expect_error(do.call(paste0(case$slot, "<-"), list(object, value = short)),
                 paste0("slot \"", case$slot, "\" holds years 2001-2004 but the range runs ",
                        "from year 2001 to 2005"), label = case$class)
  }
  # A fit has no range: its series may have years of their own.
  fit <- MarSR(shape[1, ])
  rec(fit) <- short[1, ]
  expect_identical(dimnames(rec(fit))$year, as.character(2001:2004))
})

test_that("every slot holds one iteration or as many as the others, and validity and setters say which", {
  shape <- long_shape(years = 2001:2005)
  five <- long_shape(years = 2001:2005, iters = 5)
  four <- long_shape(years = 2001:2005, iters = 4)
  # One row per class: the slot given five iterations, and the slot then
  # given four.
  cases <- list(
    list(class = "MarStock", many = "harvest", other = "stock.n"),
    list(class = "MarBiol", many = "n", other = "m"),
    list(class = "MarCatch", many = "landings.n", other = "catch.wt"),
    list(class = "MarFleet", many = "effort", other = "fcost",
         value = function(q) q[1, ]),
    list(class = "MarIndex", many = "index", other = "index.q"),
    list(class = "MarIndexSurvey", many = "catch.n", other = "index"),
    list(class = "MarIndexAcoustic", many = "index", other = "index.var"),
    list(class = "MarSR", many = "rec", other = "ssb", value = function(q) q[1, ]))
  for (case in cases) {
    value <- if (is.null(case$value)) identity else case$value
    object <- do.call(get(case$class), stats::setNames(list(value(shape), value(five)),
                                                         c("", case$many)))
    expect_true(validObject(object), label = case$class)
    # The other slot may hold one iteration, or five, but not four.
    one <- do.call(paste0(case$other, "<-"), list(object, value = value(shape)))
    expect_true(validObject(one), label = case$class)
    all <- do.call(paste0(case$other, "<-"), list(object, value = value(five)))
    expect_identical(nIter(all), 5L, label = case$class)
    expect_error(do.call(paste0(case$other, "<-"), list(object, value = value(four))),
                 paste0(case$other, "\\(object\\) <- value: value holds 4 iterations ",
                        "where the other slots hold 5 in ", case$many,
                        ": give it one iteration, which serves every iteration, or 5"),
                 label = paste("setter:", case$class))
    bad <- object
    slot(bad, case$other, check = FALSE) <- value(four)
    message <- paste0("the slots hold different numbers of iterations \\(5 in ",
                      case$many, "; 4 in ", case$other, "\\)")
    expect_error(validObject(bad), message, label = paste("validObject:", case$class))
    expect_error(do.call(get(case$class),
                         stats::setNames(list(value(shape), value(five), value(four)),
                                         c("", case$many, case$other))),
                 message, label = paste("constructor:", case$class))
  }
  # The native round trip refuses it before reading.
  stk <- MarStock(shape, harvest = five)
  slot(stk, "stock.n", check = FALSE) <- four
  expect_error(TestMarStock(stk), "'object' is not a valid \"MarStock\": the slots hold different")
  # A fit's parameters count their rows; a fleet its catches.
  fit <- MarSR(shape[1, ], rec = five[1, ])
  expect_error(MarSR(shape[1, ], rec = five[1, ], params = matrix(1, 4, 3)),
               "\\(5 in rec; 4 in params\\)")
  expect_true(validObject(MarSR(shape[1, ], rec = five[1, ], params = matrix(1, 5, 3))))
  expect_error(MarFleet(shape[1, ], effort = five[1, ], catches = list(a = MarCatch(four, catch.n = four))),
               "\\(5 in effort; 4 in catches\\[\\[\"a\"\\]\\]\\)")
})

test_that("setters of a subclass defined elsewhere run its own rules too", {
  where <- new.env()
  setClass("TaggedStock", contains = "MarStock", slots = c(tag = "character"),
           validity = function(object) {
             if (any(object@stock.n@.Data < 0, na.rm = TRUE)) "negative numbers"
             else TRUE
           }, where = where)
  on.exit(removeClass("TaggedStock", where = where))
  stk <- new("TaggedStock", MarStock(long_shape()), tag = "survey")
  stock.n(stk) <- long_shape() * 2
  expect_s4_class(stk, "TaggedStock")
  expect_identical(stock.n(stk), long_shape() * 2)
  expect_error(stock.n(stk) <- long_shape() - 10, "negative numbers")
  expect_error(m(stk) <- long_shape(years = 1990:2000), "slot \"m\" holds years 1990-2000")
  expect_identical(names(units(stk)), class_slots$MarStock)
})

test_that("an index list takes indices of classes that extend the index classes", {
  where <- new.env()
  setClass("DepthSurvey", contains = "MarIndexSurvey", slots = c(depth = "numeric"),
           where = where)
  on.exit(removeClass("DepthSurvey", where = where))
  shape <- long_shape(years = 2001:2005)
  deep <- new("DepthSurvey", MarIndexSurvey(shape, name = "deep"), depth = 200)
  indices <- MarIndices(deep = deep, plain = MarIndex(shape, name = "plain"))
  expect_s4_class(indices, "MarIndices")
  expect_true(validObject(indices))
  expect_identical(names(units(indices)), c("deep", "plain"))
  expect_identical(names(units(indices)$deep), class_slots$MarIndexSurvey)
  expect_identical(units(MarIndices()), list())
  expect_error(MarIndices(deep, MarStock(shape)), "every element is an index object")
  expect_error(MarIndices(deep, shape), "every element is an index object")
})

test_that("a named range is refused where its names stand away from the order the native side reads", {
  stk <- MarStock(long_shape())
  r <- stk@range
  cases <- list(
    list(label = "years first", range = r[c(4, 5, 1, 2, 3, 6, 7)],
         message = "holds \"minyear\" at position 1 where the class reads \"min\""),
    list(label = "fbar bounds swapped", range = r[c(1:5, 7, 6)],
         message = "holds \"fbar.max\" at position 6 where the class reads \"fbar.min\""),
    list(label = "a name the class lacks", range = stats::setNames(r, c(names(r)[1:6], "last")),
         message = "holds \"last\" at position 7 where the class reads \"fbar.max\""),
    list(label = "an element of the class beyond its own", range = c(r, min = 1),
         message = "holds \"min\" at position 8 where the class has no element"))
  for (case in cases) {
    bad <- stk
    attr(bad, "range") <- case$range
    expect_error(validObject(bad), case$message, fixed = TRUE, label = case$label)
    expect_error(validObject(bad), "give the range its elements in the order min, max, plusgroup",
                 fixed = TRUE, label = case$label)
    expect_error(TestMarStock(bad), "not a valid \"MarStock\"", fixed = TRUE, label = case$label)
  }
  # Unnamed elements are read by position, on both sides, and elements of
  # other names beyond the class's by neither.
  expect_true(validObject(with_slot(stk, "range", c(r, note = 1))))
  partly <- stk
  attr(partly, "range") <- stats::setNames(r, c("min", "", "plusgroup", "", "maxyear", "", ""))
  expect_true(validObject(partly))
})
