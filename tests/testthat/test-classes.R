# The R classes and their constructors.

test_that("every class has a valid prototype with the slots the library reads", {
  slots <- list(
    MarStock = c("catch", "catch.n", "catch.wt", "discards", "discards.n",
                 "discards.wt", "landings", "landings.n", "landings.wt",
                 "stock", "stock.n", "stock.wt", "m", "mat", "harvest",
                 "harvest.spwn", "m.spwn", "range"),
    MarBiol = c("n", "m", "wt", "fec", "spwn", "range"),
    MarSR = c("name", "desc", "model", "ssb", "rec", "rechat", "residuals",
              "params", "se", "covar", "var", "vara", "aic"),
    MarIndex = c("range", "index", "index.var", "catch", "catch.wt", "effort",
                 "sel.pattern", "index.q"),
    MarIndexCom = c("range", "catch", "catch.wt", "effort", "sel.pattern",
                    "index.q", "index", "index.var"),
    MarIndexSurvey = c("range", "catch.n", "catch.wt", "effort", "index.q",
                       "index", "index.var"),
    MarIndexAcoustic = c("range", "index.q", "index", "index.var"),
    MarCatch = c("catch", "catch.n", "catch.wt", "catch.sel", "landings",
                 "landings.n", "landings.wt", "landings.sel", "discards",
                 "discards.n", "discards.wt", "discards.sel", "catchability",
                 "price", "range"),
    MarFleet = c("effort", "capacity", "crewshare", "vcost", "fcost",
                 "catches", "range"))
  for (class in names(slots)) {
    object <- new(class)
    expect_true(validObject(object), label = class)
    expect_true(all(slots[[class]] %in% slotNames(class)), label = class)
    quant_slots <- setdiff(slots[[class]], c("range", "catches", "name", "desc",
                                             "model", "params", "se", "covar",
                                             "var", "vara", "aic"))
    for (s in quant_slots)
      expect_identical(class(slot(object, s))[1], "MarQuant",
                       label = paste(class, s))
  }
  expect_true(validObject(new("MarQuant")))
  expect_true(is.list(new("MarIndices")))
  expect_true(is.list(new("MarFleet")@catches))
})

test_that("new() builds quant arrays of five and six dimensions", {
  for (d in list(c(2, 3, 1, 1, 1), c(2, 3, 1, 1, 1, 4))) {
    a <- array(seq_len(prod(d)), d)
    q <- new("MarQuant", a)
    expect_identical(as.vector(q@.Data), as.vector(a))
    expect_identical(dim(q), as.integer(d))
  }
  expect_error(new("MarQuant", array(1, c(2, 2))), "five or six dimensions")
  expect_error(new("MarQuant", array("a", c(1, 1, 1, 1, 1))), "holds numbers")
})

test_that("MarQuant() lays vectors, matrices and arrays along age and year", {
  cases <- list(
    list(label = "a vector is a series of years",
         q = MarQuant(c(`2001` = 1, `2002` = 2, `2003` = 3)),
         dim = c(1L, 3L, 1L, 1L, 1L),
         dimnames = list(age = "all", year = c("2001", "2002", "2003"),
                         unit = "unique", season = "all", area = "unique")),
    list(label = "a matrix is ages by years",
         q = MarQuant(matrix(1:6, 2), dimnames = list(age = 0:1, year = 1990:1992)),
         dim = c(2L, 3L, 1L, 1L, 1L),
         dimnames = list(age = c("0", "1"), year = c("1990", "1991", "1992"),
                         unit = "unique", season = "all", area = "unique")),
    list(label = "default names number ages and years from 1",
         q = MarQuant(array(0, c(2, 2, 1, 2))), dim = c(2L, 2L, 1L, 2L, 1L),
         dimnames = list(age = c("1", "2"), year = c("1", "2"), unit = "unique",
                         season = c("1", "2"), area = "unique")),
    list(label = "iterations make a sixth dimension",
         q = MarQuant(array(0, c(1, 1, 1, 1, 1, 3)), dimnames = list(year = 2020)),
         dim = c(1L, 1L, 1L, 1L, 1L, 3L),
         dimnames = list(age = "all", year = "2020", unit = "unique",
                         season = "all", area = "unique", iter = c("1", "2", "3"))),
    list(label = "names of the extents are not kept",
         q = MarQuant(array(0, c(age = 2, year = 1))), dim = c(2L, 1L, 1L, 1L, 1L),
         dimnames = list(age = c("1", "2"), year = "1", unit = "unique",
                         season = "all", area = "unique")),
    list(label = "a NULL in dimnames asks for the default names",
         q = MarQuant(matrix(1:4, 2), dimnames = list(age = 3:4, unit = NULL, year = 2001:2002)),
         dim = c(2L, 2L, 1L, 1L, 1L),
         dimnames = list(age = c("3", "4"), year = c("2001", "2002"), unit = "unique",
                         season = "all", area = "unique")),
    list(label = "a single iteration is dropped",
         q = MarQuant(array(0, c(1, 1, 1, 1, 1, 1))), dim = c(1L, 1L, 1L, 1L, 1L),
         dimnames = list(age = "all", year = "1", unit = "unique", season = "all",
                         area = "unique")))
  for (case in cases) {
    expect_identical(dim(case$q), case$dim, label = case$label)
    expect_identical(dimnames(case$q), case$dimnames, label = case$label)
    expect_true(validObject(case$q))
  }
})

test_that("MarQuant() explains what it cannot build", {
  expect_error(MarQuant("a"), "must hold numbers")
  expect_error(MarQuant(array(0, rep(1, 7))), "at most six dimensions")
  expect_error(MarQuant(numeric(0)), "at least one entry")
  expect_error(MarQuant(1:3, dimnames = list(year = 1:2)), "has 3 entries but 2 names")
  expect_error(MarQuant(1, dimnames = list(ages = 1)), "unknown dimension")
})

test_that("composite constructors give missing slots NA with one iteration, totals one age", {
  shape <- MarQuant(array(1, c(4, 6, 1, 1, 1, 3)), dimnames = list(age = 2:5, year = 2001:2006))
  at_age <- list(age = as.character(2:5), year = as.character(2001:2006),
                 unit = "unique", season = "all", area = "unique")
  total <- list(age = "all", year = as.character(2001:2006), unit = "unique",
                season = "all", area = "unique")
  for (class in names(class_slots)) {
    object <- get(class)(shape)
    expect_true(validObject(object), label = class)
    for (s in class_slots[[class]]) {
      label <- paste(class, s)
      q <- slot(object, s)
      expected <- if (s %in% total_slots[[class]]) total else at_age
      expect_identical(dimnames(q), expected, label = label)
      expect_identical(dim(q), lengths(expected, use.names = FALSE), label = label)
      expect_true(all(is.na(q@.Data)), label = label)
      expect_identical(units(q), "NA", label = label)
    }
    if (class != "MarSR")
      expect_identical(object@range[c("min", "max", "plusgroup", "minyear", "maxyear")],
                       c(min = 2, max = 5, plusgroup = 5, minyear = 2001,
                         maxyear = 2006), label = class)
  }
  stock <- MarStock(catch.n = shape, name = "cod")
  expect_identical(stock@catch.n, shape)
  expect_identical(dimnames(stock@m), at_age)
  expect_identical(stock@name, "cod")
  expect_error(MarStock(shape, catchn = shape), "no slot \"catchn\"")
  fleet <- MarFleet(shape, catches = list(MarCatch(shape)))
  expect_length(fleet@catches, 1)
  expect_error(MarFleet(shape, catches = list(1)), "MarCatch")
  indices <- MarIndices(MarIndex(shape), MarIndexSurvey(shape))
  expect_s4_class(indices, "MarIndices")
  expect_length(indices, 2)
  expect_error(MarIndices(shape), "index object")
})

test_that("a constructor takes its shape from the first slot at age it is given", {
  at_age <- MarQuant(matrix(1, 3, 2), dimnames = list(age = 4:6, year = 2001:2002))
  total <- MarQuant(matrix(1, 1, 2), dimnames = list(age = "all", year = 2001:2002))
  cases <- list(
    list(label = "a total first", object = MarStock(catch = total, stock.n = at_age)),
    list(label = "only a total", object = MarStock(catch = total)),
    list(label = "a fit of series", object = MarSR(ssb = total)))
  expected <- list(c("4", "5", "6"), "all", "all")
  for (k in seq_along(cases)) {
    object <- cases[[k]]$object
    expect_true(validObject(object), label = cases[[k]]$label)
    first_at_age <- if (is(object, "MarSR")) "ssb" else "m"
    expect_identical(dimnames(slot(object, first_at_age))$age, expected[[k]],
                     label = cases[[k]]$label)
  }
})
