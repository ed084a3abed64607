# An operand with one iteration serves every iteration of the other, a
# total over ages, units, seasons or areas is repeated over the other's
# entries there, and a one-age total meets any one-age array; nothing else
# is combined loosely.

# Ages 1-2, years 2001-2003, `iters` iterations named `names` (five
# dimensions for one, unless `sixth`).
iterated <- function(iters, from = 0, names = NULL, sixth = FALSE, units = "NA") {
  d <- c(2, 3, 1, 1, 1, if (iters > 1 || sixth) iters)
  dn <- list(age = c("1", "2"), year = c("2001", "2002", "2003"), unit = "unique",
             season = "all", area = "unique")
  if (length(d) == 6)
    dn$iter <- if (is.null(names)) as.character(seq_len(iters)) else names
  new("MarQuant", array(from + seq_len(prod(d)), d, dn), units = units)
}

# op applied iteration by iteration: each iteration of `many` against the
# one iteration of `one`, in the order given.
by_iteration <- function(op, many, one, many_first) {
  d <- dim(many)
  block <- matrix(as.vector(one@.Data), d[1], d[2])
  out <- vector("list", d[6])
  for (it in seq_len(d[6])) {
    values <- matrix(many@.Data[, , 1, 1, 1, it], d[1], d[2])
    out[[it]] <- if (many_first) op(values, block) else op(block, values)
  }
  unlist(lapply(out, as.vector))
}

test_that("an operand with one iteration serves every iteration of the other", {
  many <- iterated(4, names = c("w", "x", "y", "z"), units = "1000")
  ops <- list("*" = `*`, "/" = `/`, "-" = `-`, ">" = `>`, "==" = `==`, "|" = `|`)
  ones <- list("five dimensions" = iterated(1, 100, units = "kg"),
               "a sixth of one" = iterated(1, 100, names = "only", sixth = TRUE, units = "kg"))
  for (how in names(ones)) {
    for (op in names(ops)) {
      one <- ones[[how]]
      # A difference needs operands in the same units.
      if (op == "-") units(one) <- units(many)
      for (many_first in c(TRUE, FALSE)) {
        label <- paste(how, op, if (many_first) "many first" else "one first")
        out <- if (many_first) ops[[op]](many, one) else ops[[op]](one, many)
        expect_s4_class(out, "MarQuant")
        expect_identical(dim(out), c(2L, 3L, 1L, 1L, 1L, 4L), label = label)
        expect_identical(dimnames(out), dimnames(many), label = label)
        expect_identical(as.vector(out@.Data),
                         by_iteration(ops[[op]], many, one, many_first), label = label)
        expect_true(validObject(out), label = label)
      }
    }
  }
  expect_identical(units(many * ones[[1]]), "1000 * kg")
  expect_identical(units(ones[[1]] / many), "kg / 1000")
})

test_that("two arrays of one iteration keep the sixth dimension one of them has", {
  five <- iterated(1, units = "kg")
  six <- iterated(1, 10, names = "base", sixth = TRUE, units = "kg")
  for (out in list(five + six, six + five)) {
    expect_identical(dim(out), c(2L, 3L, 1L, 1L, 1L, 1L))
    expect_identical(dimnames(out)[[6]], "base")
    expect_identical(as.vector(out@.Data), as.vector(five@.Data) + as.vector(six@.Data))
  }
})

test_that("a one-age total meets any one-age array and gives it its age", {
  years <- list(year = 2001:2003)
  total <- MarQuant(matrix(c(100, 200, 400), 1), dimnames = c(list(age = "all"), years),
                    units = "t")
  recruits <- MarQuant(matrix(c(10, 30, 60), 1), dimnames = c(list(age = 0), years),
                       units = "1000")
  many <- MarQuant(array(1:6, c(1, 3, 1, 1, 1, 2)), dimnames = c(list(age = 3), years))
  cases <- list(
    list(label = "at age / total", out = recruits / total, age = "0",
         values = c(0.1, 0.15, 0.15), units = "1000 / t"),
    list(label = "total / at age", out = total / recruits, age = "0",
         values = c(10, 200 / 30, 400 / 60), units = "t / 1000"),
    list(label = "total > at age", out = total > recruits, age = "0",
         values = c(TRUE, TRUE, TRUE), units = "NA"),
    list(label = "total with iterations of an age", out = total * many, age = "3",
         values = c(100, 400, 1200, 400, 1000, 2400), units = "NA"),
    list(label = "two totals", out = total + total, age = "all",
         values = c(200, 400, 800), units = "t"))
  for (case in cases) {
    expect_identical(dimnames(case$out)$age, case$age, label = case$label)
    expect_identical(dimnames(case$out)$year, c("2001", "2002", "2003"), label = case$label)
    expect_equal(as.vector(case$out@.Data), case$values, label = case$label)
    expect_identical(units(case$out), case$units, label = case$label)
  }
  # Several ages meet a total by repeating it over them; one age named
  # otherwise is not a total, and does not.
  at_age <- MarQuant(matrix(1, 2, 3), dimnames = c(list(age = 1:2), years))
  expect_identical(as.vector((at_age * total)@.Data), rep(c(100, 200, 400), each = 2))
  expect_error(at_age * recruits, "different shapes cannot be combined")
})

test_that("a total over ages, units, seasons or areas is repeated over the other operand", {
  # Three ages, two years, two units, two seasons, two areas, three
  # iterations: every value distinct, so that a value taken from the wrong
  # cell shows.
  d <- c(3, 2, 2, 2, 2, 3)
  dn <- list(age = 1:3, year = 2001:2002, unit = c("F", "M"), season = c("Q1", "Q2"),
             area = c("north", "south"), iter = c("a", "b", "c"))
  n <- MarQuant(array(seq_len(prod(d)), d), dimnames = dn, units = "1000")
  # The total of `n` over `dims`, repeated back over them with base R.
  spread_back <- function(dims) {
    keep <- setdiff(1:6, dims)
    total <- apply(n@.Data, keep, sum)
    aperm(array(total, c(d[keep], d[dims])), order(c(keep, dims)))
  }
  cases <- list(
    list(label = "ages", dims = 1L),
    list(label = "units", dims = 3L),
    list(label = "seasons", dims = 4L),
    list(label = "areas", dims = 5L),
    list(label = "ages and areas", dims = c(1L, 5L)))
  for (case in cases) {
    total <- sumOver(n, c("age", "unit", "season", "area")[match(case$dims, c(1, 3, 4, 5))])
    for (total_first in c(TRUE, FALSE)) {
      label <- paste(case$label, if (total_first) "total first" else "total second")
      out <- if (total_first) total / n else n / total
      expected <- if (total_first) spread_back(case$dims) / n@.Data
                  else n@.Data / spread_back(case$dims)
      expect_s4_class(out, "MarQuant")
      expect_identical(dimnames(out), dimnames(n), label = label)
      expect_equal(out@.Data, array(expected, d, dimnames(n)), label = label)
      expect_identical(units(out), "1", label = label)
    }
  }
  # A total of one iteration over many, and proportions that sum to one.
  one <- n[, , , , , 1]
  p <- n / sumOver(one, "age")
  expect_identical(dim(p), as.integer(d))
  expect_equal(p@.Data[, , , , , 1], (one / sumOver(one, "age"))@.Data[, , , , , 1])
  expect_equal(as.vector(sumOver(n / sumOver(n, "age"), "age")@.Data), rep(1, prod(d[-1])))
  # One entry that is not a total stays refused: a unit named "F", a year.
  expect_error(n / n[, , "F"], "different shapes cannot be combined", class = "martideShapeError")
  expect_error(n / n[, "2001"], "different shapes cannot be combined", class = "martideShapeError")
  expect_error(n / sumOver(n, "year"), "different shapes cannot be combined",
               class = "martideShapeError")
})
