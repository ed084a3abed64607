library(testthat)
library(MarTideCpp11Example)
test_check("MarTideCpp11Example")
