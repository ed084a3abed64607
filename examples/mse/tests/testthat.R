library(testthat)
library(MarTideMSE)

test_check("MarTideMSE")
