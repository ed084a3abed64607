# The entry points with the garbage collector running at every allocation.
# An object the library forgets to protect is collected, and its memory
# reused, by the next allocation: the result then differs from the one made
# without torture, or the call fails. Errors raised by R in the middle of a
# read must still arrive as R's own, and the unwind token kept between calls
# must survive the collections.

torture_cases <- local({
  three <- quant(seq(0.5, by = 0.75, length.out = 72), c(2, 3, 2, 1, 2, 3),
                 ages = 0:1, years = 1999:2001)
  divisor <- quant(c(2, 4, 8, 16), c(2, 3, 2, 1, 2, 3), ages = 0:1,
                   years = 1999:2001)
  single <- quant(c(3, 5, 7), c(2, 3, 2, 1, 2), ages = 0:1, years = 1999:2001)
  shifted <- quant(10, c(2, 3, 2, 1, 2), ages = 1:2, years = 2000:2002)
  one <- quant(c(1.5, -2, 3.25, 4, 0, 1e300), c(3, 2, 1, 1, 1), ages = 2:4)
  integers <- quant(c(1L, NA, -3L, 4L, 5L, 6L), c(3, 2, 1, 1, 1))
  # Not S4: the values come through R's data part and R's coercion.
  text <- structure(array(c("1", "2.5", "-3", "4e2"), c(2, 2, 1, 1, 1)),
                    class = "MarQuant")
  bad <- structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant")
  list(
    list(label = "one iteration", name = "TestMarQuant", args = list(one)),
    list(label = "three iterations", name = "TestMarQuant", args = list(three)),
    list(label = "integer values", name = "TestMarQuant", args = list(integers)),
    list(label = "text coerced by R", name = "TestMarQuant", args = list(text)),
    list(label = "not a quant array", name = "TestMarQuant", args = list(1:3)),
    list(label = "coercion fails", name = "TestMarQuant", args = list(bad), fails = TRUE),
    list(label = "same shapes", name = "catchesWtByMetier",
         args = list(three, three, divisor)),
    list(label = "one-iteration partners", name = "catchesWtByMetier",
         args = list(three, single, single)),
    list(label = "partly matched", name = "catchesWtByMetier",
         args = list(three, shifted, divisor)),
    list(label = "second fails after the first is read", name = "catchesWtByMetier",
         args = list(one, bad, one), fails = TRUE),
    list(label = "third fails after two are read", name = "catchesWtByMetier",
         args = list(three, three, bad), fails = TRUE)
  )
})

# The value of a call, or the message of the error it raised.
call_outcome <- function(dll, case) {
  tryCatch(do.call(entry, c(list(dll, case$name), case$args)),
           error = function(e) list(error = conditionMessage(e)))
}

test_that("results under gctorture are identical to those without", {
  # Compiling closures under torture would take minutes.
  jit <- compiler::enableJIT(0)
  on.exit(compiler::enableJIT(jit), add = TRUE)
  on.exit(gctorture(FALSE), add = TRUE)
  coercion <- tryCatch(as.double(list("a", 1:3)),
                       error = function(e) conditionMessage(e))
  for (dll in test_dlls()) {
    for (case in torture_cases) {
      label <- paste(dll, case$name, case$label)
      reference <- call_outcome(dll, case)
      if (isTRUE(case$fails)) {
        expect_identical(reference, list(error = coercion), label = label)
      } else {
        expect_s4_class(reference, "MarQuant")
      }
      for (round in 1:2) {
        tortured <- under_torture(call_outcome(dll, case))
        expect_identical(tortured, reference,
                         label = paste(label, "under torture, round", round))
      }
    }
  }
})
