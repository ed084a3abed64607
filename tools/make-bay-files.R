# Writes the synthetic file set in inst/extdata/bay: a stock of seven ages
# simulated forwards from made-up recruitment, selectivity and fishing
# mortality, its inputs in the four layouts of the quantity files, and a
# tuning file of two surveys that sample it. Run from the package root:
#
#   Rscript tools/make-bay-files.R

set.seed(2207)
dir <- file.path("inst", "extdata", "bay")
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
title <- "Synthetic bay stock"

ages <- 1:7
catch_years <- 2001:2015
years <- 2001:2016                      # the biology runs a year further
na <- length(ages); ny <- length(years)

m <- 0.2
sel <- c(0.1, 0.4, 0.8, 1, 1, 1, 1)
fy <- round(c(seq(0.55, 0.3, length.out = length(catch_years)), 0.3) *
            exp(rnorm(length(years), 0, 0.1)), 3)
f <- outer(sel, fy)
z <- f + m
recruits <- round(5000 * exp(rnorm(ny, 0, 0.35)))
n <- matrix(0, na, ny)
n[, 1] <- recruits[1] * exp(-cumsum(c(0, z[-na, 1])))
for (y in 2:ny) {
  n[1, y] <- recruits[y]
  n[2:na, y] <- n[1:(na - 1), y - 1] * exp(-z[1:(na - 1), y - 1])
  n[na, y] <- n[na, y] + n[na, y - 1] * exp(-z[na, y - 1])
}
n <- round(n, 1)
caught <- seq_along(catch_years)
catch_n <- round(f[, caught] / z[, caught] * (1 - exp(-z[, caught])) * n[, caught], 1)
wt <- c(0.15, 0.3, 0.5, 0.7, 0.9, 1.05, 1.25)
catch_wt <- round(wt * matrix(exp(rnorm(na * length(caught), 0, 0.05)), na), 3)
stock_wt <- round(wt * 0.9 * matrix(exp(rnorm(na * ny, 0, 0.05)), na), 3)
landings <- round(colSums(catch_n * catch_wt))
mat <- c(0, 0.2, 0.6, 0.9, 1, 1, 1)

header <- function(what, code, from, to, layout, first = 1, last = 7)
  c(paste(title, what), paste(1, code), paste(from, to), paste(first, last), layout)
table_rows <- function(x, digits) {
  apply(x, 2, function(v) paste(formatC(v, format = "f", digits = digits,
                                        width = 9), collapse = ""))
}
write <- function(file, lines) writeLines(lines, file.path(dir, file))

write("landings.txt", c(header("landings (t)", 1, 2001, 2015, 5), landings))
# Rows of catch numbers end with their year, as some files have them.
write("catch-n.txt", c(header("catch numbers (thousands)", 2, 2001, 2015, 1),
                       paste0(table_rows(catch_n, 1), "   ! ", catch_years)))
write("catch-wt.txt", c(header("catch weights (kg)", 3, 2001, 2015, 1),
                        table_rows(catch_wt, 3)))
write("stock-wt.txt", c(header("stock weights (kg)", 4, 2001, 2016, 1),
                        table_rows(stock_wt, 3)))
write("natural-mortality.txt", c(header("natural mortality", 5, 2001, 2016, 3), m))
write("maturity.txt", c(header("maturity", 6, 2001, 2016, 2), paste(mat, collapse = " ")))
write("f-before-spawning.txt", c(header("F before spawning", 7, 2001, 2016, 3), 0))
write("m-before-spawning.txt", c(header("M before spawning", 8, 2001, 2016, 3), 0))
write("harvest.txt", c(header("fishing mortality", 9, 2001, 2015, 1),
                       table_rows(round(f[, caught], 4), 4)))
write("stock-n.txt", c(header("stock numbers (thousands)", 10, 2001, 2016, 1),
                       table_rows(n, 1)))
write("index.txt", c(title, 1, "landings.txt", "catch-n.txt", "catch-wt.txt",
                     "stock-wt.txt", "natural-mortality.txt", "maturity.txt",
                     "f-before-spawning.txt", "m-before-spawning.txt"))

# Two surveys of their own years and ages, sampling the numbers at their
# time of year with a catchability at age and lognormal noise.
survey <- function(name, from, to, alpha, beta, a, q, effort) {
  yi <- match(from:to, years)
  ai <- match(a, ages)
  mid <- (alpha + beta) / 2
  zz <- z[ai, yi, drop = FALSE]
  idx <- q * n[ai, yi] * exp(-mid * zz) * rep(effort, each = length(ai)) *
    exp(rnorm(length(ai) * length(yi), 0, 0.25))
  rows <- apply(rbind(effort, round(idx, 1)), 2, paste, collapse = " ")
  c(name, paste(from, to), paste(1, 1, alpha, beta), paste(min(a), max(a)), rows)
}
write("tuning.txt", c(paste(title, "surveys"), 102,
                      survey("Bay trawl survey Q1   ", 2003, 2016, 0, 0.25, 1:5,
                             c(0.002, 0.004, 0.005, 0.005, 0.004), 1),
                      survey("Autumn acoustic survey", 2006, 2015, 0.75, 0.85, 2:6,
                             c(0.01, 0.012, 0.012, 0.01, 0.008),
                             round(runif(10, 80, 120)))))
