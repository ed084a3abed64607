#' Run a management-strategy evaluation
#'
#' Steps an operating model of numbers at age through the years of `p`,
#' one year at a time for every iteration at once. Each projection year a
#' management procedure written in R observes the stock and sets the year's
#' fishing; one native step a year then writes the year's catch and the next
#' year's numbers into a working stock (see [MarTide::workingStock()]) where
#' its arrays lie, through `mar::WorkingQuant`.
#'
#' Each year y, in order:
#' * the spawning stock biomass at the start of the year,
#'   \eqn{SSB_y = \sum_a N_{y,a} wt_a mat_a}{SSB_y = sum over ages of N wt mat};
#' * in a historical year \eqn{F_{y,a} = sel_a fhist_y}; in a projection
#'   year the management procedure sees \eqn{obs = SSB_y odev_y} and sets
#'   \eqn{F_{y,a} = sel_a Ftarget \min(1, obs / Btrigger)}{F = sel Ftarget
#'   min(1, obs / Btrigger)}, a hockey-stick harvest control rule;
#' * the catch at age \eqn{C = F / (F + M) N (1 - e^{-(F + M)})};
#' * unless y is the last year, the numbers of the next year: recruits
#'   \eqn{a SSB_y / (b + SSB_y) rdev_{y+1}} at the first age, survivors
#'   \eqn{N_{y,a} e^{-Z_{y,a}}} at the next age, and those of the last age
#'   added to the last age (a plus group).
#'
#' @param p a list (see [mseParams()] for one) of
#'   * `ages` and `years`, whole numbers in steps of one (two or more ages;
#'     the historical years, then the projection years), and `pyears`, the
#'     projection years: the last years of `years`, after one historical
#'     year at least;
#'   * `M`, the natural mortality, one number;
#'   * `sel`, `wt` and `mat`, the selectivity, weight and maturity at age;
#'   * `fhist`, the F multiplier of each historical year;
#'   * `n1`, the numbers at age of the first year (for every iteration);
#'   * `sr = c(a, b)`, the Beverton-Holt recruitment, R = a S / (b + S);
#'   * `Ftarget` and `Btrigger`, of the harvest control rule;
#'   * `fbar = c(first, last)`, the ages of the mean F;
#'   * `rdev`, a years x iterations matrix of recruitment multipliers (the
#'     first year's row is not used: `n1` is the first year);
#'   * `odev`, a projection years x iterations matrix of multipliers of the
#'     observed SSB.
#' @return A list of class "mseResult": `stock`, the "MarStock" (stock.n,
#'   harvest, catch.n, catch.wt, stock.wt, mat and m, with catch the catch
#'   weight, the sum over ages of C wt, and every other slot NA), and
#'   `ssb`, `fbar` and `catch`, each a "MarQuant" of one age ("all") by
#'   year and iteration. See [summary.mseResult()] and [plot.mseResult()].
#' @examples
#' p <- mseParams(nages = 6, nhist = 10, nproj = 5, niters = 50, seed = 1)
#' run <- mseRun(p)
#' summary(run)
#' dim(run$ssb)
#' @export
mseRun <- function(p) {
  p <- .checkParams(p)
  na <- length(p$ages)
  ny <- length(p$years)
  ni <- ncol(p$rdev)
  nh <- ny - length(p$pyears)

  ws <- workingStock(.mseStock(p))
  # The slots the step writes get every iteration: one write of the first
  # year widens each, once (the step then writes the year itself).
  first <- p$years[[1L]]
  writeYears(ws, "stock.n", first, rep(p$n1, ni))
  writeYears(ws, "harvest", first, rep(NA_real_, na * ni))
  writeYears(ws, "catch.n", first, rep(NA_real_, na * ni))
  writeYears(ws, "catch", first, rep(NA_real_, ni))

  # Years x iterations, written a row at a time in place.
  ssb <- fbar <- matrix(NA_real_, ny, ni)
  ssb[1L, ] <- sum(p$n1 * p$wt * p$mat)
  for (j in seq_len(ny)) {
    f <- if (j > nh) .harvestControl(ssb[j, ] * p$odev[j - nh, ], p)
         else p$sel * p$fhist[[j]]
    out <- .Call(C_mseStep, ws, p$years[[j]], f, ssb[j, ],
                 if (j < ny) p$rdev[j + 1L, ], p$sr, p$fbar)
    fbar[j, ] <- out$fbar
    if (j < ny) ssb[j + 1L, ] <- out$ssb
  }
  stock <- releaseStock(ws)
  structure(list(stock = stock, ssb = .byYear(ssb, p$years, ni),
                 fbar = .byYear(fbar, p$years, ni), catch = stock@catch),
            class = "mseResult", pyears = p$pyears, Btrigger = p$Btrigger)
}

# The management procedure: a hockey-stick rule on the observed spawning
# biomass, F at age (ages x iterations) of the coming year.
.harvestControl <- function(obs, p) {
  outer(p$sel, p$Ftarget * pmin(1, obs / p$Btrigger))
}

# The operating model's stock of one iteration: the first year's numbers,
# the biology of every year, and NA where the run writes. Spawning happens
# at the start of the year.
.mseStock <- function(p) {
  na <- length(p$ages)
  ny <- length(p$years)
  dn <- list(age = as.character(p$ages), year = as.character(p$years))
  atAge <- function(v, units = "NA") MarQuant(matrix(v, na, ny), dimnames = dn, units = units)
  n <- matrix(NA_real_, na, ny)
  n[, 1L] <- p$n1
  # Slots of the same values share one object: each MarQuant() costs its
  # checks, and a run makes the stock anew.
  unknown <- atAge(NA_real_)
  wt <- atAge(p$wt, "kg")
  none <- atAge(0)
  MarStock(unknown, name = "mse", desc = "operating model of mseRun()",
           stock.n = atAge(n), harvest = unknown, catch.n = unknown,
           catch.wt = wt, stock.wt = wt, mat = atAge(p$mat), m = atAge(p$M),
           harvest.spwn = none, m.spwn = none,
           catch = MarQuant(matrix(NA_real_, 1L, ny),
                            dimnames = list(age = "all", year = dn$year), units = "kg"),
           range = c(min = p$ages[[1L]], max = p$ages[[na]], plusgroup = p$ages[[na]],
                     minyear = p$years[[1L]], maxyear = p$years[[ny]],
                     fbar.min = p$fbar[[1L]], fbar.max = p$fbar[[2L]]))
}

# A quant array of one age from a years x iterations matrix.
.byYear <- function(v, years, ni) {
  dim(v) <- c(1L, length(years), 1L, 1L, 1L, ni)
  MarQuant(v, dimnames = list(age = "all", year = years))
}

# p as the run takes it, or an error that names what does not fit.
.checkParams <- function(p) {
  if (!is.list(p) || is.object(p)) .mseStop("'p' must be a list; mseParams() makes one")
  needed <- c("ages", "years", "pyears", "M", "sel", "wt", "mat", "fhist", "n1",
              "sr", "Ftarget", "Btrigger", "fbar", "rdev", "odev")
  missing <- setdiff(needed, names(p))
  if (length(missing))
    .mseStop("'p' lacks ", paste0("\"", missing, "\"", collapse = ", "),
             "; mseParams() makes a complete one")
  numbers <- function(name, n = NULL, positive = FALSE) {
    v <- p[[name]]
    if (!is.numeric(v) || anyNA(v) || any(!is.finite(v)))
      .mseStop("p$", name, " must hold finite numbers")
    if (!is.null(n) && length(v) != n)
      .mseStop("p$", name, " must hold ", n, " number", if (n != 1L) "s",
               ", not ", length(v))
    if (any(v < 0) || (positive && any(v == 0)))
      .mseStop("p$", name, " must be ", if (positive) "positive" else "zero or positive")
    as.double(v)
  }
  steps <- function(name, least) {
    v <- p[[name]]
    if (!is.numeric(v) || length(v) < least || anyNA(v) || any(v != round(v)) ||
        any(diff(v) != 1))
      .mseStop("p$", name, " must be ", least, " or more whole numbers in steps of one")
    as.integer(v)
  }
  p$ages <- steps("ages", 2L)
  p$years <- steps("years", 2L)
  na <- length(p$ages)
  ny <- length(p$years)
  py <- p$pyears
  if (!is.numeric(py) || !length(py) || length(py) >= ny || anyNA(py) ||
      !identical(as.integer(py), p$years[ny - rev(seq_along(py)) + 1L]))
    .mseStop("p$pyears must be the last years of p$years, after one historical year at least")
  p$pyears <- as.integer(py)
  nh <- ny - length(py)
  for (name in c("sel", "wt", "mat", "n1")) p[[name]] <- numbers(name, na)
  p$M <- numbers("M", 1L)
  p$fhist <- numbers("fhist", nh)
  p$sr <- numbers("sr", 2L, positive = TRUE)
  p$Ftarget <- numbers("Ftarget", 1L)
  p$Btrigger <- numbers("Btrigger", 1L, positive = TRUE)
  p$fbar <- numbers("fbar", 2L)
  if (!all(p$fbar %in% p$ages) || p$fbar[[1L]] > p$fbar[[2L]])
    .mseStop("p$fbar must be two ages of p$ages, the first not after the last")
  for (name in c("rdev", "odev")) {
    v <- p[[name]]
    rows <- if (name == "rdev") ny else length(py)
    if (!is.matrix(v) || !is.numeric(v) || nrow(v) != rows)
      .mseStop("p$", name, " must be a matrix of ", rows, " rows (",
               if (name == "rdev") "years" else "projection years", ") by iterations")
    if (!ncol(v))
      .mseStop("p$", name, " must have one column (iteration) at least")
    # min() and max() read the values without a copy, as range() makes.
    if (anyNA(v) || min(v) < 0 || max(v) == Inf)
      .mseStop("p$", name, " must hold finite numbers, zero or positive")
    if (!is.double(v)) storage.mode(v) <- "double"
    p[[name]] <- v
  }
  if (ncol(p$rdev) != ncol(p$odev))
    .mseStop("p$rdev and p$odev must have the same iterations (columns): ",
             ncol(p$rdev), " and ", ncol(p$odev))
  p
}
