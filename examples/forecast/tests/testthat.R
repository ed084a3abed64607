library(testthat)
library(MarTideForecast)

test_check("MarTideForecast")
