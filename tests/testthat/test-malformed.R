# Malformed input gives an empty quant array, a defined result or R's own
# error; never a crash and never a read past a vector's end.

s4_quant <- function(data) {
  asS4(structure(data, class = structure("MarQuant", package = "MarTide")))
}
# One year of ages with the given names, holding 1, 2, ...
named <- function(ages, years = "2000") {
  s4_quant(array(seq_along(ages), c(length(ages), 1, 1, 1, 1),
                 dimnames = list(ages, years, NULL, NULL, NULL)))
}
list_error <- tryCatch(as.double(list("a", 1:3)), error = conditionMessage)
# An S4 quant array whose dim attribute disagrees with its length, which R's
# own functions refuse to build: an attribute is renamed "dim" in its
# serialization.
forged_dim <- function(values, dim) {
  x <- s4_quant(structure(values, forged = as.integer(dim)))
  text <- rawToChar(serialize(x, NULL, ascii = TRUE))
  text <- sub("\n6\nforged\n", "\n3\ndim\n", text, fixed = TRUE)
  unserialize(charToRaw(text))
}
# A call that counts its evaluations in `evaluations` and would give a
# readable array.
evaluations <- new.env()
evaluations$count <- 0
counting_call <- function() {
  as.call(list(function() {
    evaluations$count <- evaluations$count + 1
    array(c(7, 8), c(2, 1, 1, 1, 1))
  }))
}
# Objects of types that hold no values, each with the class "MarQuant".
hostile_objects <- function() {
  e <- new.env()
  assign("x", 1:3, envir = e)
  attr(e, "foo") <- "bar"
  list(
    "a call" = s4_quant(counting_call()),
    "an environment with attributes" = s4_quant(e),
    "a closure" = s4_quant(function() array(c(7, 8), c(2, 1, 1, 1, 1))),
    "an external pointer" =
      s4_quant(getNativeSymbolInfo("TestMarQuant", "MarTide")$address),
    "an S4 object that is not a vector" = local({
      x <- new("MarStock")
      attr(x, "class") <- structure("MarQuant", package = "MarTide")
      x
    }),
    "an expression vector" = s4_quant(expression(array(c(7, 8), c(2, 1, 1, 1, 1))))
  )
}

# outcome: "empty" (no storage; round trips give the prototype), "value"
# (read; `first` gives the first age and year and `values` the values read)
# or "error" (R's own error, message `message`).
malformed_cases <- list(
  list(label = "R's NULL", x = NULL, outcome = "empty"),
  list(label = "a stock", x = new("MarStock"), outcome = "empty"),
  list(label = "a number with the class attribute",
       x = structure(1, class = "MarQuant"), outcome = "empty"),
  list(label = "character data", outcome = "value", first = c(0, 0),
       x = s4_quant(array(c("1", "2.5"), c(2, 1, 1, 1, 1))), values = c(1, 2.5)),
  list(label = "character data that is not numbers", outcome = "value",
       first = c(0, 0), x = s4_quant(array(c("x", "2"), c(2, 1, 1, 1, 1))),
       values = c(NA, 2), warning = "NAs introduced by coercion"),
  list(label = "logical data", outcome = "value", first = c(0, 0),
       x = s4_quant(array(c(TRUE, NA, FALSE), c(3, 1, 1, 1, 1))),
       values = c(1, NA, 0)),
  list(label = "list data of single numbers", outcome = "value", first = c(0, 0),
       x = structure(list(1, 2L), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant"),
       values = c(1, 2)),
  list(label = "list data that is not numbers", outcome = "error",
       x = structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant"),
       message = list_error),
  list(label = "four dimensions", outcome = "empty",
       x = s4_quant(array(1:4, c(2, 2, 1, 1)))),
  list(label = "seven dimensions, which six would read but half of", outcome = "empty",
       x = s4_quant(array(1:4, c(2, 1, 1, 1, 1, 1, 2)))),
  list(label = "data longer than its dims: the values the dims cover",
       outcome = "value", first = c(0, 0),
       x = forged_dim(c(1, 2, 3), c(2, 1, 1, 1, 1)), values = c(1, 2)),
  list(label = "data shorter than its dims", outcome = "empty",
       x = forged_dim(c(1, 2), c(3, 1, 1, 1, 1))),
  list(label = "complex data", outcome = "value", first = c(0, 0),
       x = s4_quant(array(c(1+0i, -2.5+0i), c(2, 1, 1, 1, 1))), values = c(1, -2.5)),
  list(label = "raw data", outcome = "value", first = c(0, 0),
       x = s4_quant(array(as.raw(c(1, 255)), c(2, 1, 1, 1, 1))), values = c(1, 255)),
  list(label = "a bare symbol", outcome = "empty", x = as.name("x")),
  list(label = "ALTREP: a compact integer sequence", outcome = "value",
       first = c(0, 0), x = s4_quant(structure(1:100, dim = c(100L, 1L, 1L, 1L, 1L))),
       values = as.double(1:100)),
  list(label = "ALTREP: a compact double sequence", outcome = "value",
       first = c(0, 0),
       x = s4_quant(structure(as.double(1:100), dim = c(100L, 1L, 1L, 1L, 1L))),
       values = as.double(1:100)),
  list(label = "ALTREP: deferred strings as data", outcome = "value",
       first = c(0, 0),
       x = s4_quant(structure(as.character(1:100), dim = c(100L, 1L, 1L, 1L, 1L))),
       values = as.double(1:100)),
  list(label = "ALTREP: deferred strings as dimension names", outcome = "value",
       first = c(5, 2000),
       x = s4_quant(array(1:2, c(2, 1, 1, 1, 1),
                          dimnames = list(as.character(5:6), as.character(2000),
                                          NULL, NULL, NULL))),
       values = c(1, 2)),
  list(label = "a zero extent", outcome = "empty",
       x = s4_quant(array(numeric(0), c(2, 0, 1, 1, 1)))),
  list(label = "a zero iteration extent", outcome = "empty",
       x = s4_quant(array(numeric(0), c(2, 1, 1, 1, 1, 0)))),
  list(label = "no dimension names", outcome = "value", first = c(0, 0),
       x = s4_quant(array(1:2, c(2, 1, 1, 1, 1))), values = c(1, 2)),
  list(label = "an empty first age name", outcome = "value", first = c(0, 2000),
       x = named(c("", "x")), values = c(1, 2)),
  list(label = "an NA first age name", outcome = "value", first = c(1, 2000),
       x = named(c(NA, "2")), values = c(1, 2)),
  list(label = "a signed first age name", outcome = "value", first = c(-3, 2000),
       x = named(c("-3", "-2")), values = c(1, 2)),
  list(label = "a plus-signed first age name", outcome = "value", first = c(4, 2000),
       x = named(c("+4", "5")), values = c(1, 2)),
  list(label = "leading blanks in the first age name", outcome = "value",
       first = c(7, 2000), x = named(c("  7", "8")), values = c(1, 2)),
  list(label = "a fractional first age name", outcome = "value", first = c(2, 2000),
       x = named(c("2.5", "3.5")), values = c(1, 2)),
  list(label = "an age band as first name", outcome = "value", first = c(10, 2000),
       x = named(c("10-14", "15-19")), values = c(1, 2)),
  list(label = "an exponent counts as a letter", outcome = "value", first = c(1, 2000),
       x = named(c("1e3", "2e3")), values = c(1, 2)),
  list(label = "a first age name that is not a number", outcome = "value",
       first = c(1, 2000), x = named(c("plus", "minus")), values = c(1, 2)),
  list(label = "the largest first age that still fits", outcome = "value",
       first = c(2147483645, 2000), x = named(c("2147483645", "x")),
       values = c(1, 2)),
  list(label = "a first age whose last age would be INT_MAX", outcome = "empty",
       x = named(c("2147483646", "x"))),
  list(label = "a first age whose last age would overflow", outcome = "empty",
       x = named(c("2147483647", "x"))),
  list(label = "a huge first age name", outcome = "empty",
       x = named(c("99999999999999999999", "x"))),
  list(label = "a hugely negative first age name", outcome = "empty",
       x = named(c("-99999999999999999999", "x"))),
  list(label = "the smallest first age that still fits", outcome = "value",
       first = c(-2147483647, 2000), x = named(c("-2147483647", "x")),
       values = c(1, 2)),
  list(label = "a first age that R would read as NA", outcome = "empty",
       x = named(c("-2147483648", "x"))),
  list(label = "a huge first year name", outcome = "empty",
       x = named(c("1", "2"), years = "3000000000"))
)
malformed_cases <- c(malformed_cases, Map(
  function(label, x) list(label = label, outcome = "empty", x = x),
  names(hostile_objects()), hostile_objects()))

# The expected result of a round trip for a case: every readable case holds
# a single year, which the round trip doubles.
expected_round_trip <- function(case) {
  if (case$outcome == "empty") return(new("MarQuant"))
  2 * case$values
}

run_quietly <- function(case, expr) {
  if (is.null(case$warning)) return(expr)
  expect_warning(value <- expr, case$warning, fixed = TRUE)
  value
}

test_that("malformed quant arrays give an empty array, a value or R's error in a round trip", {
  for (dll in test_dlls()) {
    for (case in malformed_cases) {
      label <- paste(dll, case$label, sep = ": ")
      if (case$outcome == "error") {
        expect_error(entry(dll, "TestMarQuant", case$x), case$message,
                     fixed = TRUE, label = label)
        next
      }
      out <- run_quietly(case, entry(dll, "TestMarQuant", case$x))
      expected <- expected_round_trip(case)
      if (case$outcome == "empty") {
        expect_identical(out, expected, label = label)
      } else {
        expect_identical(as.vector(out@.Data), expected, label = label)
        expect_identical(as.numeric(dimnames(out)$age[1]), case$first[1],
                         label = label)
        expect_identical(as.numeric(dimnames(out)$year[1]), case$first[2],
                         label = label)
      }
    }
  }
})

# A quant array of 4s at the ages and the year of a readable case.
peer_of <- function(case) {
  n <- length(case$values)
  quant(rep(4, n), c(n, 1, 1, 1, 1), ages = case$first[1] + seq_len(n) - 1,
        years = case$first[2])
}

test_that("malformed quant arrays in any position of catch weight by metier", {
  good <- quant(c(3, 5), c(2, 1, 1, 1, 1))
  for (dll in test_dlls()) {
    for (case in malformed_cases) {
      for (position in 1:3) {
        label <- paste(dll, case$label, "as argument", position)
        # A readable case meets partners at its own ages and year.
        other <- if (case$outcome == "value") peer_of(case) else good
        args <- list(other, other, other)
        args[position] <- list(case$x)
        call <- function()
          do.call(entry, c(list(dll, "catchesWtByMetier"), args), quote = TRUE)
        if (case$outcome == "error") {
          expect_error(call(), case$message, fixed = TRUE, label = label)
          next
        }
        out <- run_quietly(case, call())
        if (case$outcome == "empty") {
          # No first array gives the prototype, no partner gives NA.
          expected <- if (position == 1) new("MarQuant") else good * NA
          expect_identical(out, expected, label = label)
          next
        }
        # 4 * v / 4 as the first or second array, 4 * 4 / v as the third.
        expected <- if (position == 3) 16 / case$values else case$values
        expect_identical(as.vector(out@.Data), expected, label = label)
        expect_identical(dimnames(out), dimnames(peer_of(case)), label = label)
      }
    }
  }
})

test_that("malformed quant arrays leave Init(SEXP) empty, filled or raising R's error", {
  skip_if_no_native("MarTideHarness")
  for (case in malformed_cases) {
    outcome <- case$outcome
    read <- function() .Call("harness_quant_init", case$x, PACKAGE = "MarTideHarness")
    if (outcome == "error") {
      expect_error(read(), case$message, fixed = TRUE, label = case$label)
      next
    }
    res <- run_quietly(case, read())
    expect_equal(res$after, res$before, label = case$label)
    if (outcome == "empty") {
      expect_false(res$flag, label = case$label)
      expect_null(res$values, label = case$label)
    } else {
      expect_true(res$flag, label = case$label)
      expect_identical(res$values, case$values, label = case$label)
      expect_identical(as.numeric(res$dims[c(1, 3)]), case$first, label = case$label)
    }
  }
})

test_that("malformed quant arrays leave a view empty, read or raising R's error", {
  for (dll in view_dlls()) {
    for (case in malformed_cases) {
      label <- paste(dll, case$label, sep = ": ")
      read <- function() view_call(dll, "view_read", case$x, NULL)
      if (case$outcome == "error") {
        expect_error(read(), case$message, fixed = TRUE, label = label)
        next
      }
      res <- run_quietly(case, read())
      expect_equal(res$after, res$before, label = label)
      if (case$outcome == "empty") {
        expect_false(res$flag, label = label)
        expect_null(res$values, label = label)
        expect_identical(res$bounds, rep(0L, 8), label = label)
      } else {
        expect_true(res$flag, label = label)
        for (how in c("values", "checked", "rows"))
          expect_identical(res[[how]], case$values, label = paste(label, how))
        expect_identical(as.numeric(res$bounds[c(1, 3)]), case$first, label = label)
      }
    }
  }
})

# Every way an object reaches the readers: the entry points of each library
# with the object in each position, Init(SEXP), Init(SEXP, value) and the
# constructor in native code, and a view on each library.
read_routes <- function() {
  good <- quant(c(3, 5), c(2, 1, 1, 1, 1))
  routes <- list()
  for (dll in test_dlls()) {
    local({
      d <- dll
      routes[[paste(d, "TestMarQuant")]] <<- function(x) entry(d, "TestMarQuant", x)
      for (position in 1:3) local({
        p <- position
        routes[[paste(d, "catchesWtByMetier, argument", p)]] <<- function(x) {
          args <- list(good, good, good)
          args[p] <- list(x)
          do.call(entry, c(list(d, "catchesWtByMetier"), args), quote = TRUE)
        }
      })
    })
  }
  if (native_available("MarTideHarness")) {
    routes[["Init(SEXP)"]] <- function(x) harness("harness_quant_init", x)
    routes[["Init(SEXP, value)"]] <- function(x) harness("harness_quant_init_value", x, 1)
    routes[["MarQuant(SEXP)"]] <- function(x) harness("harness_quant_construct", x)
  }
  for (dll in available_view_dlls()) local({
    d <- dll
    routes[[paste("QuantView(SEXP) in", d)]] <<- function(x) view_call(d, "view_read", x, NULL)
  })
  routes
}

test_that("reading a crafted call never evaluates it", {
  # The fixture counts when it is evaluated.
  evaluations$count <- 0
  eval(counting_call())
  expect_identical(evaluations$count, 1)
  evaluations$count <- 0
  x <- s4_quant(counting_call())
  for (route in names(read_routes())) {
    out <- read_routes()[[route]](x)
    expect_identical(evaluations$count, 0, label = route)
    if (startsWith(route, "MarQuant") || startsWith(route, "Init") ||
        startsWith(route, "QuantView"))
      expect_false(out$flag, label = route)
    else if (grepl("TestMarQuant|argument 1", route))
      expect_identical(out, new("MarQuant"), label = route)
  }
})

# What a call may change of x: a deep copy, or for environments, closures and
# external pointers (which a copy shares) what can be changed in place, and
# for calls the same of each part.
snapshot <- function(x) {
  shared <- list(type = typeof(x), s4 = isS4(x), attributes = attributes(x))
  switch(typeof(x),
    environment = c(shared, list(
      contents = as.list.environment(x, all.names = TRUE, sorted = TRUE))),
    closure = c(shared, list(formals = formals(x), body = body(x), env = environment(x))),
    externalptr = c(shared, list(address = format(x))),
    language = c(shared, list(parts = lapply(as.list(x), snapshot))),
    unserialize(serialize(x, NULL)))
}

test_that("no entry point or reader modifies its input, whatever its type", {
  inputs <- c(lapply(malformed_cases, `[[`, "x"), list(
    quant(c(1L, NA, 3L, 4L), c(2, 2, 1, 1, 1), years = 2000:2001),
    structure(array(c(1, 2), c(2, 1, 1, 1, 1)), class = "MarQuant"),
    quant(1:12, c(2, 1, 1, 1, 1, 6))))
  labels <- c(vapply(malformed_cases, `[[`, "", "label"),
              "an integer quant array", "an S3 quant array", "six iterations")
  routes <- read_routes()
  for (k in seq_along(inputs)) {
    x <- inputs[[k]]
    before <- snapshot(x)
    for (route in names(routes)) {
      try(suppressWarnings(routes[[route]](x)), silent = TRUE)
      label <- paste(labels[k], "through", route)
      if (typeof(x) %in% c("environment", "closure", "externalptr", "language"))
        expect_identical(snapshot(x), before, label = label)
      else
        expect_identical(x, before, label = label)
    }
  }
})
