# The list entry points with the garbage collector running at every
# allocation: an object left unprotected is collected and its memory reused,
# so the result differs from the one made without torture.

list_torture_cases <- local({
  three <- quant(seq(0.5, by = 0.75, length.out = 24), c(2, 2, 1, 1, 2, 3),
                 ages = 0:1, years = 1999:2000)
  one <- quant(c(1.5, -2, 3.25, 4, 0, 1e300), c(3, 2, 1, 1, 1), ages = 2:4)
  small <- s4_array(array(1:6, c(3, 2), list(c("5", "6", "7"), c("1990", "1991"))))
  bad <- structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant")
  list(
    list(label = "arrays of different shapes", name = "TestMarQuant2",
         args = list(list(one, three, small, one))),
    list(label = "an element without storage", name = "TestMarQuant2",
         args = list(list(one, s4_array(numeric(0)), three))),
    list(label = "the last element fails", name = "TestMarQuant2",
         args = list(list(one, three, bad))),
    list(label = "a fleet of three catches", name = "TestMarFleet",
         args = list(fleet_of(list(fleet_catch(1), fleet_catch(2), fleet_catch(3))))),
    list(label = "a fleet whose second catch lacks a slot", name = "TestMarFleet",
         args = list(fleet_of(list(fleet_catch(1),
                                   without_slot(fleet_catch(2), "price")))))
  )
})

test_that("list round trips under gctorture are identical to those without", {
  jit <- compiler::enableJIT(0)
  on.exit(compiler::enableJIT(jit), add = TRUE)
  on.exit(gctorture(FALSE), add = TRUE)
  outcome <- function(dll, case) {
    tryCatch(do.call(entry, c(list(dll, case$name), case$args)),
             error = function(e) list(error = conditionMessage(e)))
  }
  for (dll in test_dlls()) {
    for (case in list_torture_cases) {
      label <- paste(dll, case$name, case$label)
      reference <- outcome(dll, case)
      for (round in 1:2) {
        tortured <- under_torture(outcome(dll, case))
        expect_identical(tortured, reference,
                         label = paste(label, "under torture, round", round))
      }
    }
  }
})
