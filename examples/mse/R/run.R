#' Run a management-strategy evaluation
#'
#' Steps an operating model of numbers at age through the years of `p`,
#' one year at a time for every iteration at once. Each projection year a
#' management procedure written in R observes the stock and sets the year's
#' fishing; one native step a year then writes the year's survey index, its
#' catch and the next year's numbers into a working stock and a working
#' survey index (see [MarTide::workingStock()]) where their arrays lie,
#' through `mar::WorkingQuant`.
#'
#' Each year y, in order:
#' * the spawning stock biomass at the start of the year,
#'   \eqn{SSB_y = \sum_a N_{y,a} wt_a mat_a}{SSB_y = sum over ages of N wt mat};
#' * the survey, at the start of the year: its index at each of its ages,
#'   \eqn{I_{y,a} = q_a N_{y,a} sdev_{y,a}}{I = q N sdev};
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
#' The run starts from the operating model's stock and survey of one
#' iteration, made and checked once and kept for the next run of the same
#' biology; the working forms widen the slots the step writes to every
#' iteration ([MarTide::expandIters()]), and nothing else is copied.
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
#'     observed SSB;
#'   * `survey = c(first, last)`, the ages of the survey, `q` its
#'     catchability at each of them and `sdev`, a survey ages x years x
#'     iterations array of its multipliers.
#' @return A list of class "mseResult": `stock`, the "MarStock" (stock.n,
#'   harvest, catch.n, catch.wt, stock.wt, mat and m, with catch the catch
#'   weight, the sum over ages of C wt, and every other slot NA), `survey`,
#'   the "MarIndexSurvey" whose `index` holds the survey of every year and
#'   iteration, and `ssb`, `fbar` and `catch`, each a "MarQuant" of one age
#'   ("all") by year and iteration. See [summary.mseResult()] and
#'   [plot.mseResult()].
#' @examples
#' p <- mseParams(nages = 6, nhist = 10, nproj = 5, niters = 50, seed = 1)
#' run <- mseRun(p)
#' summary(run)
#' dim(run$ssb)
#' dim(run$survey@index)
#' @export
mseRun <- function(p) {
  p <- .checkParams(p)
  ny <- length(p$years)
  ni <- ncol(p$rdev)
  nh <- ny - length(p$pyears)

  # Checked when it was made: the run checks its values once.
  om <- .operatingModel(p)
  ws <- workingStock(om$stock, check = FALSE)
  wi <- workingStock(om$survey, check = FALSE)
  # The slots the step writes get every iteration, in the working forms:
  # each widened array is theirs alone, so no write copies it again. The
  # biology keeps one iteration, which serves them all.
  expandIters(ws, ni, slots = c("stock.n", "harvest", "catch.n", "catch"))
  expandIters(wi, ni, slots = "index")

  # Years x iterations, written a row at a time in place.
  ssb <- fbar <- matrix(NA_real_, ny, ni)
  ssb[1L, ] <- sum(p$n1 * p$wt * p$mat)
  for (j in seq_len(ny)) {
    f <- if (j > nh) .harvestControl(ssb[j, ] * p$odev[j - nh, ], p)
         else p$sel * p$fhist[[j]]
    out <- .Call(C_mseStep, ws, wi, p$years[[j]], f, ssb[j, ],
                 if (j < ny) p$rdev[j + 1L, ], p$sr, p$fbar, p$q, p$sdev[, j, ])
    fbar[j, ] <- out$fbar
    if (j < ny) ssb[j + 1L, ] <- out$ssb
  }
  stock <- releaseStock(ws)
  # The quantities take the shape and names of the stock's catch (one age,
  # the years, every iteration); dim<- here changes the matrices in place.
  dim(ssb) <- dim(fbar) <- dim(stock@catch)
  names <- dimnames(stock@catch)
  structure(list(stock = stock, survey = releaseStock(wi),
                 ssb = MarQuant(ssb, dimnames = names, units = "kg"),
                 fbar = MarQuant(fbar, dimnames = names), catch = stock@catch),
            class = "mseResult", pyears = p$pyears, Btrigger = p$Btrigger)
}

# The management procedure: a hockey-stick rule on the observed spawning
# biomass, F at age (ages x iterations) of the coming year.
.harvestControl <- function(obs, p) {
  outer(p$sel, p$Ftarget * pmin(1, obs / p$Btrigger))
}

# The operating model of one iteration that a run starts from: its stock
# and its survey. They are kept for the next run: a run of the same biology
# and years (an evaluation runs many, over scenarios and chunks of
# iterations) starts from the same values, made and checked once.
.cache <- new.env(parent = emptyenv())

.operatingModel <- function(p) {
  key <- p[c("ages", "years", "M", "wt", "mat", "n1", "fbar", "survey")]
  if (!identical(.cache$key, key)) {
    .cache$om <- list(stock = .mseStock(p), survey = .mseSurvey(p))
    .cache$key <- key
  }
  .cache$om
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
  # checks.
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

# The survey of one iteration, its index NA until the run observes it, at
# the start of the year.
.mseSurvey <- function(p) {
  ages <- seq(p$survey[[1L]], p$survey[[2L]])
  index <- MarQuant(matrix(NA_real_, length(ages), length(p$years)),
                    dimnames = list(age = as.character(ages), year = as.character(p$years)))
  survey <- MarIndexSurvey(index, name = "survey", desc = "survey of mseRun()")
  survey@range[c("start", "end")] <- c(0, 0)
  survey
}

# Whether the doubles v are finite numbers, zero or positive: one native
# pass over the values, which are many (a number per year and iteration).
.finiteNonNegative <- function(v) .Call(C_mseDrawsFit, v)

# p as the run takes it, or an error that names what does not fit.
.checkParams <- function(p) {
  if (!is.list(p) || is.object(p)) .mseStop("'p' must be a list; mseParams() makes one")
  needed <- c("ages", "years", "pyears", "M", "sel", "wt", "mat", "fhist", "n1",
              "sr", "Ftarget", "Btrigger", "fbar", "rdev", "odev", "survey", "q", "sdev")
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
    if (!is.double(v)) storage.mode(v) <- "double"
    if (!.finiteNonNegative(v))
      .mseStop("p$", name, " must hold finite numbers, zero or positive")
    p[[name]] <- v
  }
  if (ncol(p$rdev) != ncol(p$odev))
    .mseStop("p$rdev and p$odev must have the same iterations (columns): ",
             ncol(p$rdev), " and ", ncol(p$odev))
  p$survey <- numbers("survey", 2L)
  if (!all(p$survey %in% p$ages) || p$survey[[1L]] > p$survey[[2L]])
    .mseStop("p$survey must be two ages of p$ages, the first not after the last")
  ns <- as.integer(p$survey[[2L]] - p$survey[[1L]] + 1)
  p$q <- numbers("q", ns)
  v <- p$sdev
  shape <- c(ns, ny, ncol(p$rdev))
  if (!is.array(v) || !is.numeric(v) || !identical(dim(v), shape))
    .mseStop("p$sdev must be an array of survey ages x years x iterations (",
             paste(shape, collapse = " x "), ")")
  if (!is.double(v)) storage.mode(v) <- "double"
  if (!.finiteNonNegative(v))
    .mseStop("p$sdev must hold finite numbers, zero or positive")
  p$sdev <- v
  p
}
