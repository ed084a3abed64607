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
print(cbind(before = stock.n[, "1991", 1, 1, 1], after = back[, "1991", 1, 1, 1]))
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

# A fleet of three catches, each with its own ages and years, through the
# native fleet: every catch is held slot by slot in quant array lists.
catch_of <- function(ages, years, scale) {
  shape <- MarQuant(matrix(0, length(ages), length(years)),
                    dimnames = list(age = ages, year = years))
  landed <- MarQuant(round(scale * outer(exp(-0.3 * seq_along(ages)), seq_along(years))),
                     dimnames = list(age = ages, year = years))
  MarCatch(shape, landings.n = landed, catch.n = landed)
}
catches <- list(trawl = catch_of(1:8, 1991:2020, 1000),
                gillnet = catch_of(3:8, 2001:2020, 300),
                longline = catch_of(5:10, 2011:2020, 50))
fleet <- MarFleet(MarQuant(matrix(1, 1, 30), dimnames = list(age = "all", year = years)),
                  catches = catches)
back <- TestMarFleet(fleet)
cat("\nFleet round trip:", length(back@catches), "catches, in their order\n")
for (i in seq_along(catches)) {
  dn <- dimnames(back@catches[[i]]@landings.n)
  cat(sprintf("  %-8s ages %s-%s, years %s-%s, landings.n unchanged: %s\n",
              names(catches)[i], dn$age[1], dn$age[length(dn$age)], dn$year[1],
              dn$year[length(dn$year)],
              identical(back@catches[[i]]@landings.n, catches[[i]]@landings.n)))
}
cat("Reset by the round trip: the list's names (now ", deparse(names(back@catches)),
    ") and each catch's range (now ", paste(back@catches[[1]]@range, collapse = " "),
    ")\n", sep = "")
