# The layer order of the native sources (tools/check-layers.R): the source
# tree keeps it, and the check sees each way an include can break it.

layer_tool <- function() {
  tool <- file.path("..", "..", "tools", "check-layers.R")
  if (!file.exists(tool)) {
    if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true"))
      stop("tools/check-layers.R is not beside the tests")
    skip("the source tree's tools/ is not beside the tests")
  }
  env <- new.env()
  sys.source(tool, envir = env)
  env
}

# A small tree in the layout of src/ and inst/include: each file named with
# the lines it holds.
plant_tree <- function(files) {
  root <- tempfile("layers")
  for (path in names(files)) {
    dir.create(dirname(file.path(root, path)), recursive = TRUE, showWarnings = FALSE)
    writeLines(files[[path]], file.path(root, path))
  }
  root
}

test_that("no include of the native sources runs back up the layer order", {
  tool <- layer_tool()
  expect_identical(tool$check_layers(file.path("..", "..")), character())
})

test_that("the layer check refuses an include from a lower layer, from a sibling and of a path that is gone", {
  tool <- layer_tool()
  sound <- list(
    "inst/include/MarHelpers.h" = "#include <R.h>",
    "inst/include/MarQuant.h" = '#include "MarHelpers.h"',
    "inst/include/MarStock.h" = '#include "MarQuant.h"',
    "inst/include/MarIndex.h" = '#include "MarQuant.h"',
    "src/helpers/names.h" = "// names",
    "src/quant/quant_layout.h" = c('#include "../helpers/names.h"', '#include "MarQuant.h"'),
    "src/composite/composite.h" = '#include "../quant/quant_layout.h"',
    "src/stock/MarStock.cpp" = c('#include "MarStock.h"', '#include "../composite/composite.h"'),
    "src/index/MarIndex.cpp" = '#include "MarIndex.h"',
    "src/init.cpp" = c('#include "MarStock.h"', '#include "MarIndex.h"'))
  cases <- list(
    list(label = "the sound tree", add = list(), problem = NULL),
    list(label = "helpers including the quant layer's private header",
         add = list("src/helpers/composite.h" = '#include "../quant/quant_layout.h"'),
         problem = "src/helpers/composite.h:1: includes ../quant/quant_layout.h (quant, above helpers)"),
    list(label = "the base public header including one above it",
         add = list("inst/include/MarHelpers.h" = c("#include <R.h>", '#include "MarQuant.h"')),
         problem = "inst/include/MarHelpers.h:2: includes MarQuant.h (quant, above helpers)"),
    list(label = "an include in angle brackets from below",
         add = list("src/quant/MarQuant.cpp" = c("#include <vector>", "#include <MarStock.h>")),
         problem = "src/quant/MarQuant.cpp:2: includes MarStock.h (stock, above quant)"),
    list(label = "a model including its sibling",
         add = list("src/index/MarIndex.cpp" = c('#include "MarIndex.h"', '#include "MarStock.h"')),
         problem = "src/index/MarIndex.cpp:2: includes MarStock.h (stock, beside index)"),
    list(label = "a path left behind by a move",
         add = list("src/stock/MarStock.cpp" = '#include "../helpers/composite.h"'),
         problem = "src/stock/MarStock.cpp:1: includes ../helpers/composite.h (no such file)"),
    list(label = "a folder that no layer holds",
         add = list("src/extra/more.cpp" = '#include "MarQuant.h"'),
         problem = "src/extra/more.cpp: no layer holds this file"))
  for (case in cases) {
    files <- sound
    files[names(case$add)] <- case$add
    root <- plant_tree(files)
    problems <- tool$check_layers(root)
    unlink(root, recursive = TRUE)
    expect_identical(problems, if (is.null(case$problem)) character() else case$problem,
                     label = case$label)
  }
})
