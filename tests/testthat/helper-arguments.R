# The fixtures of the argument table: one valid object of each kind that the
# exported functions take, and files written from them.
argument_fixtures <- function(dir) {
  n <- MarQuant(matrix(c(100, 60, 30, 110, 65, 35, 120, 70, 40), 3),
                dimnames = list(age = 1:3, year = 2001:2003), units = "1000")
  total <- sumOver(n, "age")
  share <- function(v, units = "NA") MarQuant(n * 0 + v, units = units)
  stk <- MarStock(n, stock.n = n, catch.n = MarQuant(n * 0.2), landings.n = MarQuant(n * 0.2),
                  discards.n = MarQuant(n * 0), stock.wt = share(0.5, "kg"),
                  catch.wt = share(0.5, "kg"), landings.wt = share(0.5, "kg"),
                  discards.wt = share(0.5, "kg"), mat = share(1), m = share(0.2),
                  harvest = share(0.3, "f"), harvest.spwn = share(0), m.spwn = share(0))
  caught <- MarCatch(n, catch.n = n, catch.wt = share(0.5, "kg"), name = "trawl")
  survey <- MarIndexSurvey(index = n, effort = MarQuant(total * 0 + 1), name = "Q1")
  files <- writeVPAStock(stk, dir)
  tuning <- file.path(dir, "tuning.txt")
  writeVPAIndices(MarIndices(survey), tuning)
  list(
    quant = n, total = total, stock = stk, biol = MarBiol(n, n = n, m = share(0.2), wt = share(0.5, "kg"),
                                                            fec = share(1), spwn = share(0)),
    catch = caught, fleet = MarFleet(total, effort = total, catches = list(trawl = caught)),
    index = MarIndex(index = n, name = "i"), survey = survey,
    com = MarIndexCom(index = n), acoustic = MarIndexAcoustic(index = n),
    indices = MarIndices(survey), sr = MarSR(ssb = total, rec = MarQuant(total * 2)),
    files = files, tuning = tuning, dir = dir)
}

# A class that no MarTide function knows.
setClass("argumentTableForeign", representation(v = "numeric"))
