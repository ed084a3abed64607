# n() is both the accessor of a population's numbers and dplyr's count of
# rows; each must work whichever package was attached last.

test_that("n() counts rows inside dplyr's verbs and gives a population's numbers, in either attach order", {
  skip_if_not_installed("dplyr")
  common <- c(
    'suppressWarnings(suppressMessages({ %s }))',
    'df <- data.frame(g = c("a", "a", "b"), v = 1:3)',
    'rows <- dplyr::summarise(dplyr::group_by(df, g), rows = n())$rows',
    'biol <- MarTide::MarBiol(n = MarTide::MarQuant(matrix(7, 1, 2)))',
    'numbers <- as.vector(MarTide::n(biol))',
    'bare <- tryCatch(as.vector(n(biol)), error = function(e) "masked")',
    'outside <- tryCatch(n(), error = function(e) "outside")',
    'cat(rows, "|", numbers, "|", bare, "|", outside != "outside", "\\n")')
  cases <- list(
    list(label = "dplyr attached first, MarTide last",
         attach = "library(dplyr); library(MarTide)", bare = "7 7"),
    list(label = "MarTide attached first, dplyr last",
         attach = "library(MarTide); library(dplyr)", bare = "masked"))
  for (case in cases) {
    code <- common
    code[1] <- sprintf(code[1], case$attach)
    out <- run_r(code, libs = .libPaths())
    line <- trimws(strsplit(tail(out, 1), "|", fixed = TRUE)[[1]])
    expect_identical(line[1], "2 1", label = case$label)
    expect_identical(line[2], "7 7", label = case$label)
    expect_identical(line[3], case$bare, label = case$label)
    # n() outside a verb is an error, from dplyr's n() or from the accessor.
    expect_identical(line[4], "FALSE", label = case$label)
  }
})

test_that("n() with arguments but no population says what it takes", {
  expect_error(n(, 1), "n\\(object\\) gives the numbers of a population", class = "martideInputError")
})
