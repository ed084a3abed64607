# What a hostile user tries, and the sound result each try gets: a clear
# refusal where the answer would be wrong, the right answer elsewhere.

# Ages 1-2, years 2001-2003, in kg.
six_values <- function(values = 1:6, units = "kg") {
  MarQuant(matrix(values, 2), dimnames = list(age = 1:2, year = 2001:2003), units = units)
}

# x with the names of dimension k removed, without R's checks.
without_names <- function(x, k) {
  dn <- dimnames(x)
  dn[k] <- list(NULL)
  attr(x, "dimnames") <- dn
  x
}

test_that("what would give a wrong answer is refused, saying how to mend it", {
  a <- six_values()
  b <- six_values(c(2, 4, 6, 8, 10, 12))
  b2 <- without_names(b, 1)
  no_dimnames <- a
  attr(no_dimnames, "dimnames") <- NULL
  beyond <- unchecked_names(a, 2, c("2147483646", "2147483647", "2147483648"))
  stk <- MarStock(a)
  slot(stk, "stock.n", check = FALSE) <- beyond
  cases <- list(
    list(label = "ages without names, paired by the native side from 0",
         call = quote(catchesWtByMetier(a, b2, b / b)),
         message = "'second' is not a valid \"MarQuant\": the ages have no names"),
    list(label = "no names at all", call = quote(TestMarQuant(no_dimnames)),
         message = "the ages have no names, .* MarQuant\\(x\\), which numbers them from 1"),
    list(label = "ages without names, checked", call = quote(validObject(b2)),
         message = "the ages have no names"),
    list(label = "a value of other ages and units placed by position",
         call = quote({
           x <- MarQuant(matrix(1:4, 2), dimnames = list(age = 1:2, year = 2001:2002),
                         units = "kg")
           v <- MarQuant(matrix(5:6, 2), dimnames = list(age = 3:4, year = 2002), units = "t")
           x[, "2002"] <- v
         }),
         message = "the value's age names \\(3-4\\) are not those of the target \\(1-2\\)"),
    list(label = "an empty selection", call = quote(TestMarQuant(a[0, ])),
         message = "the selection has no age"),
    list(label = "a year beyond the native range",
         call = quote(MarQuant(1, dimnames = list(year = "2147483648"))),
         message = "year names must lie between -2147483647 and 2147483646"),
    list(label = "a last year beyond the native range", call = quote(TestMarQuant(beyond)),
         message = "'object' is not a valid \"MarQuant\": year names must lie between .* reaches 2147483648"),
    list(label = "a stock holding such a slot", call = quote(TestMarStock(stk)),
         message = "'object' is not a valid \"MarStock\": .*year names must lie between"),
    list(label = "ages read as 1, 3, 5", call = quote(MarQuant(matrix(1, 3, 1),
                                                                dimnames = list(age = c("1", "3", "5+")))),
         message = "age names must be consecutive ages in ascending order, not 1, 3, 5\\+"),
    list(label = "three iterations with two",
         call = quote(catchesWtByMetier(MarQuant(array(1, c(2, 3, 1, 1, 1, 3))),
                                        MarQuant(array(1, c(2, 3, 1, 1, 1, 2))),
                                        MarQuant(array(1, c(2, 3))))),
         message = "hold 3, 2 and 1 iterations"),
    list(label = "three iterations with two, in arithmetic",
         call = quote(MarQuant(array(1, c(2, 3, 1, 1, 1, 3))) * MarQuant(array(1, c(2, 3, 1, 1, 1, 2)))),
         message = "quant arrays with 3 and 2 iterations cannot be combined"),
    list(label = "complex values", call = quote(a + 1i),
         message = "cannot be combined with complex values"),
    list(label = "no numbers", call = quote(a + numeric(0)),
         message = "cannot be combined with no values \\(double\\(0\\)\\)"),
    list(label = "no numbers, first", call = quote(integer(0) * a),
         message = "cannot be combined with no values \\(integer\\(0\\)\\)"),
    list(label = "no logical values", call = quote(a > logical(0)),
         message = "cannot be combined with no values \\(logical\\(0\\)\\)"),
    list(label = "no logical values, in logic", call = quote(logical(0) & a),
         message = "cannot be combined with no values \\(logical\\(0\\)\\)"),
    list(label = "digits of round() as a quant array", call = quote(round(a, a)),
         message = "round\\(\\) of a quant array takes 'digits' as plain numbers, not a \"MarQuant\""),
    list(label = "digits of signif() as a quant array", call = quote(signif(a, a)),
         message = "signif\\(\\) of a quant array takes 'digits' as plain numbers"),
    list(label = "the base of log() as a quant array", call = quote(log(a, base = a)),
         message = "log\\(\\) of a quant array takes 'base' as plain numbers"),
    list(label = "the base of log() unnamed", call = quote(log(a, a)),
         message = "log\\(\\) of a quant array takes 'base' as plain numbers"),
    list(label = "a plain array of another shape", call = quote(a + matrix(1, 3, 2)),
         message = "only when it has the quant array's dimensions \\(2 x 3 x 1 x 1 x 1\\), not 3 x 2"),
    list(label = "an index beyond the array", call = quote({ x <- a; x[10] <- 9 }),
         message = "the index reaches element 10, but x holds 6 values"),
    list(label = "an object of another class", call = quote(a * stk),
         message = "not a \"MarStock\""))
  for (case in cases)
    expect_error(eval(case$call), case$message, label = case$label)
})

test_that("what can be answered soundly gets the right answer", {
  a <- six_values()
  plain <- a + array(1, dim(a))
  where <- new.env()
  setClass("SplitSurvey", contains = "MarIndexSurvey", where = where)
  on.exit(removeClass("SplitSurvey", where = where))
  survey <- new("SplitSurvey", MarIndexSurvey(a))
  shown <- function(x) capture.output(show(x))
  no_dimnames <- a
  attr(no_dimnames, "dimnames") <- NULL
  partial <- MarQuant(array(1:8, c(2, 1, 2, 2)), dimnames = list(age = 1:2, year = 2001))
  attr(partial, "dimnames") <- dimnames(partial)[c(1, 2, NA, NA, NA)]
  cases <- list(
    list(label = "ages 1, 2, 3+ are consecutive",
         got = dimnames(MarQuant(matrix(1, 3, 1), dimnames = list(age = c("1", "2", "3+"))))$age,
         expected = c("1", "2", "3+")),
    list(label = "2 / a", got = units(2 / a), expected = "1/kg"),
    list(label = "a^2", got = units(a^2), expected = "kg^2"),
    list(label = "a^a", got = units(a^a), expected = "NA"),
    list(label = "log(a)", got = units(log(a)), expected = "NA"),
    list(label = "exp(a)", got = units(exp(a)), expected = "NA"),
    list(label = "a plain array of the quant array's shape keeps the class",
         got = list(class(plain)[1], units(plain), as.vector(plain@.Data)),
         expected = list("MarQuant", "kg", as.double(2:7))),
    list(label = "an index subclass in an index list",
         got = length(MarIndices(survey, MarIndex(a))), expected = 2L),
    list(label = "the units of an empty index list", got = units(MarIndices()), expected = list()),
    list(label = "show() without dimension names",
         got = shown(no_dimnames)[1],
         expected = paste0("A \"MarQuant\": 2 ages (unnamed) x 3 years (unnamed) x 1 unit x ",
                           "1 season x 1 area x 1 iteration; units: kg")),
    list(label = "show() with units, seasons and areas unnamed",
         got = grep("^unit", shown(partial), value = TRUE),
         expected = c("unit 1, season 1, area 1:", "unit 2, season 1, area 1:",
                      "unit 1, season 2, area 1:", "unit 2, season 2, area 1:")),
    list(label = "summary() without dimension names",
         got = grepl("age +unnamed", capture.output(print(summary(no_dimnames)))[2]),
         expected = TRUE))
  for (case in cases) expect_identical(case$got, case$expected, label = case$label)
})
