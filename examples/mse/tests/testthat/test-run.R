# The values of a quant array as a plain vector.
values <- function(q) as.vector(q@.Data)

run_cases <- list(
  list(label = "one iteration", p = mseParams(5, 6, 4, 1, seed = 1)),
  list(label = "many iterations, not a whole number of the step's groups",
       p = mseParams(6, 8, 5, 37, seed = 2)),
  list(label = "two ages, one projection year",
       p = mseParams(2, 3, 1, 5, seed = 3)),
  list(label = "observations far above Btrigger: F is Ftarget",
       p = modifyList(mseParams(4, 5, 6, 9, seed = 4), list(Btrigger = 1))),
  list(label = "observations of zero: no fishing in the projection",
       p = local({
         p <- mseParams(4, 5, 3, 6, seed = 5)
         p$odev[] <- 0
         p
       })),
  list(label = "fbar over one age, no natural mortality",
       p = modifyList(mseParams(5, 5, 5, 4, seed = 6), list(fbar = c(2, 2), M = 0))),
  list(label = "a survey of the last age alone",
       p = local({
         p <- mseParams(6, 4, 3, 7, seed = 13)
         p$survey <- c(6, 6)
         p$q <- 2e-4
         p$sdev <- p$sdev[1, , , drop = FALSE]
         p
       }))
)

test_that("mseRun() gives the numbers of the plain reference model on the same draws", {
  for (case in run_cases) {
    run <- mseRun(case$p)
    ref <- reference_mse(case$p)
    got <- list(N = run$stock@stock.n, F = run$stock@harvest, C = run$stock@catch.n,
                ssb = run$ssb, catch = run$catch, fbar = run$fbar, I = run$survey@index)
    for (what in names(got))
      expect_lte(relative_difference(values(got[[what]]), ref[[what]]), 1e-12,
                 label = paste(case$label, what))
    expect_identical(values(run$catch), values(run$stock@catch), label = case$label)
  }
})

test_that("a run's result holds the stock, the survey and the three quantities by year and iteration", {
  p <- mseParams(4, 6, 3, 5, seed = 7)
  kept <- p
  run <- mseRun(p)
  expect_identical(p, kept)
  expect_s3_class(run, "mseResult")
  expect_s4_class(run$stock, "MarStock")
  expect_true(validObject(run$stock))
  years <- as.character(p$years)
  for (what in c("ssb", "fbar", "catch")) {
    q <- run[[what]]
    expect_s4_class(q, "MarQuant")
    expect_identical(dim(q), c(1L, 9L, 1L, 1L, 1L, 5L), label = what)
    expect_identical(dimnames(q)$age, "all", label = what)
    expect_identical(dimnames(q)$year, years, label = what)
  }
  expect_s4_class(run$survey, "MarIndexSurvey")
  expect_true(validObject(run$survey))
  expect_identical(dim(run$survey@index), c(3L, 9L, 1L, 1L, 1L, 5L))
  expect_identical(dimnames(run$survey@index)$age, as.character(2:4))
  expect_identical(dimnames(run$survey@index)$iter, dimnames(run$stock@stock.n)$iter)
  # The survey's other slots, like the biology, keep one iteration.
  expect_length(dim(run$survey@index.q), 5L)
  expect_identical(dimnames(run$stock@stock.n)$age, as.character(p$ages))
  expect_identical(dim(run$stock@stock.n)[6], 5L)
  # The biology is the input's, one iteration for every iteration.
  expect_identical(values(run$stock@mat), rep(p$mat, 9))
  expect_identical(values(run$stock@stock.wt), rep(p$wt, 9))
  expect_identical(as.numeric(run$stock@range[c("fbar.min", "fbar.max")]), as.numeric(p$fbar))
})

test_that("mseRun() refuses inputs that do not fit the model, saying what to mend", {
  p <- mseParams(4, 5, 3, 2, seed = 8)
  cases <- list(
    list(label = "not a list", p = 1, message = "must be a list"),
    list(label = "an element missing", p = p[setdiff(names(p), "odev")], message = "lacks \"odev\""),
    list(label = "ages with a gap", p = modifyList(p, list(ages = c(1, 2, 4, 5))),
         message = "ages must be 2 or more whole numbers"),
    list(label = "projection years that are not the last",
         p = modifyList(p, list(pyears = p$years[1:3])), message = "last years"),
    list(label = "no historical year", p = modifyList(p, list(pyears = p$years)),
         message = "one historical year"),
    list(label = "a selectivity per age missing", p = modifyList(p, list(sel = p$sel[-1])),
         message = "p\\$sel must hold 4 numbers"),
    list(label = "a negative natural mortality", p = modifyList(p, list(M = -0.1)),
         message = "p\\$M must be zero or positive"),
    list(label = "fbar ages outside the ages", p = modifyList(p, list(fbar = c(2, 9))),
         message = "two ages of p\\$ages"),
    list(label = "recruitment deviations for too few years",
         p = modifyList(p, list(rdev = p$rdev[-1, ])), message = "matrix of 8 rows"),
    list(label = "NA among the observation errors",
         p = local({ p$odev[2, 1] <- NA; p }), message = "finite numbers"),
    list(label = "iterations that differ",
         p = modifyList(p, list(odev = cbind(p$odev, p$odev))), message = "same iterations"),
    list(label = "no iterations",
         p = modifyList(p, list(rdev = p$rdev[, 0], odev = p$odev[, 0])),
         message = "one column \\(iteration\\) at least"),
    list(label = "no recruitment at all", p = modifyList(p, list(sr = c(0, 1))),
         message = "p\\$sr must be positive"),
    list(label = "survey ages outside the ages", p = modifyList(p, list(survey = c(2, 7))),
         message = "p\\$survey must be two ages of p\\$ages"),
    list(label = "a catchability per survey age missing", p = modifyList(p, list(q = 1e-4)),
         message = "p\\$q must hold 3 numbers"),
    list(label = "survey errors of another shape",
         p = modifyList(p, list(sdev = p$sdev[, -1, , drop = FALSE])),
         message = "survey ages x years x iterations \\(3 x 8 x 2\\)"),
    list(label = "a negative survey error", p = local({ p$sdev[1, 1, 1] <- -1; p }),
         message = "p\\$sdev must hold finite numbers"))
  for (case in cases)
    expect_error(mseRun(case$p), case$message, class = "mseError", label = case$label)
})

test_that("the yearly step writes only into a working stock that it may write", {
  p <- mseParams(3, 3, 2, 2, seed = 9)
  p <- MarTideMSE:::.checkParams(p)
  wi <- MarTide::workingStock(MarTideMSE:::.mseSurvey(p))
  step <- function(ws, survey = wi) .Call(MarTideMSE:::C_mseStep, ws, survey, p$years[[1]],
                                          p$sel, 1e6, 1, p$sr, p$fbar, p$q, p$sdev[, 1, 1])
  stk <- MarTideMSE:::.mseStock(p)
  before <- stk
  released <- MarTide::workingStock(stk)
  MarTide::releaseStock(released)
  cases <- list(
    list(label = "a stock, not its working form", ws = stk, message = "working stock"),
    list(label = "a list", ws = list(stock.n = stk@stock.n), message = "working stock"),
    list(label = "a released working stock", ws = released, message = "released"),
    list(label = "a stock in place of the survey", ws = MarTide::workingStock(stk),
         survey = MarTide::workingStock(stk), message = "no quant slot \"index\""))
  for (case in cases)
    expect_error(step(case$ws, if (is.null(case$survey)) wi else case$survey), case$message,
                 label = case$label)
  # A working stock of one iteration is stepped in place; the stock it was
  # made from keeps its values.
  ws <- MarTide::workingStock(stk)
  out <- step(ws)
  expect_named(out, c("ssb", "fbar"))
  expect_identical(stk, before)
  n <- MarTide::readYears(ws, "stock.n", p$years[[2]])
  expect_false(anyNA(n@.Data))
  expect_true(all(is.na(stk@stock.n@.Data[, 2, , , ])))
})

test_that("a run after one of other biology starts from its own operating model", {
  base <- mseParams(4, 5, 3, 6, seed = 17)
  changes <- list(
    list(label = "weights", p = modifyList(base, list(wt = base$wt * 2))),
    list(label = "maturity", p = modifyList(base, list(mat = rev(base$mat)))),
    list(label = "natural mortality", p = modifyList(base, list(M = 0.3))),
    list(label = "first numbers", p = modifyList(base, list(n1 = base$n1 / 2))),
    list(label = "fbar ages", p = modifyList(base, list(fbar = c(1, 2)))),
    list(label = "survey ages", p = modifyList(base, list(survey = c(3, 4), q = c(1e-4, 2e-4),
                                                      sdev = base$sdev[-1, , , drop = FALSE]))))
  for (case in changes) {
    mseRun(base)
    run <- mseRun(case$p)
    ref <- reference_mse(case$p)
    got <- list(N = run$stock@stock.n, C = run$stock@catch.n, ssb = run$ssb, fbar = run$fbar,
                I = run$survey@index)
    for (what in names(got))
      expect_lte(relative_difference(values(got[[what]]), ref[[what]]), 1e-12,
                 label = paste(case$label, what))
    expect_identical(unname(run$stock@range[c("fbar.min", "fbar.max")]),
                     as.numeric(case$p$fbar), label = case$label)
  }
})
