# restoreMeta() puts what a native Return() resets (units, dimension names,
# a sixth dimension of one iteration, a composite's range names, name and
# description) back on a result of the input's shape, and leaves results of
# other shapes alone.

# A quant array as the native writer gives it: numbered names, no units.
as_native <- function(values, dim, ages, years) {
  new("MarQuant", returned_array(values, dim, ages, years))
}

sexes <- MarQuant(array(1:12 / 2, c(3, 2, 2)), units = "kg",
                  dimnames = list(age = 0:2, year = 2001:2002, unit = c("F", "M")))
six <- new("MarQuant", array(1:6 / 2, c(2, 3, 1, 1, 1, 1),
                             dimnames = list(age = 0:1, year = 2001:2003)),
           units = "t")

test_that("restoreMeta() puts the input's names, units and layout on a result of its shape", {
  total <- new("MarQuant", array(c(5, 6), c(1, 2, 1, 1, 1),
                                 dimnames = list(age = "all", year = 2001:2002)),
               units = "t")
  named_iters <- MarQuant(array(1:8 / 2, c(2, 2, 1, 1, 1, 2)), units = "1000",
                          dimnames = list(age = 1:2, year = 2001:2002,
                                          iter = c("3", "4")))
  bands <- MarQuant(matrix(1:4, 2), dimnames = list(age = c("10", "11+"),
                                                    year = 2001:2002))
  widened <- function(x, values, n) {
    d <- dim(x)
    new("MarQuant", array(values, c(d[1:5], n),
                          c(dimnames(x)[1:5], list(iter = as.character(seq_len(n))))),
        units = x@units)
  }
  cases <- list(
    list(label = "units, unit names and a first age 0", input = sexes,
         result = as_native(1:12 / 2, c(3, 2, 2, 1, 1), 0:2, 2001:2002),
         expected = sexes),
    list(label = "six dimensions of one iteration", input = six,
         result = as_native(1:6 / 2, c(2, 3, 1, 1, 1), 0:1, 2001:2003), expected = six),
    list(label = "a total of one age all", input = total,
         result = as_native(c(5, 6), c(1, 2, 1, 1, 1), 1, 2001:2002), expected = total),
    list(label = "one iteration widened to three", input = sexes,
         result = as_native(rep(1:12 / 2, 3), c(3, 2, 2, 1, 1, 3), 0:2, 2001:2002),
         expected = widened(sexes, rep(1:12 / 2, 3), 3)),
    list(label = "six dimensions of one iteration widened to two", input = six,
         result = as_native(rep(1:6 / 2, 2), c(2, 3, 1, 1, 1, 2), 0:1, 2001:2003),
         expected = widened(six, rep(1:6 / 2, 2), 2)),
    list(label = "iterations named as iter() leaves them", input = named_iters,
         result = as_native(1:8 / 2, c(2, 2, 1, 1, 1, 2), 1:2, 2001:2002),
         expected = named_iters),
    list(label = "a plus group, read from its leading number", input = bands,
         result = as_native(1:4, c(2, 2, 1, 1, 1), 10:11, 2001:2002),
         expected = new("MarQuant", array(as.double(1:4), c(2, 2, 1, 1, 1),
                                          dimnames(bands)))))
  for (case in cases)
    expect_identical(restoreMeta(case$result, case$input), case$expected,
                     label = case$label)
})

test_that("restoreMeta() leaves a result of another shape as it is", {
  cases <- list(
    list(label = "other ages", result = as_native(1:16, c(4, 2, 2, 1, 1), 0:3, 2001:2002)),
    list(label = "years shifted", result = as_native(1:12, c(3, 2, 2, 1, 1), 0:2, 2002:2003)),
    list(label = "ages shifted", result = as_native(1:12, c(3, 2, 2, 1, 1), 1:3, 2001:2002)),
    list(label = "other units", result = as_native(1:6, c(3, 2, 1, 1, 1), 0:2, 2001:2002)),
    list(label = "seasons for units", result = as_native(1:12, c(3, 2, 1, 2, 1), 0:2, 2001:2002)))
  for (case in cases)
    expect_identical(restoreMeta(case$result, sexes), case$result, label = case$label)
  # Iterations: a result of three for an input of two, and of one for two.
  two <- MarQuant(array(1:24, c(3, 2, 2, 1, 1, 2)), dimnames = dimnames(sexes),
                  units = "kg")
  for (n in c(3, 1)) {
    result <- as_native(seq_len(12 * n), c(3, 2, 2, 1, 1, n), 0:2, 2001:2002)
    expect_identical(restoreMeta(result, two), result, label = paste(n, "iterations"))
  }
})

test_that("restoreMeta() restores a composite's slots, range, name and description", {
  like <- composite("MarStock", range = c(min = 0, max = 3, plusgroup = 3, minyear = 1991,
                                          maxyear = 1994, fbar.min = 1, fbar.max = 2),
                    name = "cod", desc = "North Sea")
  native <- entry("MarTide", "TestMarStock", like)
  back <- restoreMeta(native, like)
  for (s in setdiff(native_slots$MarStock, "m"))
    expect_identical(slot(back, s), slot(like, s), label = s)
  expect_identical(back@m@.Data, {
    a <- first_year_doubled(like@m)
    dimnames(a) <- dimnames(like@m)
    a
  })
  expect_identical(back@m@units, like@m@units)
  expect_identical(back@range, like@range)
  expect_identical(back@name, "cod")
  expect_identical(back@desc, "North Sea")

  # The range: restored when it holds the input's first values, or only NA
  # while every slot has the input's shape; kept otherwise, named by
  # position (other ages: nothing of the input's is added).
  all_na <- with_slot(native, "range", rep(NA_real_, 5))
  other_slot <- with_slot(all_na, "catch", as_native(1, c(1, 1, 1, 1, 1), 1, 1))
  own <- with_slot(native, "range", c(1, 3, 3, 1991, 1994))
  own_name <- with_slot(native, "name", "haddock")
  five <- c("min", "max", "plusgroup", "minyear", "maxyear")
  expect_identical(restoreMeta(all_na, like)@range, like@range)
  expect_identical(restoreMeta(other_slot, like)@range,
                   stats::setNames(rep(NA_real_, 5), five))
  expect_identical(restoreMeta(own, like)@range,
                   stats::setNames(c(1, 3, 3, 1991, 1994), five))
  expect_identical(restoreMeta(own_name, like)@name, "haddock")
})

test_that("restoreMeta() restores a fleet's catches and the elements of a list", {
  catches <- list(north = MarCatch(sexes, name = "trawl"), south = MarCatch(six))
  fleet <- MarFleet(sexes, catches = catches, name = "fleet", desc = "two catches")
  native <- entry("MarTide", "TestMarFleet", fleet)
  expect_null(names(native@catches))
  expect_identical(restoreMeta(native, fleet), fleet)
  # A fleet with another number of catches keeps its own.
  fewer <- with_slot(native, "catches", native@catches[1])
  expect_identical(restoreMeta(fewer, fleet)@catches, native@catches[1])
  # A catch the result lacks stays missing in its place; the others are restored.
  gap <- native
  gap@catches <- list(NULL, native@catches[[2]])
  expect_identical(restoreMeta(gap, fleet)@catches,
                   list(north = NULL, south = catches$south))

  arrays <- list(a = sexes, b = six, c = sexes)
  out <- list(as_native(1:12 / 2, c(3, 2, 2, 1, 1), 0:2, 2001:2002),
              as_native(1:6 / 2, c(2, 3, 1, 1, 1), 0:1, 2001:2003), NULL)
  expect_identical(restoreMeta(out, arrays), list(a = sexes, b = six, c = NULL))
  expect_identical(restoreMeta(out[1:2], arrays), out[1:2])
  indices <- MarIndices(MarIndex(sexes, index = sexes, name = "survey"))
  native <- MarIndices(with_slot(with_slot(indices[[1]], "name", character(0)),
                                 "index", as_native(1:12 / 2, c(3, 2, 2, 1, 1), 0:2,
                                                    2001:2002)))
  expect_identical(restoreMeta(native, indices), indices)
})

test_that("restoreMeta() refuses results and inputs that do not belong together", {
  expect_error(restoreMeta(new("MarStock"), sexes),
               "'result' is a \"MarStock\" where 'input' is a \"MarQuant\"", fixed = TRUE)
  expect_error(restoreMeta(sexes, new("MarBiol")),
               "'result' is a \"MarQuant\" where 'input' is a \"MarBiol\"", fixed = TRUE)
  expect_error(restoreMeta(sexes, 1:3), "'input' is a \"integer\"", fixed = TRUE)
  expect_null(restoreMeta(NULL, sexes))
})

test_that("the round trips give back slots of six dimensions and one iteration with six", {
  # Every quant slot six-dimensional with one iteration, with units and
  # unit names of its own.
  six_slot <- function(k) {
    new("MarQuant", array(k + seq_len(8) / 4, c(2, 2, 2, 1, 1, 1),
                          dimnames = list(age = 0:1, year = 2001:2002, unit = c("F", "M"))),
        units = paste0("u", k))
  }
  object_of <- function(class) {
    slots <- MarTide:::.quantSlots[[class]]
    args <- stats::setNames(lapply(seq_along(slots), six_slot), slots)
    do.call(new, c(list(class, name = "x", desc = "y"), args))
  }
  doubled <- c(MarStock = "m", MarBiol = "m", MarCatch = "catch.n")
  wrappers <- list(MarStock = TestMarStock, MarBiol = TestMarBiol, MarCatch = TestMarCatch,
                   MarFleet = TestMarFleet)
  check_slots <- function(out, like, class, label) {
    for (s in MarTide:::.quantSlots[[class]]) {
      got <- slot(out, s)
      want <- slot(like, s)
      expect_identical(dim(got), dim(want), label = paste(label, s))
      expect_identical(dimnames(got), dimnames(want), label = paste(label, s))
      expect_identical(got@units, want@units, label = paste(label, s))
      values <- if (isTRUE(s == doubled[class])) first_year_doubled(want) else want@.Data
      expect_identical(as.vector(got@.Data), as.vector(values), label = paste(label, s))
    }
    expect_identical(out@name, like@name, label = label)
    expect_identical(out@range, like@range, label = label)
  }
  for (class in names(wrappers)) {
    like <- object_of(class)
    if (class == "MarFleet") like@catches <- list(one = object_of("MarCatch"))
    out <- wrappers[[class]](like)
    check_slots(out, like, class, class)
    if (class == "MarFleet") {
      doubled["MarCatch"] <- NA
      check_slots(out@catches[[1]], like@catches[[1]], "MarCatch", "fleet's catch")
      expect_identical(names(out@catches), "one")
    }
  }
  arrays <- list(a = six_slot(1), b = six_slot(2))
  expect_identical(TestMarQuant2(arrays), arrays)
  q <- TestMarQuant(six_slot(3))
  expect_identical(dim(q), dim(six_slot(3)))
  expect_identical(as.vector(q@.Data), as.vector(first_year_doubled(six_slot(3))))
})

test_that("restoreMeta() names a range of the result's own and keeps the input's plus group and fbar ages", {
  n <- MarQuant(matrix(c(100, 50, 20), 3, 4),
                dimnames = list(age = 1:3, year = 2001:2004))
  h <- MarQuant(matrix(c(0.1, 0.5, 0.9), 3, 4), dimnames = dimnames(n))
  stk <- MarStock(n, stock.n = n, harvest = h)
  stk@range[c("plusgroup", "fbar.min", "fbar.max")] <- c(3, 2, 3)
  native <- .Call(MarTide:::C_TestMarStock, stk)
  expect_null(names(native@range))
  full <- c("min", "max", "plusgroup", "minyear", "maxyear", "fbar.min", "fbar.max")
  # What native code wrote (a forecast that runs two years further), and
  # the range that comes back.
  cases <- list(
    list(label = "years extended",
         got = c(1, 3, 3, 2001, 2006), want = c(1, 3, 3, 2001, 2006, 2, 3)),
    list(label = "plus group not written",
         got = c(1, 3, NA, 2001, 2006), want = c(1, 3, 3, 2001, 2006, 2, 3)),
    list(label = "a plus group of its own",
         got = c(1, 3, 2, 2001, 2006), want = c(1, 3, 2, 2001, 2006, 2, 3)),
    list(label = "fbar ages of its own",
         got = c(1, 3, 3, 2001, 2006, 1, 1), want = c(1, 3, 3, 2001, 2006, 1, 1)),
    list(label = "other ages",
         got = c(0, 3, NA, 2001, 2006), want = c(0, 3, NA, 2001, 2006)))
  for (case in cases) {
    back <- restoreMeta(with_slot(native, "range", case$got), stk)@range
    want <- stats::setNames(case$want, full[seq_along(case$want)])
    expect_identical(back, want, label = case$label)
  }
  # Mean F of the restored forecast is over the input's ages 2 to 3.
  back <- restoreMeta(with_slot(native, "range", c(1, 3, 3, 2001, 2006)), stk)
  expect_equal(as.vector(fbar(back)@.Data), rep(0.7, 4))

  # A population has no fbar ages: only its plus group comes back.
  biol <- MarBiol(n, n = n)
  biol@range[["plusgroup"]] <- 3
  nb <- .Call(MarTide:::C_TestMarBiol, biol)
  back <- restoreMeta(with_slot(nb, "range", c(1, 3, NA, 2001, 2006)), biol)@range
  expect_identical(back, stats::setNames(c(1, 3, 3, 2001, 2006), full[1:5]))
})

test_that("R reads the first age and year of a name as the native readers index it", {
  # First ages whose reading differs between a character-class test in R
  # and the readers' byte test: a letter outside ASCII, blanks, a sign, a
  # decimal, a label, a plus group.
  firsts <- c("\u00e95", "5", " 7", "+3", "-2", "2.5", "5+", "a5", "all", "\u00e9")
  for (first in firsts) {
    q <- MarQuant(matrix(1:2, 1), units = "kg",
                  dimnames = list(age = first, year = c("2001", "2002")))
    read <- MarTide:::.nameNumbers(first)
    for (dll in test_dlls()) {
      # The age the readers indexed, as they wrote it back.
      indexed <- as.numeric(dimnames(entry(dll, "TestMarQuant", q))$age)
      expect_identical(MarTide:::.nameOffset(first), indexed, label = paste(dll, first))
      expect_identical(if (is.na(read)) 1 else read, indexed, label = paste(dll, first))
      # The protection stack is balanced across the reading of names.
      depth <- entry_depth(dll, "nameNumbers", c(first, "x", NA))
      expect_identical(depth$value, c(read, NA, NA), label = paste(dll, first))
      expect_identical(depth$after, depth$before, label = paste(dll, first))
    }
    # So the round trip gives the input's names back, as it promises.
    back <- TestMarQuant(q)
    expect_identical(dimnames(back)$age, first, label = first)
    expect_identical(units(back), "kg", label = first)
  }
})
