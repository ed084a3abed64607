# The quant slots of an index with their units, for comparing an index with
# one read back (which has the range its constructor derives).
index_slots <- function(x) {
  lapply(stats::setNames(nm = MarTide:::.quantSlots[[class(x)[1L]]]),
         function(s) slot(x, s))
}

test_that("a list of indices comes back from its data frame, fleet by fleet", {
  ix <- mixed_indices()
  df <- as.data.frame(ix)
  expect_identical(names(df)[1:2], c("fleet", "slot"))
  expect_identical(levels(df$fleet), c("Q1", "Q4", "acoustic"))
  # Ages 1-4 beside "all": names throughout.
  expect_type(df$age, "character")
  back <- MarIndices(df)
  expect_identical(names(back), names(ix))
  for (k in seq_along(ix)) {
    expect_identical(class(back[[k]]), class(ix[[k]]))
    expect_identical(index_slots(back[[k]]), index_slots(ix[[k]]))
    expect_identical(back[[k]]@name, names(ix)[k])
  }
})

test_that("through a CSV file each fleet's class follows its slots", {
  ix <- MarIndices(list(
    s = survey_fixture(1:2, 2001:2002), i = survey_fixture(1:2, 2001:2002, class = "MarIndex"),
    c = survey_fixture(1:2, 2001:2002, class = "MarIndexCom"),
    a = survey_fixture(1:2, 2001:2002, class = "MarIndexAcoustic")))
  csv <- tempfile(fileext = ".csv")
  on.exit(unlink(csv))
  utils::write.csv(as.data.frame(ix), csv, row.names = FALSE)
  back <- MarIndices(utils::read.csv(csv))
  expect_identical(vapply(back, function(i) class(i)[1L], ""),
                   c(s = "MarIndexSurvey", i = "MarIndex", c = "MarIndexCom",
                     a = "MarIndexAcoustic"))
  for (k in seq_along(ix))
    expect_equal(index(back[[k]])@.Data, index(ix[[k]])@.Data)
})

test_that("one index is read from the rows of one fleet and refused from several", {
  ix <- mixed_indices()
  df <- as.data.frame(ix)
  one <- MarIndexSurvey(df[df$fleet == "Q1", ], name = "Q1")
  expect_identical(index_slots(one), index_slots(ix[["Q1"]]))
  err <- tryCatch(MarIndexSurvey(df), error = identity)
  expect_s3_class(err, "martideInputError")
  expect_match(conditionMessage(err), "holds 3 fleets .*MarIndices\\(df\\)")
  bad <- df
  bad$fleet[2] <- NA
  expect_error(MarIndices(bad), "every row needs its fleet", class = "martideInputError")
})
