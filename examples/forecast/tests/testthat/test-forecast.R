years <- 2021:2025

# Catch weights that the fixture yields at fishing mortalities near its
# pattern's.
reachable <- c(`2021` = 150, `2022` = 170, `2023` = 130, `2024` = 160)

na_stock <- function() {
  stk <- stock_fixture()
  stk@stock.n@.Data[3, 1, 1, 1, 1, 2] <- NA   # iteration 2, first year
  stk@m@.Data[4, 3, 1, 1, 1, 3] <- NA         # iteration 3, third year
  stk
}

cases <- list(
  list(label = "plus group, one target for every iteration",
       stock = stock_fixture(), target = reachable),
  list(label = "no plus group",
       stock = stock_fixture(plusgroup = FALSE), target = reachable),
  list(label = "a target per iteration: reachable, zero and out of reach",
       stock = stock_fixture(),
       target = target_fixture(c(150, 160, 170, 180,   0,   0, 120, 0,
                                 1e5, 140, 1e5, 100), years[1:4], 3L)),
  list(label = "NA in numbers, natural mortality and a target",
       stock = na_stock(),
       target = target_fixture(c(150, 160, NA, 150, 150, 160, 170, 180,
                                 150, 160, 170, 180), years[1:4], 3L)),
  list(label = "forecast years inside the stock's years",
       stock = stock_fixture(), target = reachable[2:3]),
  list(label = "one iteration everywhere, forecast to the last year",
       stock = stock_fixture(niters = 1L),
       target = c(reachable, `2025` = 150)),
  list(label = "a harvest pattern of zeros at some ages, and no natural mortality",
       stock = local({
         stk <- stock_fixture()
         stk@harvest@.Data[1:2, , , , ] <- 0
         stk@m@.Data[] <- 0
         stk
       }), target = reachable),
  # The tree forecast takes iterations in groups: more iterations than a
  # group holds, not a whole number of groups, and neighbours that need
  # different Newton paths (reachable, zero, out of reach, NA).
  list(label = "many iterations, each with its own kind of target",
       stock = stock_fixture(niters = 77L),
       target = target_fixture(rep(c(150, 0, 1e5, 120, 170, NA, 140), length.out = 4 * 77),
                               years[1:4], 77L))
)

# The three implementations of the forecast: on views of R's arrays, on the
# storage tree, and in R.
implementations <- list(forecast = forecast, forecastTree = forecastTree,
                        forecastR = forecastR)

test_that("the native forecasts and the R forecast agree on every value", {
  for (case in cases) {
    reference <- forecastR(case$stock, case$target)
    on_views <- forecast(case$stock, case$target)
    expect_same_forecast(on_views, reference, paste("forecast:", case$label))
    expect_same_forecast(forecastTree(case$stock, case$target), reference,
                         paste("forecastTree:", case$label))
    # One algorithm serves both native forecasts: they agree exactly.
    expect_identical(forecastTree(case$stock, case$target), on_views,
                     label = paste("forecastTree:", case$label))
  }
})

test_that("a reachable target is met to a relative 1e-10 by the Baranov catch", {
  for (case in cases[c(1, 2, 6, 7)]) for (name in names(implementations)) {
    fc <- implementations[[name]](case$stock, case$target)
    label <- paste(name, case$label)
    target <- if (is.numeric(case$target)) case$target else NULL
    fyears <- names(target)
    catch <- values3(fc$stock@catch)[1, match(fyears, years), ]
    expect_true(all(abs(catch - target) <= 1e-10 * target), label = label)
    # The catch in numbers follows from the mortalities written back.
    f <- values3(fc$stock@harvest)
    z <- f + values3(case$stock@m)
    n <- values3(fc$stock@stock.n)
    baranov <- n * f / z * (1 - exp(-z))
    baranov[z == 0] <- 0
    cols <- match(fyears, years)
    expect_equal(values3(fc$stock@catch.n)[, cols, ], baranov[, cols, ],
                 tolerance = 1e-12, label = label)
  }
})

test_that("the fishing mortality at age is the multiplier times the first forecast year's harvest", {
  stk <- stock_fixture()
  pattern <- values3(stk@harvest)[, 1, 1]
  for (name in names(implementations)) {
    fc <- implementations[[name]](stk, reachable)
    mult <- values3(fc$multiplier)[1, , ]
    f <- values3(fc$stock@harvest)[, 1:4, ]
    expect_equal(f, outer(pattern, mult), tolerance = 1e-15, label = name)
  }
})

test_that("a zero target means no fishing, and the stock dies of natural causes", {
  stk <- stock_fixture()
  n <- values3(stk@stock.n)
  m <- values3(stk@m)
  expected <- n[1:4, 1, ] * exp(-m[1:4, 1, ])
  expected[4, ] <- expected[4, ] + n[5, 1, ] * exp(-m[5, 1, ])
  for (name in names(implementations)) {
    fc <- implementations[[name]](stk, c(`2021` = 0, `2022` = 0))
    expect_identical(as.vector(fc$multiplier@.Data), rep(0, 6), label = name)
    expect_identical(as.vector(values3(fc$stock@harvest)[, 1:2, ]), rep(0, 30), label = name)
    expect_identical(as.vector(values3(fc$stock@catch)[, 1:2, ]), rep(0, 6), label = name)
    expect_equal(values3(fc$stock@stock.n)[2:5, 2, ], expected, tolerance = 1e-15,
                 label = name)
  }
})

test_that("a target out of reach takes the largest multiplier, where F at the most selected age is maxF", {
  stk <- stock_fixture()
  unfished <- stk
  unfished@harvest@.Data[] <- 0
  for (name in names(implementations)) {
    fun <- implementations[[name]]
    for (maxF in c(5, 1.5)) {
      fc <- fun(stk, c(`2021` = 1e6), maxF = maxF)
      f <- values3(fc$stock@harvest)[, 1, ]
      expect_equal(apply(f, 2, max), rep(maxF, 3), tolerance = 1e-15, label = name)
      catch <- values3(fc$stock@catch)[1, 1, ]
      expect_true(all(catch > 0 & catch < 1e6), label = name)
    }
    # A pattern of zeros allows no fishing.
    fc <- fun(unfished, c(`2021` = 100))
    expect_identical(as.vector(fc$multiplier@.Data), rep(0, 3), label = name)
    expect_identical(as.vector(values3(fc$stock@catch)[1, 1, ]), rep(0, 3), label = name)
  }
})

test_that("the last age's survivors stay in a plus group and die out without one", {
  # No natural mortality and no fishing: the survivors are the numbers.
  for (plusgroup in c(TRUE, FALSE)) for (name in names(implementations)) {
    stk <- stock_fixture(plusgroup = plusgroup)
    stk@m@.Data[] <- 0
    fc <- implementations[[name]](stk, c(`2021` = 0))
    before <- values3(stk@stock.n)[, 1, ]
    after <- values3(fc$stock@stock.n)[, 2, ]
    expect_identical(after[1, ], values3(stk@stock.n)[1, 2, ])  # recruitment
    expect_identical(after[2:4, ], before[1:3, ])
    expected <- if (plusgroup) before[4, ] + before[5, ] else before[4, ]
    expect_identical(after[5, ], expected, label = paste(name, "plus group", plusgroup))
  }
})

test_that("only the forecast years and the year after them change", {
  stk <- stock_fixture()
  fc <- forecast(stk, reachable[2:3])   # 2022 and 2023
  for (s in c("stock.n", "harvest", "catch.n")) {
    old <- values3(MarTideForecast:::.widen(slot(stk, s), 3L))
    new <- values3(slot(fc$stock, s))
    kept <- if (s == "stock.n") c(1, 2, 5) else c(1, 4, 5)
    expect_identical(new[, kept, ], old[, kept, ], label = s)
  }
  n <- values3(fc$stock@stock.n)
  # The survivors of 2022 and 2023 fill 2023 and 2024; recruitment stays.
  expect_false(anyNA(n[, 3:4, ]))
  expect_identical(n[1, , ], values3(stk@stock.n)[1, , ])
  expect_identical(dimnames(fc$ssb)$year, c("2022", "2023"))
  f <- values3(fc$stock@harvest)[, 2:3, ]
  expect_false(any(f == as.vector(values3(stk@harvest)[, 2:3, 1])))
})

test_that("NA in an input makes that iteration NA from then on, and leaves the others alone", {
  target <- target_fixture(c(150, NA, 150), "2021", 3L)
  for (name in names(implementations)) {
    fun <- implementations[[name]]
    fc <- fun(na_stock(), reachable)
    clean <- fun(stock_fixture(), reachable)
    mult <- values3(fc$multiplier)[1, , ]
    expect_identical(is.na(mult), cbind(rep(FALSE, 4), rep(TRUE, 4),
                                        c(FALSE, FALSE, TRUE, TRUE)), label = name)
    expect_identical(mult[, 1], values3(clean$multiplier)[1, , 1], label = name)
    n <- values3(fc$stock@stock.n)
    # Recruitment stays as given; the older ages of the later years are NA.
    expect_false(anyNA(n[1, , ]), label = name)
    expect_true(all(is.na(n[-1, 2:5, 2])), label = name)
    expect_true(all(is.na(n[-1, 4:5, 3])) && !anyNA(n[, 1:3, 3]), label = name)
    # A target of NA gives NA for that year and iteration only.
    fc <- fun(stock_fixture(), target)
    expect_identical(is.na(values3(fc$multiplier)[1, 1, ]), c(FALSE, TRUE, FALSE),
                     label = name)
  }
})

test_that("the spawning stock biomass discounts the mortality before spawning", {
  stk <- stock_fixture()
  fc <- forecast(stk, reachable)
  n <- values3(fc$stock@stock.n)[, 1:4, ]
  f <- values3(fc$stock@harvest)[, 1:4, ]
  m <- values3(stk@m)[, 1:4, ]
  wt <- values3(stk@stock.wt)[, 1:4, 1]
  mat <- values3(stk@mat)[, 1:4, 1]
  expected <- apply(n * as.vector(wt * mat) * exp(-0.25 * f - 0.25 * m), 2:3, sum)
  expect_equal(values3(fc$ssb)[1, , ], expected, tolerance = 1e-12)
  expect_identical(dimnames(fc$ssb)$age, "all")
})

test_that("input the forecast cannot use is refused with a message that says why", {
  stk <- stock_fixture()
  bad_ages <- stk
  bad_ages@mat <- quant(0.5, 1:4, years)
  bad_iters <- stk
  bad_iters@m <- quant(0.2, 1:5, years, 2L)
  bad_plus <- stk
  bad_plus@range[["plusgroup"]] <- 4
  negative <- stk
  negative@m@.Data[1] <- -0.1
  cases <- list(
    list(stk = "not a stock", target = reachable, message = "must be a \"MarStock\""),
    list(stk = stk, target = c(150, 150), message = "names"),
    list(stk = stk, target = c(`2021` = -1), message = "zero or positive"),
    list(stk = stk, target = c(`2021` = 1, `2023` = 1), message = "consecutive years"),
    list(stk = stk, target = c(`2030` = 1), message = "consecutive years"),
    list(stk = bad_ages, target = reachable, message = "slot \"mat\" must have the ages"),
    list(stk = bad_iters, target = reachable, message = "one iteration or 3; m has 2"),
    list(stk = bad_plus, target = reachable, message = "plus group"),
    list(stk = negative, target = reachable, message = "\"m\" has negative values"),
    list(stk = stk, target = target_fixture(1, "2021", 2L), message = "target has 2")
  )
  for (case in cases)
    for (fun in implementations)
      expect_error(fun(case$stk, case$target), case$message, fixed = TRUE)
  for (fun in implementations) expect_error(fun(stk, reachable, maxF = 0), "'maxF'")
})

# The two native routines, called directly.
routines <- list(forecastStock = MarTideForecast:::C_forecastStock,
                 forecastStockTree = MarTideForecast:::C_forecastStockTree)

test_that("the native routines refuse shapes that forecast() would have refused", {
  stk <- stock_fixture()
  target <- target_fixture(1, "2021")
  iters <- stk
  iters@mat <- quant(0.5, 1:5, years, 2L)
  ages <- stk
  ages@catch.wt <- quant(1, 1:4, years)
  for (name in names(routines)) {
    native <- function(stk, target, maxF = 5) .Call(routines[[name]], stk, target, maxF)
    expect_type(native(stk, target), "list")
    for (bad in list(iters, ages, "not a stock"))
      expect_error(native(bad, target), "does not fit", label = name)
    expect_error(native(stk, target_fixture(1, "2030")), "does not fit", label = name)
    expect_error(native(stk, target, -1), "maxF", label = name)
  }
  # Totals with every iteration make the forecast's iterations too.
  totals <- stock_fixture(niters = 1L)
  totals@catch <- quant(0, "all", years, 3L)
  reference <- forecastR(totals, c(`2021` = 100))
  expect_same_forecast(forecast(totals, c(`2021` = 100)), reference, "totals with iterations")
  expect_same_forecast(forecastTree(totals, c(`2021` = 100)), reference,
                       "totals with iterations, on the tree")
})

test_that("the forecast keeps the names and units of the stock's slots and names its results as R does", {
  stk <- stock_fixture(niters = 2L)
  for (s in c("stock.n", "catch.n", "harvest", "catch", "stock")) {
    q <- slot(stk, s)
    q@units <- paste("units of", s)
    slot(stk, s) <- q
  }
  # A target with names and units of its own, and iterations named as
  # iter() leaves a run of them.
  target <- target_fixture(c(150, 160, 170, 180), years[1:2], 2L)
  dn <- dimnames(target)
  dn$age <- "total"
  dn$unit <- "both"
  dn$iter <- c("3", "4")
  target <- MarTide::MarQuant(target@.Data, dimnames = dn, units = "t")
  for (name in names(implementations)) {
    fc <- implementations[[name]](stk, target)
    for (s in c("stock.n", "catch.n", "harvest", "catch", "stock")) {
      expect_identical(slot(fc$stock, s)@units, paste("units of", s), label = paste(name, s))
      # Slots of one iteration come back with the forecast's two.
      expect_identical(dimnames(slot(fc$stock, s)),
                       c(dimnames(slot(stk, s))[1:5], list(iter = c("1", "2"))),
                       label = paste(name, s))
    }
    for (part in c("ssb", "multiplier")) {
      expect_identical(fc[[part]]@units, "NA", label = paste(name, part))
      expect_identical(dimnames(fc[[part]]),
                       list(age = "all", year = c("2021", "2022"), unit = "unique",
                            season = "all", area = "unique", iter = c("1", "2")),
                       label = paste(name, part))
    }
  }
})

test_that("the native routines give the same result with a garbage collection at every allocation", {
  stk <- stock_fixture(ages = 1:3, years = 2021:2022, niters = 2L)
  target <- target_fixture(c(50, 0), "2021", 2L)
  on.exit(gctorture(FALSE))
  for (name in names(routines)) {
    native <- function() .Call(routines[[name]], stk, target, 5)
    expected <- native()
    gctorture(TRUE)
    got <- native()
    gctorture(FALSE)
    expect_identical(got, expected, label = name)
  }
})
