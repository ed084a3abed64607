# Units of measurement derived by arithmetic and the mathematical functions.

units_quant <- function(units, values = c(1, 4, 9, 16)) {
  MarQuant(matrix(values, 2), dimnames = list(age = 1:2, year = 2001:2002),
           units = units)
}

test_that("arithmetic derives the units of its result, or says they are unknown", {
  a <- units_quant("kg")
  n <- units_quant("1000")
  both <- units_quant("1000 * kg")
  ratio <- units_quant("1")
  unknown <- units_quant("NA")
  t <- units_quant("t")
  cases <- list(
    list(label = "2 / a", out = 2 / a, units = "1/kg"),
    list(label = "1 / (1 / a)", out = 1 / (1 / a), units = "kg"),
    list(label = "a^2", out = a^2, units = "kg^2"),
    list(label = "a^0.5", out = a^0.5, units = "kg^0.5"),
    list(label = "(a^2)^0.5", out = (a^2)^0.5, units = "kg"),
    list(label = "a^-2", out = a^-2, units = "kg^-2"),
    list(label = "a^0", out = a^0, units = "1"),
    list(label = "a^c(1, 2)", out = a^c(1, 2), units = "NA"),
    list(label = "a^a", out = a^a, units = "NA"),
    list(label = "ratio^ratio", out = ratio^ratio, units = "1"),
    list(label = "2^a", out = 2^a, units = "NA"),
    list(label = "a * a", out = a * a, units = "kg^2"),
    list(label = "a / a", out = a / a, units = "1"),
    list(label = "a * ratio", out = a * ratio, units = "kg"),
    list(label = "ratio / a", out = ratio / a, units = "1/kg"),
    list(label = "n * a", out = n * a, units = "1000 * kg"),
    list(label = "a / both", out = a / both, units = "kg / (1000 * kg)"),
    list(label = "both^2", out = both^2, units = "(1000 * kg)^2"),
    list(label = "1 / both", out = 1 / both, units = "1/(1000 * kg)"),
    list(label = "1 / (1 / both)", out = 1 / (1 / both), units = "1000 * kg"),
    # "1/" comes off only the whole of what it divides.
    list(label = "1 / ((1 / a) * t)", out = 1 / ((1 / a) * t), units = "1/(1/kg * t)"),
    list(label = "((1 / a) * t)^-1", out = ((1 / a) * t)^-1, units = "1/(1/kg * t)"),
    list(label = "1 / ((1 / a) / t)", out = 1 / ((1 / a) / t), units = "1/(1/kg / t)"),
    list(label = "1 / (1 / (a * t) * a)", out = 1 / (1 / (a * t) * a),
         units = "1/(1/(kg * t) * kg)"),
    list(label = "1 / (1 / a^2)", out = 1 / (1 / a^2), units = "kg^2"),
    # Two groups in brackets, one after the other, are not one group.
    list(label = "1 / ((1 / (n * a)) * (1 / (a * t)))",
         out = 1 / ((1 / (n * a)) * (1 / (a * t))),
         units = "1/(1/(1000 * kg) * 1/(kg * t))"),
    # Powers read back from their six digits multiply to whole numbers.
    list(label = "(a^(1/3))^3", out = (a^(1/3))^3, units = "kg"),
    list(label = "(a^(1/3))^1.5", out = (a^(1/3))^1.5, units = "kg^0.5"),
    list(label = "(a^(1/3))^-6", out = (a^(1/3))^-6, units = "kg^-2"),
    list(label = "a * unknown", out = a * unknown, units = "NA"),
    list(label = "a + unknown", out = a + unknown, units = "NA"),
    list(label = "a + 1", out = a + 1, units = "kg"),
    list(label = "3 * a", out = 3 * a, units = "kg"),
    list(label = "-a", out = -a, units = "kg"),
    list(label = "a %% 3", out = a %% 3, units = "kg"),
    list(label = "a %/% a", out = a %/% a, units = "1"),
    list(label = "a %/% unknown", out = a %/% unknown, units = "NA"))
  for (case in cases) {
    expect_s4_class(case$out, "MarQuant")
    expect_identical(units(case$out), case$units, label = case$label)
  }
})

test_that("the mathematical functions keep units, change their power or make them unknown", {
  a <- units_quant("kg", c(-1.26, 4, 9, 16))
  ratio <- units_quant("1", c(1, 2, 3, 4))
  cases <- list(
    list(label = "abs", out = abs(a), units = "kg", values = abs(c(-1.26, 4, 9, 16))),
    list(label = "round", out = round(a, 1), units = "kg", values = c(-1.3, 4, 9, 16)),
    list(label = "signif", out = signif(a, 1), units = "kg", values = c(-1, 4, 9, 20)),
    list(label = "floor", out = floor(a), units = "kg", values = c(-2, 4, 9, 16)),
    list(label = "cumsum", out = cumsum(a), units = "kg", values = cumsum(c(-1.26, 4, 9, 16))),
    list(label = "cummax", out = cummax(a), units = "kg", values = c(-1.26, 4, 9, 16)),
    list(label = "sqrt", out = sqrt(abs(a)), units = "kg^0.5", values = sqrt(c(1.26, 4, 9, 16))),
    list(label = "sign", out = sign(a), units = "1", values = c(-1, 1, 1, 1)),
    list(label = "log", out = log(abs(a)), units = "NA", values = log(c(1.26, 4, 9, 16))),
    list(label = "log with a base", out = log(abs(a), 2), units = "NA",
         values = log(c(1.26, 4, 9, 16), 2)),
    list(label = "exp", out = exp(a), units = "NA", values = exp(c(-1.26, 4, 9, 16))),
    list(label = "cumprod", out = cumprod(a), units = "NA", values = cumprod(c(-1.26, 4, 9, 16))),
    list(label = "log of a pure number", out = log(ratio), units = "1", values = log(1:4)),
    list(label = "exp of a pure number", out = exp(ratio), units = "1", values = exp(1:4)))
  for (case in cases) {
    expect_s4_class(case$out, "MarQuant")
    expect_identical(units(case$out), case$units, label = case$label)
    expect_identical(dimnames(case$out), dimnames(a), label = case$label)
    expect_equal(as.vector(case$out@.Data), case$values, label = case$label)
    expect_true(validObject(case$out), label = case$label)
  }
})

# Runs code with units read by udunits (TRUE) or by the hand table alone.
with_unit_system <- function(udunits, code) {
  old <- options(MarTide.udunits = udunits)
  MarTide:::.resetUnitMemos()
  on.exit({
    options(old)
    MarTide:::.resetUnitMemos()
  })
  # The units package is installed with the test tools: udunits must be
  # what is tested where it is asked for.
  expect_identical(is.function(MarTide:::.udConvert()), udunits)
  force(code)
}

test_that("sums of units that convert are in the first operand's units, by either unit system", {
  q <- function(v, u) MarQuant(matrix(v), units = u)
  cases <- list(
    list(label = "kg + 1000 * kg", out = quote(q(1, "kg") + q(1, "1000 * kg")), value = 1001, units = "kg"),
    list(label = "1000 * kg + t", out = quote(q(1, "1000 * kg") + q(2, "t")), value = 3, units = "1000 * kg"),
    list(label = "t + kt, a thousand tonnes", out = quote(q(1, "t") + q(1, "kt")), value = 1001, units = "t"),
    list(label = "t + tonnes", out = quote(q(2, "t") + q(1, "tonnes")), value = 3, units = "t"),
    list(label = "kg - t", out = quote(q(2000, "kg") - q(1, "t")), value = 1000, units = "kg"),
    list(label = "Kg + kilograms", out = quote(q(2, "Kg") + q(1, "kilograms")), value = 3, units = "Kg"),
    list(label = "Thousands + thousands", out = quote(q(2, "Thousands") + q(1, "thousands")),
         value = 3, units = "Thousands"),
    list(label = "1000 + 1, counts", out = quote(q(2, "1000") + q(500, "1")), value = 2.5, units = "1000"),
    list(label = "1e+06 %% 1000", out = quote(q(3, "1e+06") %% q(2000, "1000")), value = 1, units = "1e+06"),
    list(label = "kg %/% t", out = quote(q(2500, "kg") %/% q(1, "t")), value = 2, units = "1"),
    list(label = "f + m stay labels", out = quote(q(0.2, "f") + q(0.1, "m")), value = 0.3, units = "NA"),
    list(label = "kg + NA", out = quote(q(1, "kg") + q(1, "NA")), value = 2, units = "NA"))
  for (udunits in c(TRUE, FALSE)) with_unit_system(udunits, {
    for (case in cases) {
      label <- paste(case$label, if (udunits) "(udunits)" else "(hand table)")
      out <- eval(case$out)
      expect_s4_class(out, "MarQuant")
      expect_equal(as.vector(out@.Data), case$value, label = label)
      expect_identical(units(out), case$units, label = label)
    }
  })
})

test_that("units that do not convert are refused naming both, as are comparisons on two scales", {
  q <- function(v, u) MarQuant(matrix(v), units = u)
  refused <- list(
    list(label = "kg + 1000", call = quote(q(1, "kg") + q(1, "1000")),
         message = "in \"kg\" and \"1000\" cannot be combined with \\+: one is a mass and the other a count"),
    list(label = "1000 * kg - 1", call = quote(q(1, "1000 * kg") - q(1, "1")),
         message = "in \"1000 \\* kg\" and \"1\" cannot be combined with -"),
    list(label = "t %% thousands", call = quote(q(1, "t") %% q(1, "thousands")),
         message = "in \"t\" and \"thousands\" cannot be combined with %%"),
    list(label = "kg %/% 1000", call = quote(q(1, "kg") %/% q(1, "1000")),
         message = "in \"kg\" and \"1000\" cannot be combined with %/%"))
  for (udunits in c(TRUE, FALSE)) with_unit_system(udunits, {
    for (case in refused)
      expect_error(eval(case$call), case$message, class = "martideUnitsError",
                   label = case$label)
    # Comparing the numbers of 500 kg and 1 t would compare the wrong
    # amounts, and pmax() would pick the unconverted number.
    for (call in list(quote(q(500, "kg") < q(1, "t")), quote(pmax(q(500, "kg"), q(1, "t")))))
      expect_error(eval(call), "in \"kg\" and \"t\" cannot be combined with <",
                   class = "martideUnitsError")
    # The way round that the message gives, and one unit spelled two ways.
    expect_identical(as.vector(pmax(q(500, "kg"), 0 * q(500, "kg") + q(1, "t"))@.Data), 1000)
    expect_identical(as.vector((q(2, "t") > q(1, "tonnes"))@.Data), TRUE)
  })
  # Only a unit system that knows days refuses them against masses.
  with_unit_system(TRUE,
    expect_error(q(1, "kg") + q(1, "days"), "in \"kg\" and \"days\"",
                 class = "martideUnitsError"))
})
