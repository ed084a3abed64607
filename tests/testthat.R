library(testthat)
library(MarTide)

test_check("MarTide")
