library(testthat)
library(MarTideRcppExample)
test_check("MarTideRcppExample")
