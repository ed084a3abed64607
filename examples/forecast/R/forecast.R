#' Forecast a stock under catch targets
#'
#' Projects a stock through the years of `target`. In each forecast year and
#' for each iteration, the fishing mortality at age is a multiplier times the
#' harvest pattern, the "harvest" of the first forecast year. The multiplier
#' is the one at which the catch weight of the year, by the Baranov catch
#' equation, equals the target to a relative `1e-10`; a safeguarded Newton
#' iteration finds it. The survivors of each age go to the next age of the
#' next year, and those of the last age join it when the range has a plus
#' group; the first age of each year is its recruitment, taken from
#' "stock.n" as given. The survivors of the last forecast year fill the year
#' after it, when the stock has that year.
#'
#' Three implementations give the same numbers, to rounding:
#' * `forecast()` runs the native code of this package on views of the R
#'   arrays (`mar::QuantView` for the slots it reads, `mar::QuantResult`
#'   for those it writes), the fast path of the MarTide class library;
#' * `forecastTree()` runs the same algorithm on the library's storage tree
#'   (the stock read into a `MarStock` and written back by
#'   `MarStock::Return`);
#' * `forecastR()` is the same forecast in plain R, vectorised over ages and
#'   iterations.
#'
#' What comes back for particular targets and inputs:
#' * A target of 0 gives no fishing: the multiplier, the fishing mortality
#'   and the catch are 0, and the stock dies of natural causes only.
#' * A target that the stock cannot yield gives the largest multiplier
#'   allowed, at which the fishing mortality at the most selected age is
#'   `maxF`; the catch is then what the stock yields at that mortality.
#'   A harvest pattern of zeros allows no fishing at all: multiplier 0.
#' * NA in a target, or in the numbers, mortality, weights or harvest
#'   pattern that a year's catch depends on, makes that year's multiplier,
#'   mortality and catch NA for the iteration, and with them its numbers
#'   from the next year on (recruitment aside). Other iterations are not
#'   touched.
#'
#' @param stock a "MarStock". Slots "stock.n", "catch.n", "m", "harvest",
#'   "catch.wt", "stock.wt", "mat", "harvest.spwn" and "m.spwn" have the
#'   ages and years of "stock.n", and "catch" and "stock" one age; one
#'   unit, season and area. Each slot has one iteration, which serves every
#'   iteration, or as many as the forecast.
#' @param target the catch weight of each forecast year: a "MarQuant" with
#'   one age whose years are the forecast years, with one iteration (for
#'   all) or one per iteration; or a numeric vector named by year. The years
#'   are consecutive years of the stock.
#' @param maxF the largest fishing mortality allowed at any age.
#' @return A list: "stock", the stock with "stock.n", "harvest", "catch.n",
#'   "catch" and "stock" forecast (every other slot as given, the five with
#'   the forecast's iterations and their input's dimension names and
#'   units); "ssb", the spawning stock biomass of each forecast year, a
#'   "MarQuant" of one age ("all") and no units; and "multiplier", the
#'   multipliers of the harvest pattern, shaped like "ssb".
#' @examples
#' ages <- 1:4
#' years <- 2021:2023
#' q <- function(v) MarTide::MarQuant(matrix(v, length(ages), length(years)),
#'                                    dimnames = list(age = ages, year = years))
#' one <- function(v) MarTide::MarQuant(matrix(v, 1, length(years)),
#'                                      dimnames = list(age = "all", year = years))
#' stk <- MarTide::MarStock(q(0), stock.n = q(c(1000, 600, 300, 200)),
#'                          catch.n = q(0), m = q(0.2),
#'                          harvest = q(c(0.1, 0.3, 0.5, 0.5)),
#'                          catch.wt = q(c(0.2, 0.5, 0.9, 1.4)),
#'                          stock.wt = q(c(0.2, 0.5, 0.9, 1.4)), mat = q(c(0, 0.5, 1, 1)),
#'                          harvest.spwn = q(0), m.spwn = q(0),
#'                          catch = one(0), stock = one(0))
#' fc <- forecast(stk, c(`2021` = 150, `2022` = 150, `2023` = 0))
#' fc$multiplier
#' all.equal(fc, forecastR(stk, c(`2021` = 150, `2022` = 150, `2023` = 0)))
#' all.equal(fc, forecastTree(stk, c(`2021` = 150, `2022` = 150, `2023` = 0)))
#' @export
forecast <- function(stock, target, maxF = 5) {
  s <- .forecastSetup(stock, target, maxF)
  .forecastResult(s, .Call(C_forecastStock, s$stock, s$target, s$maxF), views = TRUE)
}

#' @rdname forecast
#' @export
forecastTree <- function(stock, target, maxF = 5) {
  s <- .forecastSetup(stock, target, maxF)
  out <- .Call(C_forecastStockTree, s$stock, s$target, s$maxF)
  parts <- lapply(stats::setNames(nm = .outputSlots), function(name) slot(out$stock, name))
  .forecastResult(s, c(parts, out[c("ssb", "multiplier")]))
}

# The forecast's result from the native arrays `parts`: the five written
# slots, put into the stock in place of the input's, and the spawning stock
# biomass and multipliers. Native code writes arrays of its own layout; each
# gets the dimension names, units and iteration layout of the array it was
# made from (see MarTide::restoreMeta()): a slot its input slot's, the two
# results those of the target. `views` says that the parts are
# mar::QuantResult arrays made from those inputs (see .fromView()).
.forecastResult <- function(s, parts, views = FALSE) {
  restore <- if (views) .fromView else MarTide::restoreMeta
  stk <- s$stock
  for (name in .outputSlots)
    slot(stk, name, check = FALSE) <- restore(parts[[name]], slot(stk, name))
  list(stock = stk, ssb = restore(parts$ssb, s$target),
       multiplier = restore(parts$multiplier, s$target))
}

# restoreMeta() for a mar::QuantResult made from a view of `input`: the
# result carries the input's names and units already, and numbers its
# iterations as restoreMeta() numbers those of a widened input. Only an
# input's own iteration names are left to put back, which restoreMeta()
# does; the forecast's every call is spared its general checks otherwise.
.fromView <- function(result, input) {
  di <- dimnames(input)
  if (length(di) == 5L || identical(dimnames(result)[6L], di[6L])) result
  else MarTide::restoreMeta(result, input)
}
