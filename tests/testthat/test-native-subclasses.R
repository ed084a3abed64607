# Objects of classes that contain the package's classes, as users and other
# packages define them, read by the native library through .Call directly.

test_that("the class predicates hold for objects of classes that contain the class", {
  where <- define_subclasses()
  on.exit(remove_subclasses(where), add = TRUE)
  q <- quant(1:6 / 2, c(3, 2, 1, 1, 1), years = 2000:2001)
  cases <- list(
    list(label = "a subclass of the quant array", x = new("SubQuant", q, origin = "model"),
         true = "isMarQuant"),
    list(label = "a subclass of a subclass", x = new("SubSubQuant", q), true = "isMarQuant"),
    list(label = "a subclass of the stock", x = new("SubStock"), true = "isMarStock"),
    list(label = "a subclass of the survey index", x = new("SubSurvey"),
         true = "isMarIndexSurvey"),
    list(label = "a class that R coerces to a quant array",
         x = new("CoercedQuant", values = 1)),
    list(label = "an S3 class vector whose first class is not defined, as inherits() has it",
         x = structure(1, class = c("Other", "MarQuant")), true = "isMarQuant"),
    # No class has such a name; R's is() raises on it.
    list(label = "a first class name longer than any symbol R installs",
         x = structure(1, class = c(strrep("a", 20000), "MarStock")), true = "isMarStock",
         r_raises = TRUE))
  for (case in cases) {
    expect_identical(harness("harness_predicates", case$x), only(case$true),
                     label = case$label)
    # R's own answer agrees, but for the extension by coercion.
    if (!is.null(case$true) && is.null(case$r_raises))
      expect_true(is(case$x, predicate_classes[[case$true]]), label = case$label)
  }
  expect_true(is(new("CoercedQuant", values = 1), "MarQuant"))
})

test_that("native readers read an object of a subclass as its class and write the class", {
  where <- define_subclasses()
  on.exit(remove_subclasses(where), add = TRUE)
  q <- quant(c(1:11, NA) / 4, c(3, 2, 1, 1, 1, 2), years = 2000:2001)
  range <- c(min = 0, max = 3, plusgroup = 3, minyear = 1991, maxyear = 1994)
  stock <- covering_composite("MarStock", range)
  biol <- covering_composite("MarBiol", range)
  survey <- covering_composite("MarIndexSurvey", c(range, start = 0.25, end = 0.5))
  fit <- composite("MarSR")
  indices <- MarIndices(list_index(1), list_index(2))
  # Each reader with the object of the class, an empty object of it and the
  # object of the subclass; the call gives what the reader read.
  cases <- list(
    list(label = "a view (a survive()-style read)", dlls = available_view_dlls(),
         call = function(dll, x) view_call(dll, "view_read", x, 2L)[c("flag", "values")],
         x = q, empty = new("MarQuant"), sub = new("SubQuant", q, origin = "model")),
    list(label = "a result shaped like a view", dlls = available_view_dlls(),
         call = function(dll, x) view_call(dll, "view_result", x, 2L, TRUE)$value,
         x = q, empty = new("MarQuant"), sub = new("SubSubQuant", q)),
    list(label = "the tree's constructor", dlls = test_dlls(),
         call = function(dll, x) entry(dll, "TestMarQuant", x),
         x = q, empty = new("MarQuant"), sub = new("SubQuant", q)),
    list(label = "a stock", dlls = test_dlls(),
         call = function(dll, x) entry(dll, "TestMarStock", x),
         x = stock, empty = new("MarStock"),
         sub = new("SubStock", stock, note = "survey")),
    list(label = "a stock through the harness's constructor", dlls = "MarTideHarness",
         call = function(dll, x) harness("harness_stock", x, "construct", NULL)$value,
         x = stock, empty = new("MarStock"), sub = new("SubStock", stock)),
    list(label = "a population", dlls = test_dlls(),
         call = function(dll, x) entry(dll, "TestMarBiol", x),
         x = biol, empty = new("MarBiol"), sub = new("SubBiol", biol)),
    list(label = "a survey index", dlls = "MarTideHarness",
         call = function(dll, x) harness("harness_indexsurvey", x, "construct", NULL)$value,
         x = survey, empty = new("MarIndexSurvey"), sub = new("SubSurvey", survey)),
    list(label = "a stock-recruitment fit", dlls = "MarTideHarness",
         call = function(dll, x) harness("harness_sr", x, 1, NULL)$value,
         x = fit, empty = new("MarSR"), sub = new("SubSR", fit)),
    list(label = "an index list", dlls = "MarTideHarness",
         call = function(dll, x) harness("harness_indices", x, NULL)[c("nindex", "value")],
         x = indices, empty = MarIndices(), sub = new("SubIndices", indices)))
  for (case in cases) {
    for (dll in case$dlls) {
      if (dll == "MarTideHarness" && !native_available(dll)) next
      label <- paste(dll, case$label)
      read <- case$call(dll, case$x)
      expect_false(identical(read, case$call(dll, case$empty)), label = label)
      expect_identical(case$call(dll, case$sub), read, label = label)
    }
  }
})
