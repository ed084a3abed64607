# A synthetic stock in numbers at age and weights at age, through the
# native library and back.
suppressPackageStartupMessages(library(MarTide))

set.seed(42)
ages <- 1:8
years <- 1991:2020

# Numbers at age: recruitment varies by year, survival is exp(-Z).
recruits <- round(1e6 * exp(rnorm(length(years), 0, 0.4)))
z <- 0.2 + 0.3 * (ages >= 3)
n <- matrix(0, length(ages), length(years))
for (j in seq_along(years)) n[, j] <- recruits[j] * exp(-cumsum(c(0, z[-1])))
stock.n <- MarQuant(n, dimnames = list(age = ages, year = years), units = "1")

# Weights at age (kg) from a von Bertalanffy length and a length-weight law.
len <- 80 * (1 - exp(-0.25 * (ages + 0.5)))
wt <- 1e-5 * len^3
stock.wt <- MarQuant(matrix(wt, length(ages), length(years)),
                     dimnames = list(age = ages, year = years), units = "kg")

cat("Quant array: ", paste(dim(stock.n), collapse = " x "),
    " (age x year x unit x season x area)\n", sep = "")
cat("Ages", min(ages), "to", max(ages), "- years", min(years), "to", max(years), "\n\n")

# Round trip: the native side doubles the first year, every age.
back <- TestMarQuant(stock.n)
changed <- which(back@.Data != stock.n@.Data, arr.ind = TRUE)
cat("Round trip: ", nrow(changed), " values changed, all in year ",
    unique(dimnames(back)$year[changed[, "year"]]), "\n", sep = "")
print(cbind(before = stock.n[, "1991", drop = TRUE],
            after = back[, "1991", drop = TRUE]))
cat("Everything else identical:",
    identical(back@.Data[, -1, , , ], stock.n@.Data[, -1, , , ]), "\n\n")

# Catch weight by metier: catch numbers of one metier times weight, divided
# by the fraction of the catch that metier takes, matched by age and year.
catch.n <- MarQuant(round(n * 0.15), dimnames = list(age = ages, year = years))
share <- MarQuant(matrix(rep(c(0.6, 0.4, 0.5), length.out = length(years)),
                         length(ages), length(years), byrow = TRUE),
                  dimnames = list(age = ages, year = years))
w <- catchesWtByMetier(catch.n, stock.wt, share)
cat("Catch weight by metier (tonnes), last five years:\n")
print(round(colSums(w@.Data[, as.character(2016:2020), 1, 1, 1]) / 1000, 1))
cat("Same as catch.n * stock.wt / share in R:",
    isTRUE(all.equal(w@.Data, catch.n@.Data * stock.wt@.Data / share@.Data)), "\n")
