# The R wrappers of the entry points: they check their arguments, match
# units, seasons and areas by name, and give results under the names and
# units of their first argument.

# A quant array of ages 1-2, year 2000 and the named units, seasons and
# areas, filled with `values` in R's order.
layout <- function(values, unit = "unique", season = "all", area = "unique",
                   units = "NA") {
  d <- c(2L, 1L, length(unit), length(season), length(area))
  MarQuant(array(values, d), units = units,
           dimnames = list(age = 1:2, year = 2000, unit = unit, season = season,
                           area = area))
}

# first * second / third computed in R, pairing the elements by name.
by_name <- function(first, second, third) {
  pick <- function(x) {
    dn <- dimnames(first)
    x@.Data[dn$age, dn$year, dn$unit, dn$season, dn$area, drop = FALSE]
  }
  first@.Data * pick(second) / pick(third)
}

test_that("catchesWtByMetier() matches units, seasons and areas by name", {
  first <- layout(1:8, unit = c("F", "M"), season = c("Q1", "Q2"), units = "1000")
  cases <- list(
    list(label = "units in another order",
         second = layout(10 * (1:8), unit = c("M", "F"), season = c("Q1", "Q2")),
         third = layout(1, unit = c("F", "M"), season = c("Q1", "Q2"))),
    list(label = "seasons in another order",
         second = layout(10 * (1:8), unit = c("F", "M"), season = c("Q2", "Q1")),
         third = layout(1:8, unit = c("M", "F"), season = c("Q2", "Q1"))),
    list(label = "more units than the first, in another order",
         second = layout(10 * (1:12), unit = c("J", "M", "F"), season = c("Q1", "Q2")),
         third = layout(2, unit = c("F", "M"), season = c("Q1", "Q2"))))
  for (case in cases) {
    out <- catchesWtByMetier(first, case$second, case$third)
    expect_identical(out@.Data, by_name(first, case$second, case$third),
                     label = case$label)
    expect_identical(dimnames(out), dimnames(first), label = case$label)
    expect_identical(units(out), "1000", label = case$label)
  }
  # Areas too.
  first <- layout(1:4, area = c("north", "south"))
  second <- layout(c(10, 20, 30, 40), area = c("south", "north"))
  out <- catchesWtByMetier(first, second, layout(1, area = c("north", "south")))
  expect_identical(as.vector(out@.Data), c(30, 80, 30, 80))
})

test_that("catchesWtByMetier() refuses units, seasons and areas it cannot match", {
  first <- layout(1:4, unit = c("F", "M"))
  cases <- list(
    list(label = "a unit missing", arg = "second",
         second = layout(1:4, unit = c("F", "J")), third = first,
         message = "the unit names of 'second' \\(F, J\\) do not match those of 'first' \\(F, M\\)"),
    list(label = "one unit for two", arg = "third", second = first,
         third = layout(1:2),
         message = "the unit names of 'third' \\(unique\\) do not match"),
    list(label = "a repeated unit name", arg = "second", second = first,
         third = first,
         message = "the unit names of 'second' \\(F, F\\) repeat \"F\"",
         fix = "give each unit a name of its own"),
    list(label = "other season names", arg = "third", second = first,
         third = layout(1:8, unit = c("F", "M"), season = c("1", "2")),
         message = "the season names of 'third' \\(1, 2\\) do not match those of 'first' \\(all\\)"))
  cases[[3]]$second <- unchecked_names(first, 3, c("F", "F"))
  for (case in cases) {
    expect_error(catchesWtByMetier(first, case$second, case$third), case$message,
                 label = case$label)
    expect_error(catchesWtByMetier(first, case$second, case$third),
                 if (is.null(case$fix)) "under the same names" else case$fix,
                 label = case$label)
  }
})

test_that("a round trip through TestMarQuant() gives back the object, first year doubled", {
  doubled <- function(x) {
    a <- x@.Data
    storage.mode(a) <- "double"
    first <- rep(list(1), length(dim(a)) - 1L)
    a <- do.call(`[<-`, c(list(a, TRUE), first, list(value = 2 * do.call(
      `[`, c(list(a, TRUE), first)))))
    new("MarQuant", a, units = x@units)
  }
  cases <- list(
    list(label = "units by sex, in kg",
         x = layout(1:4, unit = c("F", "M"), units = "kg")),
    list(label = "named seasons and areas",
         x = layout(1:16, season = paste0("Q", 1:4), area = c("north", "south"))),
    list(label = "a single age named all",
         x = MarQuant(c(`2001` = 4, `2002` = 5), units = "t")),
    list(label = "integer values",
         x = MarQuant(matrix(1:6, 2), dimnames = list(age = 0:1, year = 2001:2003))),
    list(label = "logical values", x = layout(c(TRUE, NA))),
    list(label = "six dimensions with one iteration",
         x = new("MarQuant", array(1:4, c(2, 2, 1, 1, 1, 1)), units = "kg")),
    list(label = "three iterations",
         x = MarQuant(array(1:12, c(2, 2, 1, 1, 1, 3)), units = "1000")))
  for (case in cases) {
    expect_identical(TestMarQuant(case$x), doubled(case$x), label = case$label)
  }
})

test_that("the wrappers refuse objects the native side would misread", {
  gapped <- unchecked_names(quant(1:6, c(2, 3, 1, 1, 1)), 2, c(2001, 2005, 2010))
  good <- quant(1:6, c(2, 3, 1, 1, 1), years = 2001:2003)
  message <- "is not a valid \"MarQuant\": year names must be consecutive"
  expect_error(TestMarQuant(gapped), paste0("'object' ", message))
  expect_error(catchesWtByMetier(gapped, good, good), paste0("'first' ", message))
  expect_error(catchesWtByMetier(good, good, gapped), paste0("'third' ", message))
})

test_that("objects of a subclass of MarQuant are passed to the native side as their MarQuant part", {
  where <- new.env()
  setClass("TaggedQuant", contains = "MarQuant", slots = c(tag = "character"),
           where = where)
  on.exit(removeClass("TaggedQuant", where = where))
  plain <- MarQuant(matrix(1:6, 2), dimnames = list(age = 1:2, year = 2001:2003),
                    units = "kg")
  tagged <- new("TaggedQuant", plain, tag = "survey")
  expect_identical(TestMarQuant(tagged), TestMarQuant(plain))
  expect_identical(catchesWtByMetier(tagged, tagged, plain),
                   catchesWtByMetier(plain, plain, plain))
  # Direct calls read the subclass as its class too.
  for (dll in test_dlls()) {
    expect_identical(entry(dll, "TestMarQuant", tagged), entry(dll, "TestMarQuant", plain),
                     label = dll)
  }
  stk <- MarStock(plain)
  stock.n(stk) <- tagged
  expect_identical(class(stock.n(stk)), class(plain))
})

test_that("a composite's result gets its argument's names, units, range names and name back", {
  sexes <- MarQuant(array(1:12, c(1, 3, 2)), units = "t",
                    dimnames = list(age = "all", year = 2001:2003, unit = c("F", "M")))
  like <- MarCatch(sexes, name = "trawl", desc = "bottom trawl")
  units(like) <- c(landings.n = "1000")
  # What a native writer gives: counted names, no units, an unnamed range
  # and the prototype's name and description.
  native <- function(x) {
    for (s in MarTide:::.quantSlots[[class(x)[1]]]) {
      q <- unchecked_names(unchecked_names(slot(x, s), 1, "1"), 3, c("1", "2"))
      q@units <- "NA"
      slot(x, s) <- q
    }
    x@range <- unname(x@range)
    x@name <- character(0)
    x@desc <- character(0)
    x
  }
  expect_identical(restoreMeta(native(like), like), like)
  fleet <- MarFleet(sexes, catches = list(like, like), name = "trawlers")
  result <- native(fleet)
  result@catches <- lapply(result@catches, native)
  expect_identical(restoreMeta(result, fleet), fleet)
})

test_that("composites are checked as the quant arrays are", {
  check <- MarTide:::.checkObject
  stk <- MarStock(MarQuant(matrix(1, 2, 2)))
  expect_identical(check(stk, "MarStock", "object"), stk)
  expect_error(check(MarBiol(), "MarStock", "object"),
               "'object' must be a \"MarStock\" object, not \"MarBiol\"")
  bad <- stk
  bad@stock.n <- unchecked_names(bad@stock.n, 2, c(2001, 2003))
  expect_error(check(bad, "MarStock", "object"),
               "'object' is not a valid \"MarStock\": .*year names must be consecutive")
  where <- new.env()
  setClass("NamedStock", contains = "MarStock", slots = c(owner = "character"),
           where = where)
  on.exit(removeClass("NamedStock", where = where))
  expect_identical(check(new("NamedStock", stk, owner = "lab"), "MarStock", "object"), stk)
})

test_that("the list and fleet round trips give back their arrays' names and units, and take subclasses", {
  where <- new.env()
  setClass("TaggedQuant", contains = "MarQuant", slots = c(tag = "character"),
           where = where)
  on.exit(removeClass("TaggedQuant", where = where))
  sexes <- MarQuant(array(1:12 / 4, c(1, 3, 2)), units = "t",
                    dimnames = list(age = "all", year = 2001:2003, unit = c("F", "M")))
  at_age <- MarQuant(matrix(1:6 / 4, 2), dimnames = list(age = 3:4, year = 1990:1992),
                     units = "kg")
  tagged <- new("TaggedQuant", at_age, tag = "survey")

  out <- TestMarQuant2(list(a = sexes, b = tagged))
  expect_identical(names(out), c("a", "b"))
  expect_identical(out$a, sexes)
  expect_identical(class(out$b), class(at_age))
  expect_identical(units(out$b), "kg")
  expect_identical(dimnames(out$b), dimnames(at_age))
  expect_identical(as.vector(out$b), as.vector(at_age))

  fleet <- MarFleet(sexes, catches = list(MarCatch(sexes), MarCatch(at_age)))
  back <- TestMarFleet(fleet)
  expect_identical(back@effort, fleet@effort)
  for (k in 1:2)
    for (s in c("catch.n", "price"))
      expect_identical(slot(back@catches[[k]], s), slot(fleet@catches[[k]], s),
                       label = paste(k, s))
})

test_that("catchesWtByMetier() gives every iteration of its operands, as arithmetic does", {
  iterations <- function(values, iters, names = NULL) {
    d <- c(2, 2, 1, 1, 1, if (iters > 1) iters)
    dn <- list(age = c("1", "2"), year = c("2000", "2001"), unit = "unique",
               season = "all", area = "unique")
    if (iters > 1) dn$iter <- if (is.null(names)) as.character(seq_len(iters)) else names
    new("MarQuant", array(values, d, dn), units = "kg")
  }
  one <- iterations(c(1, 2, 3, 4), 1)
  three <- iterations(1:12, 3, c("a", "b", "c"))
  two <- iterations(rep(2, 8), 2)
  cases <- list(
    list(label = "first with one iteration", args = list(one, three, one),
         expected = rep(c(1, 2, 3, 4), 3) * (1:12) / rep(c(1, 2, 3, 4), 3)),
    list(label = "a divisor with all of them", args = list(one, one, three),
         expected = rep(c(1, 4, 9, 16), 3) / (1:12)),
    list(label = "first with all of them", args = list(three, one, one),
         expected = as.double(1:12)))
  for (case in cases) {
    out <- do.call(catchesWtByMetier, case$args)
    expect_identical(dim(out), c(2L, 2L, 1L, 1L, 1L, 3L), label = case$label)
    expect_identical(dimnames(out)$iter, c("a", "b", "c"), label = case$label)
    expect_equal(as.vector(out@.Data), case$expected, label = case$label)
    expect_identical(units(out), "kg", label = case$label)
  }
  other_names <- iterations(1:12, 3, c("x", "y", "z"))
  refused <- list(
    list(label = "three and two", args = list(three, two, one),
         message = "'first', 'second' and 'third' hold 3, 2 and 1 iterations: each needs one iteration"),
    list(label = "two and three", args = list(one, two, three),
         message = "hold 1, 2 and 3 iterations"),
    list(label = "other iteration names", args = list(three, other_names, one),
         message = "the iteration names of 'first' \\(a, b, c\\) and 'second' \\(x, y, z\\) differ"))
  for (case in refused)
    expect_error(do.call(catchesWtByMetier, case$args), case$message, label = case$label)
})

test_that("alignQuant() puts units, seasons, areas and iterations in the order of like's names", {
  # One age and year: the values name where they sit.
  by <- function(values, unit = "unique", season = "all", area = "unique", iter = NULL) {
    d <- c(1L, 1L, length(unit), length(season), length(area), if (length(iter)) length(iter))
    MarQuant(array(values, d), units = "kg",
             dimnames = list(age = 1, year = 2000, unit = unit, season = season,
                             area = area, iter = iter))
  }
  cases <- list(
    list(label = "units", x = by(c(1, 2), unit = c("M", "F")),
         like = by(0, unit = c("F", "M")), want = c(2, 1)),
    list(label = "seasons and areas",
         x = by(1:4, season = c("s2", "s1"), area = c("b", "a")),
         like = by(0, season = c("s1", "s2"), area = c("a", "b")), want = c(4, 3, 2, 1)),
    list(label = "iterations", x = by(1:3, iter = c("c", "a", "b")),
         like = by(0, iter = c("a", "b", "c")), want = c(2, 3, 1)),
    list(label = "units and iterations",
         x = by(1:4, unit = c("M", "F"), iter = c("b", "a")),
         like = by(0, unit = c("F", "M"), iter = c("a", "b")), want = c(4, 3, 2, 1)))
  for (case in cases) {
    out <- alignQuant(case$x, case$like)
    expect_identical(dimnames(out)[3:6], dimnames(case$like)[3:6], label = case$label)
    expect_equal(as.vector(out@.Data), case$want, label = case$label)
    expect_identical(units(out), "kg", label = case$label)
    expect_true(validObject(out), label = case$label)
  }
  # Left as they are: x in order already, and one iteration, which serves
  # every iteration of like whatever its name.
  kept <- list(
    list(label = "in order", x = by(1:2, unit = c("F", "M")), like = by(0, unit = c("F", "M"))),
    list(label = "one iteration", x = by(1:2, unit = c("F", "M")),
         like = by(0, unit = c("F", "M"), iter = c("a", "b", "c"))),
    list(label = "a sixth dimension of one",
         x = new("MarQuant", array(1, c(1, 1, 1, 1, 1, 1),
                                   dimnames = list(age = 1, year = 2000, NULL, NULL, NULL,
                                                   iter = "z"))),
         like = by(0, iter = c("a", "b"))))
  for (case in kept)
    expect_identical(alignQuant(case$x, case$like), case$x, label = case$label)

  refused <- list(
    list(label = "other names", x = by(1:2, unit = c("F", "J")),
         like = by(0, unit = c("F", "M")),
         message = "the unit names of 'x' \\(F, J\\) differ from those of 'like' \\(F, M\\): give 'x' the units of 'like'"),
    list(label = "one unit for two", x = by(1, unit = "F"), like = by(0, unit = c("F", "M")),
         message = "the unit names of 'x' \\(F\\) differ"),
    list(label = "more units than like", x = by(1:3, unit = c("F", "M", "J")),
         like = by(0, unit = c("F", "M")), message = "the unit names of 'x' \\(F, M, J\\) differ"),
    list(label = "a name twice", x = by(1:2, area = c("a", "a")), like = by(0, area = c("a", "b")),
         message = "the area names of 'x' \\(a, a\\) repeat \"a\""),
    list(label = "other iteration names", x = by(1:2, iter = c("a", "c")),
         like = by(0, iter = c("a", "b")),
         message = "the iteration names of 'x' \\(a, c\\) differ from those of 'like' \\(a, b\\)"),
    list(label = "other iteration counts", x = by(1:3, iter = c("a", "b", "c")),
         like = by(0, iter = c("a", "b")),
         message = "'x' holds 3 iterations and 'like' 2: give 'x' one iteration, which serves every iteration, or the 2 of 'like'"),
    list(label = "many iterations for one", x = by(1:2, iter = c("a", "b")), like = by(0),
         message = "'x' holds 2 iterations and 'like' 1: .* or the one of 'like'"),
    list(label = "not a quant array", x = array(1, c(1, 1, 1, 1, 1)), like = by(0),
         message = "'x' must be a \"MarQuant\""),
    list(label = "an invalid like", x = by(1),
         like = structure(by(0), dimnames = NULL),
         message = "'like' is not a valid \"MarQuant\""))
  for (case in refused)
    expect_error(alignQuant(case$x, case$like), case$message, label = case$label)

  # Native code that pairs by position, as a view does, pairs by name once
  # its operands are aligned: n exp(-m) computed on the plain values equals
  # R's arithmetic on m taken by name.
  n <- MarQuant(array(c(100, 60, 90, 50), c(2, 1, 2)), units = "1000",
                dimnames = list(age = 1:2, year = 2001, unit = c("F", "M")))
  m <- MarQuant(array(c(0.9, 0.8, 0.1, 0.2), c(2, 1, 2)),
                dimnames = list(age = 1:2, year = 2001, unit = c("M", "F")))
  expect_error(n * exp(-m), "different unit names")
  positional <- n@.Data * exp(-alignQuant(m, n)@.Data)
  expect_identical(positional, (n * exp(-m[, , c("F", "M")]))@.Data)
  expect_equal(as.vector(positional), c(100 * exp(-0.1), 60 * exp(-0.2),
                                        90 * exp(-0.9), 50 * exp(-0.8)))
})
