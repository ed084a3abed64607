# Two surveys of different ages and years, and a biomass index of one age
# "all": the shapes that a list of indices takes from real tuning files.
survey_fixture <- function(ages, years, offset = 0, class = "MarIndexSurvey",
                           name = "") {
  d <- c(length(ages), length(years))
  q <- MarQuant(matrix(seq_len(prod(d)) + offset, d[1L], d[2L]),
                dimnames = list(age = ages, year = years), units = "NA")
  switch(class,
         MarIndexSurvey = MarIndexSurvey(index = q, name = name),
         MarIndexAcoustic = MarIndexAcoustic(index = q, name = name),
         MarIndexCom = MarIndexCom(index = q, name = name),
         MarIndex = MarIndex(index = q, name = name))
}

mixed_indices <- function() {
  MarIndices(list(
    Q1 = survey_fixture(1:3, 2001:2004),
    Q4 = survey_fixture(2:4, 2003:2006, offset = 100, class = "MarIndex"),
    acoustic = survey_fixture("all", 2002:2005, offset = 1000,
                              class = "MarIndexAcoustic")))
}
