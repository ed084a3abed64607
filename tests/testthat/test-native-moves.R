# Composites and containers as C++ values: moved, never copied, and read
# through const references.

test_that("composites and containers move with what they hold and leave their source empty", {
  skip_if_no_native("MarTideHarness")
  q <- quant(1:12 / 4, c(3, 2, 1, 1, 1, 2), years = 2000:2001)
  survey <- composite("MarIndexSurvey", range = c(0, 3, 3, 1991, 1994, 0.25, 0.5))
  catch <- composite("MarCatch", range = c(0, 3, 3, 1991, 1994))
  fleet <- unchecked_object("MarFleet", list(effort = q, catches = list(catch, catch)))
  cases <- list(
    list(class = "MarStock", x = composite("MarStock", range = c(0, 3, 3, 1991, 1994))),
    list(class = "MarBiol", x = composite("MarBiol", range = c(0, 3, 3, 1991, 1994))),
    list(class = "MarSR", x = composite("MarSR")),
    list(class = "MarCatch", x = catch),
    list(class = "MarFleet", x = fleet),
    list(class = "MarIndex", x = composite("MarIndex", range = c(0, 3, 3, 1991, 1994, 0, 1))),
    list(class = "MarIndexCom", x = composite("MarIndexCom", range = c(0, 3, 3, 1991, 1994, 0, 1))),
    list(class = "MarIndexSurvey", x = survey),
    list(class = "MarIndexAcoustic",
         x = composite("MarIndexAcoustic", range = c(0, 3, 3, 1991, 1994, 0, 1))),
    list(class = "MarIndices", x = MarIndices(MarIndex(q), MarIndex(q))),
    list(class = "MarQuant2", x = list(q, q[, 1])),
    list(class = "MarVector", x = c(`1990` = 1.5, `1991` = 2)),
    list(class = "MarBool", x = c(TRUE, NA, FALSE)),
    list(class = "Mar2D", x = matrix(1:6 / 2, 2, dimnames = list(c("1", "2"), c("0", "1", "2")))),
    list(class = "MarSRRVector", x = c("bevholt", "ricker")))
  for (case in cases) {
    res <- harness("harness_moves", case$class, case$x)
    label <- case$class
    # What was read moves along, whole, into a vector and over another object.
    expect_false(identical(res$value, res$empty), label = label)
    expect_identical(res$value, res$second, label = label)
    # Each object moved from is empty, as a default-constructed one.
    expect_identical(res$vector_source, res$empty, label = paste(label, "in the vector"))
    expect_identical(res$moved_from, res$empty, label = paste(label, "moved from"))
  }
})

test_that("a const quant array and a const quant array list are read through their const accessors", {
  skip_if_no_native("MarTideHarness")
  q <- quant(1:12 / 4, c(3, 2, 1, 1, 1, 2), ages = 2:4, years = 2000:2001)
  res <- harness("harness_const_reads", q, list(q))
  expect_true(res$flag)
  expect_identical(res$bounds, c(2L, 4L, 2000L, 2001L, 1L, 1L, 1L, 2L, 2L, 2001L))
  expect_identical(res$first, 0.25)
  expect_identical(res$at, 6 / 4)
  expect_true(res$list_flag)
  expect_false(harness("harness_const_reads", 1:3, list())$flag)
})

test_that("const objects give values that cannot be assigned to", {
  skip_if_no_compiler()
  # Whether a function of the given body, taking const objects, compiles:
  # NA when the compiler fails without a compilation error.
  compiles <- function(body) {
    res <- compile_snippet(c(
      "#include <MarTide.h>",
      "double f(const MarQuant& q, const MarQuant2& l, const MarIndices& ix,",
      "         const MarVector& v, const Mar2D& m) {",
      body, "}"))
    if (res$status == 0L) TRUE else if (any(grepl("error", res$output))) FALSE else NA
  }
  cases <- list(
    list(label = "reads of every accessor", compiles = TRUE,
         body = paste("return q.InitFlag() + q.minquant() + q.maxyr() + q.niters() +",
                      "q.mindim(1) + q(1, 1, 1, 1, 1, 1) + q.at(1, 1, 1, 1, 1, 1) +",
                      "l.n7() + l.minyr(1) + l.InitFlag(1) + l(1, 1, 1, 1, 1, 1, 1) +",
                      "ix.InitFlag() + ix.nIndex() + v(1) + m(1, 1) + m.maxdim(2);")),
    list(label = "InitFlag() = true", compiles = FALSE,
         body = "q.InitFlag() = true; return 0;"),
    list(label = "minquant() = 1", compiles = FALSE, body = "q.minquant() = 1; return 0;"),
    list(label = "an element written", compiles = FALSE,
         body = "q(1, 1, 1, 1, 1, 1) = 2; return 0;"),
    list(label = "a list's extent written", compiles = FALSE,
         body = "l.minyr(1) = 1; return 0;"),
    list(label = "an index list's flag written", compiles = FALSE,
         body = "ix.InitFlag() = true; return 0;"),
    list(label = "a vector element written", compiles = FALSE, body = "v(1) = 2; return 0;"))
  for (case in cases)
    expect_identical(compiles(case$body), case$compiles, label = case$label)
})

test_that("the containers' members are initialised where they are declared", {
  skip_if_no_compiler()
  res <- compile_snippet("#include <MarContainers.h>", "-Weffc++")
  skip_if(res$status != 0L || !any(grepl("g\\+\\+|gcc", compiler_command()[1])),
          "-Weffc++ is a GCC option")
  expect_identical(grep("MarContainers.h.*should be initialized", res$output, value = TRUE),
                   character())
})
