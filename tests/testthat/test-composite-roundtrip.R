# The composite round trips read an object, double the first year of one
# quant slot and write a new object of the class: every quant slot as read,
# "range" as its first five numbers.

round_trips <- list(
  MarStock = list(entry = "TestMarStock", doubled = "m"),
  MarCatch = list(entry = "TestMarCatch", doubled = "catch.n"),
  MarBiol = list(entry = "TestMarBiol", doubled = "m")
)

five_range <- c(min = 0, max = 3, plusgroup = 3, minyear = 1991,
                maxyear = 1994, fbar.min = 1, fbar.max = 2)

test_that("composites keep every quant slot through a round trip, with one slot's first year doubled", {
  for (class in names(round_trips)) {
    rt <- round_trips[[class]]
    x <- composite(class, range = five_range)
    for (dll in test_dlls()) {
      out <- entry(dll, rt$entry, x)
      expect_s4_class(out, class)
      for (s in native_slots[[class]]) {
        label <- paste(dll, class, s)
        if (s == rt$doubled) {
          expect_identical(slot(out, s)@.Data, first_year_doubled(slot(x, s)),
                           label = label)
        } else {
          expect_identical(slot(out, s), slot(x, s), label = label)
        }
      }
      expect_identical(out@range, c(0, 3, 3, 1991, 1994), label = paste(dll, class))
      expect_identical(out@name, new(class)@name, label = paste(dll, class))
    }
  }
})

test_that("the doubling covers every age of the slot's own first year and nothing else", {
  # Ages from 5 and years from 2010, three iterations: only iteration 1 of
  # the first year changes.
  a <- quant(seq_len(4 * 3 * 3) / 8, c(4, 3, 1, 1, 1, 3), ages = 5:8,
             years = 2010:2012)
  for (class in names(round_trips)) {
    rt <- round_trips[[class]]
    x <- with_slot(composite(class, range = five_range), rt$doubled, a)
    for (dll in test_dlls()) {
      out <- slot(entry(dll, rt$entry, x), rt$doubled)@.Data
      label <- paste(dll, class)
      expect_identical(out[, "2010", 1, 1, 1, 1], 2 * a@.Data[, "2010", 1, 1, 1, 1],
                       label = label)
      expect_identical(out[, , , , , 2:3], a@.Data[, , , , , 2:3], label = label)
      expect_identical(out[, 2:3, , , , ], a@.Data[, 2:3, , , , ], label = label)
    }
  }
})

test_that("a composite whose doubled slot holds no array is written back without doubling", {
  for (class in names(round_trips)) {
    rt <- round_trips[[class]]
    x <- with_slot(composite(class, range = five_range), rt$doubled, 1:3)
    other <- setdiff(native_slots[[class]], rt$doubled)[1]
    for (dll in test_dlls()) {
      out <- entry(dll, rt$entry, x)
      expect_identical(slot(out, rt$doubled), new("MarQuant"), label = paste(dll, class))
      expect_identical(slot(out, other), slot(x, other), label = paste(dll, class))
    }
  }
})

test_that("a round trip leaves the object it read unchanged", {
  for (class in names(round_trips)) {
    x <- composite(class, range = five_range)
    copy <- unserialize(serialize(x, NULL))
    for (dll in test_dlls()) entry(dll, round_trips[[class]]$entry, x)
    expect_identical(x, copy, label = class)
  }
})

test_that("objects built by the package's constructors come back as they went in", {
  shape <- MarQuant(array(seq_len(5 * 6 * 2) / 3, c(5, 6, 1, 1, 1, 2)),
                    dimnames = list(age = 0:4, year = 2001:2006))
  built <- list(MarStock = MarStock(shape, stock.n = shape, m = shape),
                MarCatch = MarCatch(shape, catch.n = shape, price = shape),
                MarBiol = MarBiol(shape, n = shape, m = shape))
  for (class in names(built)) {
    x <- built[[class]]
    rt <- round_trips[[class]]
    for (dll in test_dlls()) {
      out <- entry(dll, rt$entry, x)
      for (s in setdiff(native_slots[[class]], rt$doubled))
        expect_identical(slot(out, s), slot(natively_named(x), s),
                         label = paste(dll, class, s))
      expect_identical(slot(out, rt$doubled)@.Data, first_year_doubled(slot(x, rt$doubled)),
                       label = paste(dll, class))
      expect_identical(out@range, unname(x@range[1:5]), label = paste(dll, class))
    }
    # Through the R wrapper, with the names put back: the object itself.
    wrapper <- get(rt$entry)
    expected <- x
    slot(expected, rt$doubled)@.Data[] <- first_year_doubled(slot(x, rt$doubled))
    expect_identical(wrapper(x), expected, label = paste("wrapper", class))
  }
})

test_that("the R wrappers refuse objects of other classes", {
  wrappers <- list(MarStock = TestMarStock, MarCatch = TestMarCatch,
                   MarBiol = TestMarBiol)
  wrong <- list("an index" = new("MarIndex"), "R's NULL" = NULL,
                "a list" = list(range = 1:5))
  for (class in names(wrappers)) {
    for (label in names(wrong))
      expect_error(wrappers[[class]](wrong[[label]]),
                   paste0("must be a \"", class, "\""), label = paste(class, label))
    s3 <- structure(list(), class = class)
    expect_error(wrappers[[class]](s3), "not an S4 object", label = class)
    # The wrapper gives the native result with what the writer resets put back.
    x <- covering_composite(class, five_range)
    x@name <- "north"
    out <- wrappers[[class]](x)
    native <- entry("MarTide", round_trips[[class]]$entry, x)
    for (s in native_slots[[class]])
      expect_identical(slot(out, s)@.Data, array(slot(native, s)@.Data, dim(slot(x, s)),
                                                  dimnames(slot(x, s))),
                       label = paste(class, s))
    expect_identical(out@range, x@range, label = class)
    expect_identical(out@name, "north", label = class)
  }
})

test_that("TestMarStock and TestMarBiol give an empty object for another class", {
  not_class <- list(MarStock = list("a population" = new("MarBiol"),
                                    "R's NULL" = NULL, "a list" = list(range = 1:5)),
                    MarBiol = list("a stock" = new("MarStock"), "R's NULL" = NULL,
                                   "an S4 array" = new("MarQuant")))
  for (class in names(not_class)) {
    for (dll in test_dlls()) {
      for (label in names(not_class[[class]])) {
        out <- entry(dll, round_trips[[class]]$entry, not_class[[class]][[label]])
        expect_s4_class(out, class)
        for (s in native_slots[[class]])
          expect_identical(slot(out, s), new("MarQuant"), label = paste(dll, label, s))
        expect_identical(out@range, rep(NA_real_, 5), label = paste(dll, label))
      }
    }
    # The class attribute alone passes the library's class test; the slots
    # are then missing.
    s3 <- structure(list(), class = class)
    expect_error(entry("MarTide", round_trips[[class]]$entry, s3),
                 missing_slot_message(s3, "range"), fixed = TRUE)
  }
})

test_that("TestMarCatch reads any object with a catch's slots, whatever its class", {
  x <- composite("MarCatch", range = five_range)
  # The same slots under another class name.
  other <- x
  attr(other, "class") <- structure("MarBiol", package = "MarTide")
  for (dll in test_dlls()) {
    expect_identical(entry(dll, "TestMarCatch", other), entry(dll, "TestMarCatch", x),
                     label = dll)
    # A stock lacks "catchability", the first quant slot read, and "catch.sel".
    stock <- composite("MarStock", range = five_range)
    expect_error(entry(dll, "TestMarCatch", stock),
                 missing_slot_message(stock, "catchability"), fixed = TRUE, label = dll)
  }
})

test_that("a composite missing a slot ends the call with R's own error at the first one read", {
  cases <- list(
    MarStock = list(c("range"), c("catch"), c("stock"), c("m.spwn"),
                    c("mat", "m")),
    MarCatch = list(c("range"), c("catch", "catchability"), c("price"),
                    c("landings", "discards.sel"), c("catch.sel", "price")),
    MarBiol = list(c("range"), c("n"), c("fec"), c("spwn", "wt")))
  for (class in names(cases)) {
    x <- composite(class, range = five_range)
    for (removed in cases[[class]]) {
      broken <- x
      for (s in removed) broken <- without_slot(broken, s)
      # The first removed slot in reading order is the one R reports.
      first <- c("range", native_slots[[class]])
      first <- first[first %in% removed][1]
      for (dll in test_dlls())
        expect_error(entry(dll, round_trips[[class]]$entry, broken),
                     missing_slot_message(broken, first), fixed = TRUE,
                     label = paste(dll, class, first))
    }
  }
})

test_that("composite round trips leave R's protection stack as they found it", {
  for (class in names(round_trips)) {
    cases <- list(good = composite(class, range = five_range),
                  other = if (class == "MarCatch") composite("MarCatch") else new("MarBiol"))
    for (dll in test_dlls()) {
      for (label in names(cases)) {
        res <- entry_depth(dll, round_trips[[class]]$entry, cases[[label]])
        expect_s4_class(res$value, class)
        expect_identical(res$after, res$before, label = paste(dll, class, label))
      }
    }
  }
})
