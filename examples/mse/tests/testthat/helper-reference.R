# The model of mseRun() in plain R, on arrays of ages x years x iterations,
# written from its description and sharing no code with the package: the
# reference that the package's runs are tested against on the same draws.
reference_mse <- function(p) {
  na <- length(p$ages)
  ny <- length(p$years)
  ni <- ncol(p$rdev)
  nh <- ny - length(p$pyears)
  N <- F <- C <- array(NA_real_, c(na, ny, ni))
  surveyed <- match(p$survey[[1]], p$ages):match(p$survey[[2]], p$ages)
  I <- array(NA_real_, c(length(surveyed), ny, ni))
  ssb <- catch <- matrix(NA_real_, ny, ni)
  N[, 1, ] <- p$n1
  for (j in seq_len(ny)) {
    n <- matrix(N[, j, ], na, ni)
    ssb[j, ] <- colSums(n * p$wt * p$mat)
    I[, j, ] <- p$q * n[surveyed, , drop = FALSE] * p$sdev[, j, ]
    f <- if (j > nh) {
      obs <- ssb[j, ] * p$odev[j - nh, ]
      outer(p$sel, p$Ftarget * pmin(1, obs / p$Btrigger))
    } else {
      matrix(p$sel * p$fhist[j], na, ni)
    }
    z <- f + p$M
    F[, j, ] <- f
    C[, j, ] <- f / z * n * (1 - exp(-z))
    catch[j, ] <- colSums(matrix(C[, j, ], na, ni) * p$wt)
    if (j < ny) {
      survivors <- n * exp(-z)
      N[1, j + 1, ] <- p$sr[[1]] * ssb[j, ] / (p$sr[[2]] + ssb[j, ]) * p$rdev[j + 1, ]
      N[-1, j + 1, ] <- survivors[-na, ]
      N[na, j + 1, ] <- N[na, j + 1, ] + survivors[na, ]
    }
  }
  ages <- match(p$fbar[[1]], p$ages):match(p$fbar[[2]], p$ages)
  fbar <- apply(F[ages, , , drop = FALSE], c(2, 3), mean)
  list(N = N, F = F, C = C, ssb = ssb, catch = catch, fbar = fbar, I = I)
}

# Largest relative difference between two sets of numbers (NA where both
# are NA counts as agreement).
relative_difference <- function(x, y) {
  x <- as.vector(x)
  y <- as.vector(y)
  stopifnot(length(x) == length(y), identical(is.na(x), is.na(y)))
  ok <- !is.na(y)
  max(abs(x[ok] - y[ok]) / pmax(abs(y[ok]), .Machine$double.xmin))
}
