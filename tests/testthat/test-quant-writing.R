# How quant arrays cross between R and the storage tree: the copy, which
# goes through tiles of cells by iterations; the dimension names, shared by
# the arrays one call writes; and the class definition, looked up anew by
# every call.

# Shapes (minquant, maxquant, minyr, maxyr, nunits, nseasons, nareas,
# niters) on both sides of the copy's tiles (16 cells by 64 iterations) and
# of its change of order at four iterations.
tile_shapes <- list(
  list(label = "17 cells, one iteration", dims = c(0, 16, 2000, 2000, 1, 1, 1, 1)),
  list(label = "15 cells, three iterations", dims = c(1, 3, 1990, 1994, 1, 1, 1, 3)),
  list(label = "16 cells, four iterations", dims = c(1, 4, 2001, 2004, 1, 1, 1, 4)),
  list(label = "33 cells, 65 iterations", dims = c(-1, 1, 2001, 2011, 1, 1, 1, 65)),
  list(label = "48 cells over units, seasons and areas, 64 iterations",
       dims = c(2, 3, 1999, 2000, 2, 3, 2, 64)),
  list(label = "one cell, 130 iterations", dims = c(5, 5, 2020, 2020, 1, 1, 1, 130)),
  list(label = "54 cells, 7 iterations", dims = c(0, 1, 1, 3, 3, 1, 3, 7))
)

# The codes the harness writes at each element, in R's array order, computed
# here from the indices.
index_codes <- function(dims) {
  g <- expand.grid(q = dims[1]:dims[2], y = dims[3]:dims[4], u = seq_len(dims[5]),
                   s = seq_len(dims[6]), a = seq_len(dims[7]), i = seq_len(dims[8]))
  g$q + 100 * g$y + 1e6 * g$u + 1e7 * g$s + 1e8 * g$a + 1e9 * g$i
}

extents <- function(dims) c(dims[2] - dims[1] + 1, dims[4] - dims[3] + 1, dims[5:8])

test_that("every element reaches its place in R's array across the tiles of the copy", {
  for (case in tile_shapes) {
    dims <- case$dims
    codes <- index_codes(dims)
    expected <- new("MarQuant", returned_array(codes, extents(dims), dims[1]:dims[2],
                                               dims[3]:dims[4]))
    # Written through operator(), then by Return().
    expect_identical(harness("harness_quant_code_return", dims), expected,
                     label = case$label)
    # Read by Init, then through operator().
    read <- harness("harness_quant_init", expected)
    expect_identical(read$values, codes, label = case$label)
    # A list element is read by the same walk through its own tree.
    steps <- harness("harness_quant2_steps", list(read = list(expected, expected)))
    expect_identical(steps[[1]]$elements[[3]]$values, codes, label = case$label)
    expect_identical(steps[[1]]$returned, list(expected, expected), label = case$label)
  }
})

test_that("integer and logical values are read as doubles across the tiles", {
  for (case in tile_shapes[c(2, 4)]) {
    d <- extents(case$dims)
    n <- prod(d)
    values <- list(integers = c(NA, seq_len(n - 1)),
                   logicals = rep(c(TRUE, FALSE, NA), length.out = n))
    for (kind in names(values)) {
      x <- quant(values[[kind]], d, ages = case$dims[1]:case$dims[2],
                 years = case$dims[3]:case$dims[4])
      expect_identical(harness("harness_quant_init", x)$values,
                       as.double(values[[kind]]), label = paste(case$label, kind))
    }
  }
})

test_that("the arrays of one result share names, and changing one leaves the others alone", {
  for (dll in test_dlls()) {
    d <- c(3, 4, 1, 1, 1, 2)
    shape <- quant(seq_len(prod(d)) / 8, d, years = 2001:2004)
    stock <- MarStock(shape, stock.n = shape, harvest = shape, m = shape,
                      catch.n = shape)
    res <- entry(dll, "TestMarStock", stock)
    expected <- dimnames(returned_array(numeric(prod(d)), d, 1:3, 2001:2004))
    for (s in c("stock.n", "harvest", "m", "catch.n"))
      expect_identical(dimnames(slot(res, s)), expected, label = paste(dll, s))
    # R copies a shared value before it changes it.
    changed <- res
    dimnames(changed@m)[[1]] <- c("0", "1", "2")
    attr(changed@harvest, "dimnames")[[2]][4] <- "2099"
    names(dimnames(changed@stock.n))[1] <- "length"
    dimnames(changed@catch.n)[[6]] <- c("a", "b")
    for (s in c("stock.n", "harvest", "m", "catch.n"))
      expect_identical(dimnames(slot(res, s)), expected, label = paste(dll, s, "after"))
    expect_identical(dimnames(changed@m)[[1]], c("0", "1", "2"))
    expect_identical(dimnames(changed@harvest)[[2]], c("2001", "2002", "2003", "2099"))
    expect_identical(dimnames(changed@stock.n)[[2]], expected[[2]])
    expect_identical(names(dimnames(changed@harvest)), names(expected))
    expect_identical(dimnames(changed@catch.n)[[6]], c("a", "b"))
    # The next call writes names of its own.
    again <- entry(dll, "TestMarStock", stock)
    expect_identical(dimnames(again@m), expected, label = dll)
  }
})

test_that("a class redefined between calls shapes the next result", {
  ns <- asNamespace("MarTide")
  # Replaces the definition of a class of the package, as setClass() would.
  redefine <- function(class, def) {
    meta <- methods::classMetaName(class)
    unlockBinding(meta, ns)
    on.exit(lockBinding(meta, ns))
    invisible(utils::capture.output(assignClassDef(class, def, where = ns)))
  }
  quant_def <- getClassDef("MarQuant")
  stock_def <- getClassDef("MarStock")
  in_kg <- quant_def
  attr(in_kg@prototype, "units") <- "kg"
  described <- stock_def
  attr(described@prototype, "desc") <- "redefined"
  x <- quant(1:4, c(2, 2, 1, 1, 1), years = 2000:2001)
  seen <- function(dll) {
    stock <- entry(dll, "TestMarStock", MarStock(x))
    c(quant = entry(dll, "TestMarQuant", x)@units,
      empty = entry(dll, "TestMarQuant", 1:3)@units,
      slot = stock@m@units,
      list = entry(dll, "TestMarQuant2", list(x))[[1]]@units,
      stock = stock@desc)
  }
  for (dll in test_dlls()) {
    before <- seen(dll)
    redefined <- tryCatch({
      redefine("MarQuant", in_kg)
      redefine("MarStock", described)
      seen(dll)
    }, finally = {
      redefine("MarQuant", quant_def)
      redefine("MarStock", stock_def)
    })
    after <- seen(dll)
    expect_identical(before, c(quant = "NA", empty = "NA", slot = "NA", list = "NA",
                               stock = new("MarStock")@desc), label = dll)
    expect_identical(redefined, c(quant = "kg", empty = "kg", slot = "kg", list = "kg",
                                  stock = "redefined"), label = dll)
    expect_identical(after, before, label = dll)
  }
  expect_identical(getClassDef("MarQuant"), quant_def)
  expect_identical(getClassDef("MarStock"), stock_def)
})

test_that("a composite written back is the object R builds from new() and the same slots", {
  cases <- list(
    list(class = "MarStock", entry = "TestMarStock", doubled = "m"),
    list(class = "MarCatch", entry = "TestMarCatch", doubled = "catch.n"),
    list(class = "MarBiol", entry = "TestMarBiol", doubled = "m")
  )
  range <- c(min = 0, max = 3, plusgroup = 3, minyear = 1991, maxyear = 1994)
  for (case in cases) {
    x <- composite(case$class, range = range)
    expected <- new(case$class)
    for (s in native_slots[[case$class]]) {
      value <- slot(x, s)
      if (s == case$doubled) value@.Data <- first_year_doubled(value)
      slot(expected, s) <- value
    }
    expected@range <- unname(range)
    for (dll in test_dlls())
      expect_identical(entry(dll, case$entry, x), expected, label = paste(dll, case$class))
  }
  # Without any array: every slot from the prototype, the range NA.
  empty <- new("MarStock")
  empty@range <- rep(NA_real_, 5)
  for (dll in test_dlls())
    expect_identical(entry(dll, "TestMarStock", new("MarBiol")), empty, label = dll)
})
