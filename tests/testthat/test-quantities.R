# Spawning stock biomass, total biomass, mean F and recruitment, against
# values worked out by hand on a stock of three ages, two years and two
# iterations.

# An array of ages 1-3 and years 2001-2002 from its values at age, the
# same in both years; a second column of values gives a second iteration.
at_age <- function(iter1, iter2 = NULL, units = "NA", units_dim = 1) {
  values <- cbind(iter1, iter2)
  iters <- ncol(values)
  a <- array(values[rep(1:3, 2 * units_dim), ], c(3, 2, units_dim, 1, 1, iters))
  names <- list(age = 1:3, year = 2001:2002)
  if (units_dim == 2) names$unit <- c("F", "M")
  MarQuant(a, dimnames = names, units = units)
}

# Numbers double in the second year and in the second iteration; harvest
# doubles in the second iteration.
hand_stock <- function(one_iter_weights = FALSE, units_dim = 1) {
  n <- at_age(c(100, 50, 10), c(200, 100, 20), units = "1000", units_dim = units_dim)
  n[, "2002"] <- 2 * n[, "2001"]
  fixed <- function(v, units = "NA") {
    if (one_iter_weights) at_age(v, units = units, units_dim = units_dim)
    else at_age(v, v, units = units, units_dim = units_dim)
  }
  MarStock(n, name = "hand", stock.n = n,
           stock.wt = fixed(c(0.1, 0.5, 1), "kg"), mat = fixed(c(0, 0.5, 1)),
           harvest = at_age(c(0.1, 0.2, 0.3), c(0.2, 0.4, 0.6), "f",
                            units_dim = units_dim),
           m = fixed(c(0.2, 0.2, 0.2)), harvest.spwn = fixed(c(0.5, 0.5, 0.5)),
           m.spwn = fixed(c(0.5, 0.5, 0.5)))
}

# Worked out by hand: SSB of iteration 1 in 2001 is
#   100 * 0.1 * 0 + 50 * 0.5 * 0.5 * exp(-(0.2 * 0.5 + 0.2 * 0.5))
#   + 10 * 1 * 1 * exp(-(0.3 * 0.5 + 0.2 * 0.5)),
# doubled in 2002; iteration 2 has twice the numbers and twice the harvest.
ssb_iter1 <- 12.5 * exp(-0.2) + 10 * exp(-0.25)
ssb_iter2 <- 25 * exp(-0.3) + 20 * exp(-0.4)
hand <- list(
  ssb = c(ssb_iter1, 2 * ssb_iter1, ssb_iter2, 2 * ssb_iter2),
  tsb = c(45, 90, 90, 180),              # 10 + 25 + 10, and so on
  fbar = c(0.2, 0.2, 0.4, 0.4),          # (0.1 + 0.2 + 0.3) / 3, all ages
  recruitment = c(100, 200, 200, 400))

test_that("ssb, tsb, fbar and recruitment of a stock are the values worked out by hand", {
  stk <- hand_stock()
  for (q in names(hand)) {
    out <- get(q)(stk)
    expect_s4_class(out, "MarQuant")
    expect_equal(as.vector(out@.Data), hand[[q]], label = q)
    expect_identical(dimnames(out)$age, if (q == "recruitment") "1" else "all",
                     label = q)
    expect_identical(dimnames(out)[-1], dimnames(stock.n(stk))[-1], label = q)
    expect_identical(units(out), c(ssb = "1000 * kg", tsb = "1000 * kg",
                                   fbar = "f", recruitment = "1000")[[q]],
                     label = q)
  }
})

test_that("quantities keep NA, units and areas and follow the fbar range", {
  stk <- hand_stock()
  stock.n(stk)[2, "2002", 1, 1, 1, 1] <- NA
  for (q in c("ssb", "tsb")) {
    out <- get(q)(stk)@.Data
    expect_true(is.na(out[1, "2002", 1, 1, 1, 1]), label = q)
    expect_equal(as.vector(out)[-2], hand[[q]][-2], label = q)
  }
  # Two units, the second a copy of the first: every total twice over.
  sexes <- hand_stock(units_dim = 2)
  for (q in names(hand)) {
    out <- get(q)(sexes)
    expect_identical(dimnames(out)$unit, c("F", "M"), label = q)
    expect_equal(as.vector(out@.Data[, , "F", , , ]), hand[[q]], label = q)
    expect_equal(out@.Data[, , "M", , , ], out@.Data[, , "F", , , ], label = q)
  }
  ranges <- list(
    list(bounds = c(2, 3), expected = c(0.25, 0.25, 0.5, 0.5)),
    list(bounds = c(3, 3), expected = c(0.3, 0.3, 0.6, 0.6)),
    list(bounds = c(NA, 2), expected = c(0.15, 0.15, 0.3, 0.3)),
    list(bounds = c(2, NA), expected = c(0.25, 0.25, 0.5, 0.5)))
  for (r in ranges) {
    stk@range[c("fbar.min", "fbar.max")] <- r$bounds
    expect_equal(as.vector(fbar(stk)@.Data), r$expected,
                 label = paste(r$bounds, collapse = "-"))
  }
})

test_that("fbar refuses a range that is not within the ages of harvest", {
  stk <- hand_stock()
  cases <- list(
    list(bounds = c(2, 5), message = "fbar range \\(ages 2 to 5\\) lies outside the ages of harvest \\(1-3\\)"),
    list(bounds = c(0, 2), message = "lies outside the ages of harvest"),
    list(bounds = c(3, 2), message = "runs backwards"),
    list(bounds = c(1.5, 3), message = "must be whole ages"),
    # Shown as given, not rounded to a whole age.
    list(bounds = c(2.0000000001, 3), message = "\\(ages 2.0000000001 to 3\\) must be whole ages"))
  for (case in cases) {
    stk@range[c("fbar.min", "fbar.max")] <- case$bounds
    expect_error(fbar(stk), case$message, label = paste(case$bounds, collapse = "-"))
  }
  total <- MarStock(MarQuant(matrix(0.3, 1, 2), dimnames = list(age = "all", year = 2001:2002)))
  total@range[c("fbar.min", "fbar.max")] <- c(1, 2)
  expect_error(fbar(total), "needs harvest ages named by whole numbers, not all")
  # A plus group is read as its age.
  plus <- MarStock(MarQuant(matrix(1:4, 2), dimnames = list(age = c("1", "2+"), year = 2001:2002)))
  harvest(plus) <- MarQuant(matrix(c(0.1, 0.3, 0.2, 0.4), 2),
                            dimnames = list(age = c("1", "2+"), year = 2001:2002))
  plus@range[c("fbar.min", "fbar.max")] <- c(2, 2)
  expect_equal(as.vector(fbar(plus)@.Data), c(0.3, 0.4))
})

test_that("fbar reads the range by name, or by position when it has no names", {
  stk <- hand_stock()
  # fbar ages 2 to 3: mean harvest 0.25 in iteration 1 and 0.5 in iteration 2.
  by_ages_2_3 <- c(0.25, 0.25, 0.5, 0.5)
  all_ages <- c(0.2, 0.2, 0.4, 0.4)
  cases <- list(
    list(label = "named", range = c(min = 1, max = 3, plusgroup = 3, minyear = 2001,
                                    maxyear = 2002, fbar.min = 2, fbar.max = 3),
         expected = by_ages_2_3),
    list(label = "unnamed, at positions 6 and 7",
         range = c(1, 3, 3, 2001, 2002, 2, 3), expected = by_ages_2_3),
    # What `[<-` leaves when it names bounds on an unnamed range: the five
    # without names are read by position.
    list(label = "partly named",
         range = `[<-`(c(1, 3, 3, 2001, 2002), c("fbar.min", "fbar.max"), c(2, 3)),
         expected = by_ages_2_3),
    list(label = "unnamed, bounds NA", range = c(1, 3, 3, 2001, 2002, NA, NA),
         expected = all_ages),
    list(label = "unnamed, five elements as a native Return() writes them",
         range = c(1, 3, 3, 2001, 2002),
         error = "the range has no \"fbar.min\" and \"fbar.max\" \\(its elements: min, max, plusgroup, minyear, maxyear\\).*restoreMeta"),
    list(label = "named, without the bounds",
         range = c(min = 1, max = 3, plusgroup = 3, minyear = 2001, maxyear = 2002),
         error = "the range has no \"fbar.min\" and \"fbar.max\""),
    list(label = "named, with one bound",
         range = c(min = 1, max = 3, plusgroup = 3, minyear = 2001, maxyear = 2002,
                   fbar.min = 2),
         error = "the range has no \"fbar.max\" \\(its elements: .*fbar.min\\)"),
    list(label = "empty", range = numeric(0), error = "its elements: none"))
  for (case in cases) {
    stk@range <- case$range
    expect_true(validObject(stk), label = case$label)
    if (is.null(case$error))
      expect_equal(as.vector(fbar(stk)@.Data), case$expected, label = case$label)
    else expect_error(fbar(stk), case$error, label = case$label)
  }
})

test_that("the range's years and ages are read by name, or by position without names", {
  stk <- hand_stock()
  # The slots hold years 2001-2002 and ages 1-3: a range beyond them is
  # refused, whichever way it is written.
  cases <- list(
    list(label = "named", range = c(min = 1, max = 3, plusgroup = NA, minyear = 2001,
                                    maxyear = 2003, fbar.min = NA, fbar.max = NA)),
    list(label = "unnamed", range = c(1, 3, NA, 2001, 2003)),
    list(label = "unnamed ages", range = c(0, 3, NA, 2001, 2002), what = "age"))
  for (case in cases) {
    what <- if (is.null(case$what)) "year" else case$what
    expect_error(validObject(with_slot(stk, "range", case$range)),
                 paste0("but the range runs from ", what), label = case$label)
  }
  # Printed with the names it is read by.
  unnamed <- with_slot(stk, "range", c(1, 3, 3, 2001, 2002))
  expect_true("range: min 1, max 3, plusgroup 3, minyear 2001, maxyear 2002" %in%
                capture.output(print(unnamed)))
})

test_that("ssb and tsb refuse a slot that holds only NA while the others hold values", {
  stk <- hand_stock()
  na_slot <- function(x, s) {
    v <- slot(x, s)
    v[] <- NA
    slot(x, s) <- v
    x
  }
  cases <- list(
    list(q = "ssb", slots = "harvest.spwn",
         message = "ssb\\(\\) would be NA in every year: slot \"harvest.spwn\" holds only NA.*harvest.spwn\\(object\\) <- 0"),
    list(q = "ssb", slots = c("harvest.spwn", "m.spwn"),
         message = "slots \"harvest.spwn\", \"m.spwn\" hold only NA"),
    list(q = "ssb", slots = "mat", message = "slot \"mat\" holds only NA.*proportion mature"),
    list(q = "ssb", slots = "harvest", message = "slot \"harvest\""),
    list(q = "tsb", slots = "stock.wt", message = "tsb\\(\\) would be NA in every year: slot \"stock.wt\""))
  for (case in cases) {
    x <- stk
    for (s in case$slots) x <- na_slot(x, s)
    expect_error(get(case$q)(x), case$message, class = "MarTideUnsetSlot",
                 label = paste(case$q, case$slots))
  }
  # A slot with some NA keeps them in the years they touch; a slot that
  # tsb does not read changes nothing; a stock with nothing known is NA.
  some <- stk
  harvest.spwn(some)[, "2001"] <- NA
  expect_identical(is.na(as.vector(ssb(some)@.Data)), c(TRUE, FALSE, TRUE, FALSE))
  expect_equal(as.vector(tsb(na_slot(stk, "mat"))@.Data), hand$tsb)
  empty <- MarStock(stock.n(stk))
  expect_true(all(is.na(ssb(empty)@.Data)))
  # A population's fraction before spawning.
  biol <- MarBiol(n = stock.n(stk), wt = stock.wt(stk), fec = mat(stk), m = m(stk))
  expect_error(ssb(biol), "slot \"spwn\" holds only NA.*spwn\\(object\\) <- 0")
  expect_error(tsb(MarBiol(n = stock.n(stk))), "slot \"wt\" holds only NA")
})

test_that("a population's ssb, tsb and recruitment come from its numbers, weights and fecundity", {
  stk <- hand_stock()
  biol <- MarBiol(n = stock.n(stk), wt = stock.wt(stk), fec = mat(stk),
                  m = m(stk), spwn = m.spwn(stk))
  # Without fishing: 50 * 0.5 * 0.5 * exp(-0.1) + 10 * exp(-0.1).
  ssb_biol <- 22.5 * exp(-0.1)
  cases <- list(
    list(q = "ssb", expected = c(1, 2, 2, 4) * ssb_biol, units = "1000 * kg"),
    list(q = "tsb", expected = hand$tsb, units = "1000 * kg"),
    list(q = "recruitment", expected = hand$recruitment, units = "1000"))
  for (case in cases) {
    out <- get(case$q)(biol)
    expect_equal(as.vector(out@.Data), case$expected, label = case$q)
    expect_identical(units(out), case$units, label = case$q)
  }
  expect_error(fbar(biol), "no method for an object of class \"MarBiol\"", class = "martideInputError")
})

test_that("weights, maturity and mortality of one iteration serve every iteration of the numbers", {
  shared <- hand_stock()
  single <- hand_stock(one_iter_weights = TRUE)
  expect_identical(length(dim(stock.wt(single))), 5L)
  for (q in names(hand)) {
    out <- get(q)(single)
    expect_equal(as.vector(out@.Data), hand[[q]], label = q)
    expect_identical(dimnames(out), dimnames(get(q)(shared)), label = q)
  }
  # Numbers of one iteration meet a harvest of two: the result has two.
  stock.n(single) <- stock.n(single)[, , , , , 1]
  expect_identical(dim(ssb(single)), c(1L, 2L, 1L, 1L, 1L, 2L))
  expect_equal(as.vector(ssb(single)@.Data)[1:2], hand$ssb[1:2])
})

test_that("recruits per spawner is one line, named by the recruitment age", {
  for (one in c(FALSE, TRUE)) {
    stk <- hand_stock(one_iter_weights = one)
    rps <- recruitment(stk) / ssb(stk)
    label <- if (one) "weights of one iteration" else "shared iterations"
    expect_s4_class(rps, "MarQuant")
    expect_identical(dimnames(rps)$age, "1", label = label)
    expect_identical(dim(rps), c(1L, 2L, 1L, 1L, 1L, 2L), label = label)
    expect_equal(as.vector(rps@.Data), hand$recruitment / hand$ssb, label = label)
    # Units as the arithmetic joins numbers and biomass.
    joined <- MarQuant(1, units = "1000") / MarQuant(1, units = "1000 * kg")
    expect_identical(units(rps), units(joined), label = label)
  }
})
