# A synthetic stock of ten ages and fifty years through the native library
# and back: which values change, and which do not.
suppressPackageStartupMessages(library(MarTide))

set.seed(7)
ages <- 1:10
years <- 1971:2020
dn <- list(age = ages, year = years)
na <- length(ages)
ny <- length(years)

# Natural mortality: higher for the youngest ages, a little noise by year.
m <- outer(0.2 + 0.3 * exp(-ages), exp(rnorm(ny, 0, 0.05)))
# Fishing mortality: logistic selectivity times a yearly effort trend.
sel <- 1 / (1 + exp(-(ages - 3)))
f <- outer(sel, 0.2 + 0.4 * sin(seq(0, pi, length.out = ny)))
# Numbers at age: lognormal recruitment, survival exp(-(M + F)) down the
# cohorts, a plus group at age 10.
n <- matrix(0, na, ny)
n[1, ] <- 1e6 * exp(rnorm(ny, 0, 0.5))
n[-1, 1] <- n[1, 1] * exp(-cumsum(m[-na, 1] + f[-na, 1]))
for (j in 2:ny) {
  z <- m[, j - 1] + f[, j - 1]
  n[2:na, j] <- n[1:(na - 1), j - 1] * exp(-z[-na])
  n[na, j] <- n[na, j] + n[na, j - 1] * exp(-z[na])
}
wt <- matrix(1e-5 * (90 * (1 - exp(-0.2 * (ages + 0.5))))^3, na, ny)
catch.n <- f / (m + f) * (1 - exp(-(m + f))) * n

q <- function(x, units = "NA") MarQuant(x, dimnames = dn, units = units)
stk <- MarStock(q(n), m = q(m), harvest = q(f), stock.n = q(n),
                stock.wt = q(wt), catch.n = q(catch.n), catch.wt = q(wt),
                mat = q(matrix(pmin(1, pmax(0, ages - 2) / 3), na, ny)),
                name = "synthetic")
stk@range[["plusgroup"]] <- 10

quant_slots <- names(Filter(function(cl) cl == "MarQuant", getSlots("MarStock")))
cat("Stock '", stk@name, "': ages ", min(ages), "-", max(ages), ", years ",
    min(years), "-", max(years), ", ", length(quant_slots), " quant slots\n",
    sep = "")
cat("range in: ", paste(names(stk@range), stk@range, sep = "=", collapse = " "),
    "\n", sep = "")

back <- TestMarStock(stk)

cat("range out: ", paste(names(back@range), back@range, sep = "=", collapse = " "),
    "\n", sep = "")
cat("name out: ", if (length(back@name)) back@name else "none", "\n\n", sep = "")

cat("Natural mortality m in the first year, before and after the round trip:\n")
print(round(cbind(before = stk@m[, "1971", drop = TRUE],
                  after = back@m[, "1971", drop = TRUE]), 4))

# Values that differ, slot by slot: only m's first year may.
changed <- vapply(quant_slots, function(s) {
  sum(slot(back, s)@.Data != slot(stk, s)@.Data, na.rm = TRUE)
}, numeric(1))
cat("\nValues changed by slot (", sum(changed), " of ",
    length(quant_slots) * na * ny, "):\n", sep = "")
print(changed[changed > 0])
cat("Every other slot identical:",
    all(vapply(setdiff(quant_slots, "m"), function(s)
      identical(slot(back, s), slot(stk, s)), logical(1))), "\n")
cat("m after 1971 identical:",
    identical(back@m@.Data[, -1, , , ], stk@m@.Data[, -1, , , ]), "\n")
