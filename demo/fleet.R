# A fleet of three catches, each with its own ages and years, through the
# native library and back.
suppressPackageStartupMessages(library(MarTide))

years <- 1991:2020

# The native fleet holds every catch slot by slot in quant array lists.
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
cat("Fleet round trip:", length(back@catches), "catches, in their order\n")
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
