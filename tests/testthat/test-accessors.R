# Accessors, units and summaries of the composite classes, generated from
# the table of quant slots.

composite_shape <- function(units = "NA") {
  MarQuant(matrix(0, 3, 4), dimnames = list(age = 1:3, year = 2001:2004),
           units = units)
}

test_that("every quant slot of every composite class has a getter and a setter", {
  shape <- composite_shape()
  slots <- class_slots
  for (class in names(slots)) {
    object <- get(class)(shape)
    for (k in seq_along(slots[[class]])) {
      s <- slots[[class]][k]
      label <- paste(class, s)
      value <- MarQuant(matrix(k + 1:12 / 100, 3),
                        dimnames = list(age = 1:3, year = 2001:2004), units = s)
      object <- do.call(paste0(s, "<-"), list(object, value = value))
      expect_identical(slot(object, s), value, label = label)
      expect_identical(do.call(s, list(object)), value, label = label)
    }
    # Each setter changed its own slot and no other.
    expect_identical(unname(units(object)), slots[[class]], label = class)
  }
})

test_that("setters refuse values that are not quant arrays of the slot's shape", {
  stk <- MarStock(composite_shape())
  gapped <- unchecked_names(composite_shape(), 2, c(2001, 2002, 2004, 2005))
  cases <- list(
    list(label = "text", value = "many",
         message = "stock.n\\(object\\) <- value: value must be a \"MarQuant\", or numbers shaped like the current slot \\(3 x 4 x 1 x 1 x 1\\)"),
    list(label = "numbers of another shape", value = matrix(1, 4, 3),
         message = "shaped like the current slot"),
    list(label = "too many numbers", value = 1:5, message = "shaped like the current slot"),
    list(label = "a list", value = list(1), message = "must be a \"MarQuant\""),
    list(label = "a quant array with gapped years", value = gapped,
         message = "'value' is not a valid \"MarQuant\": year names must be consecutive"))
  for (case in cases) {
    expect_error(stock.n(stk) <- case$value, case$message, label = case$label)
  }
})

test_that("numbers given to a setter keep the slot's names and units", {
  stk <- MarStock(composite_shape(), stock.wt = composite_shape(units = "kg"))
  stock.wt(stk) <- matrix(1:12, 3)
  expect_identical(stock.wt(stk), MarQuant(matrix(as.double(1:12), 3),
    dimnames = list(age = 1:3, year = 2001:2004), units = "kg"))
  m(stk) <- 0.2
  expect_true(all(m(stk)@.Data == 0.2))
  expect_identical(dimnames(m(stk)), dimnames(composite_shape()))
})

test_that("a shared slot name has one accessor for every class that has it", {
  shape <- composite_shape()
  for (class in c("MarStock", "MarIndex", "MarIndexCom", "MarCatch")) {
    object <- get(class)(shape)
    catch(object) <- shape + 1
    expect_identical(catch(object), shape + 1, label = class)
  }
  expect_error(catch(MarBiol(shape)), "no method for an object of class \"MarBiol\"", class = "martideInputError")
})

test_that("the catches of a fleet are read and replaced, and checked", {
  shape <- composite_shape()
  fleet <- MarFleet(shape)
  expect_identical(catches(fleet), list())
  catches(fleet) <- list(MarCatch(shape, name = "cod"))
  expect_identical(catches(fleet)[[1]]@name, "cod")
  expect_error(catches(fleet) <- list(shape), "every element of 'catches' is a \"MarCatch\"")
  expect_error(catches(fleet) <- shape, "a list of \"MarCatch\" objects")
})

test_that("units() of a composite names the units of each quant slot", {
  stk <- MarStock(composite_shape(), stock.n = composite_shape(units = "1000"))
  u <- units(stk)
  expect_identical(names(u), class_slots$MarStock)
  expect_identical(u[["stock.n"]], "1000")
  expect_identical(u[["m"]], "NA")
  units(stk) <- list(stock.wt = "kg", m = "1/year")
  expect_identical(units(stock.wt(stk)), "kg")
  expect_identical(units(m(stk)), "1/year")
  expect_error(units(stk) <- "kg", "named by slot")
  expect_error(units(stk) <- c(stocks = "kg"), "no quant slot \"stocks\" in class \"MarStock\"")
  expect_error(units(stk) <- list(m = c("a", "b")), "the units of m must be one string")
})

test_that("composites print a summary: name, range and each slot's extents and units", {
  shape <- composite_shape()
  objects <- list(
    MarStock(shape, name = "cod", stock.wt = composite_shape(units = "kg")),
    MarBiol(shape, name = "hake"), MarCatch(shape, name = "trawl"),
    MarFleet(shape, name = "trawlers", catches = list(MarCatch(shape, name = "cod"))),
    MarIndex(shape, name = "survey"), MarIndexCom(shape, name = "cpue"),
    MarIndexSurvey(shape, name = "spring"), MarIndexAcoustic(shape, name = "echo"),
    MarSR(shape, name = "fit"))
  for (object in objects) {
    class <- class(object)[1]
    slots <- class_slots[[class]]
    for (how in c("show", "summary")) {
      out <- if (how == "show") capture.output(print(object))
             else capture.output(print(summary(object)))
      label <- paste(class, how)
      expect_identical(out[1], paste0("A \"", class, "\": ", object@name), label = label)
      if (class != "MarSR")
        expect_true(any(grepl("^range: min 1, max 3, plusgroup 3, minyear 2001, maxyear 2004",
                              out)), label = label)
      rows <- grep(paste0("^  (", paste(gsub(".", "\\.", slots, fixed = TRUE),
                                         collapse = "|"), ") "), out, value = TRUE)
      expect_identical(sub("^  (\\S+) .*", "\\1", rows)[seq_along(slots)], slots,
                       label = label)
      totals <- sub("^  (\\S+) .*", "\\1", rows) %in% total_slots[[class]]
      expect_true(all(grepl("3 x 4 x 1 x 1 x 1 x 1 +1-3 +2001-2004", rows[!totals])),
                  label = label)
      expect_true(all(grepl("1 x 4 x 1 x 1 x 1 x 1 +all +2001-2004", rows[totals])),
                  label = label)
      if (how == "show")
        # One line per slot and a few for the header: no wall of arrays.
        expect_lte(length(out), length(slots) + 6)
      else expect_true(all(grepl("all NA|Min\\. 0", rows)), label = label)
    }
  }
  expect_true(any(grepl("stock.wt .* kg$", capture.output(objects[[1]]))))
  expect_true(any(grepl("^catches: 1 \\(cod\\)", capture.output(objects[[4]]))))
  out <- capture.output(MarIndices(MarIndex(shape, name = "a"), MarIndexSurvey(shape)))
  expect_identical(out, c("A \"MarIndices\" of 2 index objects:",
                          "  MarIndex a: 1-3 x 2001-2004",
                          "  MarIndexSurvey unnamed: 1-3 x 2001-2004"))
})
