#' Inputs of a management-strategy evaluation
#'
#' Builds the list `p` that [mseRun()] takes, for a stock of `nages` ages
#' with `nhist` historical and `nproj` projection years and `niters`
#' iterations: a Beverton-Holt stock at its unfished equilibrium in the first
#' year, fished with a rising then easing historical F, lognormal
#' recruitment and observation errors, and a survey of ages 2 to 8 (those of
#' them the stock has) observed every year with lognormal errors. Every
#' element can be changed before the run; [mseRun()] says what each one is.
#'
#' The stock: natural mortality 0.2; selectivity, weight (kg) and maturity
#' logistic or von Bertalanffy in age; a plus group at the last age.
#' Recruitment `a S / (b + S)` gives half its maximum `a` (1e6) at a spawning
#' biomass of a tenth of the unfished one, `ssb0`; `Btrigger` is 30 % of
#' `ssb0` (the historical fishing leaves the stock below it at first) and
#' `Ftarget` 0.25.
#'
#' @param nages,nhist,nproj,niters the numbers of ages (two or more), of
#'   historical and projection years (one or more each) and of iterations.
#' @param seed the random seed of the deviations, or `NULL` to draw from the
#'   session's random stream. A seed is set with [set.seed()], which moves
#'   the session's stream as any call of it does.
#' @param rsd,osd,ssd the log-scale standard deviations of the recruitment
#'   and observation errors and of the survey's errors.
#' @return A list with the elements [mseRun()] takes, and `ssb0`, the
#'   unfished spawning biomass.
#' @examples
#' p <- mseParams(nages = 5, nhist = 10, nproj = 5, niters = 3, seed = 1)
#' str(p[c("ages", "pyears", "sr", "Btrigger", "survey")])
#' dim(p$rdev)
#' dim(p$sdev)
#' @export
mseParams <- function(nages = 15L, nhist = 40L, nproj = 20L, niters = 1000L,
                      seed = NULL, rsd = 0.4, osd = 0.2, ssd = 0.3) {
  count <- function(x, name, least)
    if (!is.numeric(x) || length(x) != 1L || is.na(x) || x < least || x != round(x))
      .mseStop(sprintf("'%s' must be a whole number of at least %d", name, least))
  count(nages, "nages", 2L)
  count(nhist, "nhist", 1L)
  count(nproj, "nproj", 1L)
  count(niters, "niters", 1L)
  if (!is.null(seed)) set.seed(seed)

  ages <- seq_len(nages)
  years <- as.integer(seq(2025L - nhist, length.out = nhist + nproj))
  pyears <- years[nhist + seq_len(nproj)]
  M <- 0.2
  sel <- 1 / (1 + exp(-1.5 * (ages - 3)))
  wt <- 5 * (1 - exp(-0.3 * ages))^3
  mat <- 1 / (1 + exp(-2 * (ages - 4)))
  # Unfished numbers per recruit, the last age a plus group.
  per_recruit <- exp(-M * (ages - 1))
  per_recruit[nages] <- per_recruit[nages] / (1 - exp(-M))
  a <- 1e6
  # Equilibrium: R = a S / (b + S) and S = R spr0 with b = S0 / 10 give
  # S0 = a spr0 - b, so S0 = a spr0 / 1.1.
  spr0 <- sum(per_recruit * wt * mat)
  ssb0 <- a * spr0 / 1.1
  b <- ssb0 / 10
  r0 <- a * ssb0 / (b + ssb0)
  t <- seq(0, 1, length.out = nhist)
  fhist <- 0.1 + 0.3 * sin(pi * t * 0.8)

  devs <- function(nyears, sd) {
    matrix(exp(stats::rnorm(nyears * niters, -sd^2 / 2, sd)), nyears, niters)
  }
  rdev <- devs(length(years), rsd)
  odev <- devs(nproj, osd)
  iters <- as.character(seq_len(niters))
  dimnames(rdev) <- list(year = as.character(years), iter = iters)
  dimnames(odev) <- list(year = as.character(pyears), iter = iters)
  # Drawn after the other errors, so that a seed gives those the draws it
  # gave before the survey was added.
  survey <- c(min(2L, nages), min(8L, nages))
  sages <- seq(survey[[1L]], survey[[2L]])
  sdev <- array(exp(stats::rnorm(length(sages) * length(years) * niters, -ssd^2 / 2, ssd)),
                c(length(sages), length(years), niters),
                dimnames = list(age = as.character(sages), year = as.character(years),
                                iter = iters))
  list(ages = ages, years = years, pyears = pyears, M = M, sel = sel, wt = wt,
       mat = mat, fhist = fhist, n1 = r0 * per_recruit, sr = c(a = a, b = b),
       Ftarget = 0.25, Btrigger = 0.3 * ssb0, fbar = c(min(3L, nages), min(6L, nages)),
       rdev = rdev, odev = odev, survey = survey,
       q = 1e-4 / (1 + exp(-(sages - survey[[1L]] + 1))), sdev = sdev, ssb0 = ssb0)
}
