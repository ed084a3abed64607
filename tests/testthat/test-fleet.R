# The fleet: its catches held slot by slot in quant array lists, and the
# round trip TestMarFleet on both libraries.

three_catches <- list(fleet_catch(1), fleet_catch(2), fleet_catch(3))

test_that("a fleet keeps element i of each of the fourteen lists from catch i, with its own bounds", {
  res <- harness("harness_fleet", fleet_of(three_catches), NULL)
  expect_identical(res$ncatches, 3L)
  expect_identical(res$counts, c(1L, 1L, 1L))
  expect_identical(res$range, c(1L, 4L, 4L, 1991L, 1995L))
  expect_identical(res$quants, rep(TRUE, 5))
  expect_false(res$initialised)
  expect_identical(names(res$lists), catch_slot_names)
  for (s in catch_slot_names)
    for (i in 1:3)
      expect_identical(res$lists[[s]][[i]], element_of(slot(three_catches[[i]], s)),
                       label = paste(s, i))
  # The three catches do have different years.
  years <- vapply(1:3, function(i) res$lists$landings.n[[i]]$dims[3], integer(1))
  expect_identical(length(unique(years)), 3L)
  expect_identical(res$after, res$before)
})

test_that("a fleet without catches reads only its range", {
  # Without catches, the fleet's own quant slots are not read at all.
  bare <- without_slot(without_slot(fleet_of(list()), "effort"), "vcost")
  cases <- list(list(label = "an empty list", x = bare),
                list(label = "catches that are not a list",
                     x = with_slot(bare, "catches", 1:3)))
  for (case in cases) {
    res <- harness("harness_fleet", case$x, NULL)
    expect_identical(res$ncatches, 0L, label = case$label)
    expect_identical(res$range, c(1L, 4L, 4L, 1991L, 1995L), label = case$label)
    expect_identical(res$counts, c(1L, 1L, 1L), label = case$label)
    expect_identical(res$quants, rep(FALSE, 5), label = case$label)
    expect_identical(res$value@catches, list(), label = case$label)
    expect_identical(res$value@effort, new("MarFleet")@effort, label = case$label)
  }
  # A second Init without catches keeps the arrays and lists of the first.
  res <- harness("harness_fleet", fleet_of(three_catches), bare)
  expect_identical(res$ncatches, 0L)
  expect_identical(res$quants, rep(TRUE, 5))
  expect_identical(length(res$lists$price), 3L)
  expect_identical(res$value@catches, list())
})

test_that("a fleet that Init never filled writes an empty fleet", {
  res <- harness("harness_fleet", NULL, NULL)
  expect_identical(res$ncatches, 0L)
  expect_identical(res$counts, c(0L, 0L, 0L))
  expect_s4_class(res$value, "MarFleet")
  expect_identical(res$value@range, rep(NA_real_, 5))
  expect_identical(res$value@catches, list())
  for (s in c("effort", "capacity", "crewshare", "vcost", "fcost"))
    expect_identical(slot(res$value, s), new("MarQuant"), label = s)
})

test_that("fleets come back with their catches in order, each with its fourteen arrays", {
  named <- stats::setNames(three_catches, c("north", "south", "west"))
  ranges <- list(
    list(label = "a plain range", range = fleet_range, back = c(1, 4, 4, 1991, 1995)),
    list(label = "an integer range with NA and more elements",
         range = c(1L, 4L, NA, 1991L, 1995L, 7L), back = c(1, 4, NA, 1991, 1995)),
    list(label = "a short range", range = c(min = 2.9, max = -1.5),
         back = c(2, -1, NA, NA, NA))
  )
  for (dll in test_dlls()) {
    for (r in ranges) {
      fleet <- with_slot(fleet_of(named), "range", r$range)
      out <- entry(dll, "TestMarFleet", fleet)
      label <- paste(dll, r$label)
      expect_s4_class(out, "MarFleet")
      expect_identical(out@range, r$back, label = label)
      for (s in c("effort", "capacity", "crewshare", "vcost", "fcost"))
        expect_identical(slot(out, s), slot(fleet, s), label = paste(label, s))
      # The list's names are dropped; the order is kept.
      expect_null(names(out@catches), label = label)
      expect_identical(length(out@catches), 3L, label = label)
      for (i in 1:3) {
        back <- out@catches[[i]]
        expect_s4_class(back, "MarCatch")
        for (s in catch_slot_names)
          expect_identical(slot(back, s), slot(named[[i]], s), label = paste(label, i, s))
        # What a round trip resets: the catch's range and its other slots.
        expect_identical(back@range, new("MarCatch")@range, label = paste(label, i))
        expect_identical(back@name, new("MarCatch")@name, label = paste(label, i))
      }
      # A well-formed fleet, but for its range: the fixture's slots each
      # have years of their own, which do not cover it.
      expect_true(validObject(with_slot(out, "range", rep(NA_real_, 5))), label = label)
    }
  }
  # The R wrapper refuses such a fleet, naming the first catch whose slots
  # do not cover its range.
  expect_error(TestMarFleet(fleet_of(named)),
               "'object@catches[[1]]' is not a valid \"MarCatch\": slot \"catch\" holds years",
               fixed = TRUE)
})

test_that("a catch slot that holds no array comes back as the class prototype", {
  odd <- with_slot(fleet_catch(1), "price", numeric(0))
  odd <- with_slot(odd, "catch.sel", s4_array(array(numeric(0), c(1, 0, 1, 1, 1))))
  for (dll in test_dlls()) {
    out <- entry(dll, "TestMarFleet", fleet_of(list(fleet_catch(2), odd)))
    expect_identical(out@catches[[2]]@price, new("MarQuant"), label = dll)
    expect_identical(out@catches[[2]]@catch.sel, new("MarQuant"), label = dll)
    expect_identical(out@catches[[2]]@landings, odd@landings, label = dll)
    expect_identical(out@catches[[1]]@price, fleet_catch(2)@price, label = dll)
  }
})

test_that("a catch that cannot be read ends TestMarFleet with R's own error", {
  no_price <- without_slot(fleet_catch(3), "price")
  message <- missing_slot_message(no_price, "price")
  cases <- list(
    list(label = "the first catch lacks price", catches = list(no_price, fleet_catch(1))),
    list(label = "the third catch lacks price",
         catches = list(fleet_catch(1), fleet_catch(2), no_price)),
    list(label = "a catch that is a number", catches = list(fleet_catch(1), 1),
         message = missing_slot_message(1, "catch")))
  for (dll in test_dlls())
    for (case in cases)
      expect_error(entry(dll, "TestMarFleet", with_slot(fleet_of(list()), "catches",
                                                       case$catches)),
                   if (is.null(case$message)) message else case$message,
                   fixed = TRUE, label = paste(dll, case$label))
  # A fleet slot missing while there are catches is R's error too.
  no_fcost <- without_slot(fleet_of(three_catches), "fcost")
  expect_error(entry("MarTide", "TestMarFleet", no_fcost),
               missing_slot_message(no_fcost, "fcost"), fixed = TRUE)
})

test_that("TestMarFleet leaves the protection stack as it found it, for any number of catches", {
  tiny <- quant(1, c(1, 1, 1, 1, 1))
  tiny_catch <- do.call(new, c(list("MarCatch"),
                               stats::setNames(rep(list(tiny), 14), catch_slot_names)))
  # 50,000 catches would overflow R's protection stack if every catch stayed
  # protected until the list was complete. The two libraries share the code;
  # the long run (some seconds) is made once.
  for (dll in test_dlls()) {
    for (n in c(0, 1, 3, if (dll == "MarTide") 50000)) {
      res <- entry_depth(dll, "TestMarFleet", fleet_of(rep(list(tiny_catch), n)))
      expect_identical(length(res$value@catches), as.integer(n), label = paste(dll, n))
      expect_identical(res$after, res$before, label = paste(dll, n))
    }
  }
})

test_that("TestMarFleet says what is wrong with its argument", {
  expect_error(TestMarFleet(fleet_catch(1)),
               "'object' must be a \"MarFleet\" object, not \"MarCatch\"")
  shape <- MarQuant(matrix(1, 2, 3), dimnames = list(age = 1:2, year = 2001:2003))
  bad <- with_slot(MarFleet(shape), "catches", list(MarCatch(shape), 2))
  expect_error(TestMarFleet(bad),
               "'object@catches[[2]]' must be a \"MarCatch\" object, not \"numeric\"",
               fixed = TRUE)
})

test_that("fleets built by MarFleet() round-trip", {
  shape <- MarQuant(matrix(1:12 / 4, 3, 4), dimnames = list(age = 1:3, year = 2001:2004))
  other <- MarQuant(matrix(2, 2, 2), dimnames = list(age = 0:1, year = 2003:2004))
  fleet <- MarFleet(shape, catches = list(MarCatch(shape), MarCatch(other, price = other)))
  out <- TestMarFleet(fleet)
  expect_identical(out@effort, fleet@effort)
  expect_identical(out@range, unname(fleet@range))
  for (i in 1:2)
    for (s in catch_slot_names)
      expect_identical(slot(out@catches[[i]], s), slot(fleet@catches[[i]], s),
                       label = paste(i, s))
})

test_that("both libraries register the list round trips under their names", {
  for (dll in test_dlls()) {
    routines <- getDLLRegisteredRoutines(dll)$.Call
    arity <- vapply(routines, `[[`, integer(1), "numParameters")
    expect_identical(arity[c("TestMarQuant2", "TestMarFleet")],
                     c(TestMarQuant2 = 1L, TestMarFleet = 1L), label = dll)
  }
})
