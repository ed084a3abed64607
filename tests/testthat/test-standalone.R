# The standalone library: the same contents as the package's own library
# under its own name, and usable by native code built against its
# installation.

# Names of the dynamic symbols a shared library defines, but the C++
# standard library's templates that its code instantiates: which of those a
# build emits depends on what the compiler inlines at its flags, not on
# the library's contents.
defined_symbols <- function(path) {
  out <- system2("nm", c("-D", "--defined-only", shQuote(path)), stdout = TRUE)
  names <- sort(unique(sub("^\\S*\\s+\\S+\\s+", "", out)))
  names[!grepl("^_Z(N(K)?)?(St|9__gnu_cxx)", names)]
}

test_that("the standalone library exports the symbols of the package's library, but its init routine", {
  skip_if_no_native("MarCoreClasses")
  skip_if(!nzchar(Sys.which("nm")), "nm is not installed")
  package <- defined_symbols(system.file("libs", "MarTide.so", package = "MarTide"))
  core <- defined_symbols(Sys.getenv("MARTIDE_CORE_LIB"))
  expect_true("R_init_MarTide" %in% package)
  expect_true("R_init_MarCoreClasses" %in% core)
  init <- "^R_init_"
  expect_identical(grep(init, core, value = TRUE, invert = TRUE),
                   grep(init, package, value = TRUE, invert = TRUE))
  # The helpers are exported under their own names for native callers.
  expect_true(all(c("TestMarQuant", "catchesWtByMetier") %in% core))
  expect_true(any(grepl("InputAgeRange", core)))
})

test_that("both libraries register the entry points under their names", {
  for (dll in c("MarTide", "MarCoreClasses")) {
    skip_if_no_native(dll)
    routines <- getDLLRegisteredRoutines(dll)$.Call
    arity <- vapply(routines, `[[`, integer(1), "numParameters")
    expect_identical(arity[c("TestMarQuant", "catchesWtByMetier")],
                     c(TestMarQuant = 1L, catchesWtByMetier = 3L), label = dll)
  }
  loaded <- getLoadedDLLs()
  expect_identical(normalizePath(loaded[["MarCoreClasses"]][["path"]]),
                   normalizePath(Sys.getenv("MARTIDE_CORE_LIB")))
})

biomass <- function(numbers, weights) {
  skip_if_no_native("MarTideBiomass")
  .Call("MarTideBiomass_totalBiomassByYear", numbers, weights, PACKAGE = "MarTideBiomass")
}

test_that("the example consumer sums numbers times weights per year, matched by age and year", {
  cases <- list(
    list(label = "weights cover other ages and years: a year without weights is NA",
         n = quant(1:6, c(2, 3, 1, 1, 1), ages = 1:2, years = 2000:2002),
         wt = quant(1:9 * 10, c(3, 3, 1, 1, 1), ages = 1:3, years = 2001:2003),
         # 2001: 3 * 10 + 4 * 20; 2002: 5 * 40 + 6 * 50
         expected = c(`2000` = NA, `2001` = 110, `2002` = 500)),
    list(label = "ages are matched by value",
         n = quant(c(2, 3), c(2, 1, 1, 1, 1), ages = 1:2, years = 2000),
         wt = quant(c(100, 10, 20), c(3, 1, 1, 1, 1), ages = 0:2, years = 2000),
         expected = c(`2000` = 80)),
    list(label = "an age without a weight makes its year NA",
         n = quant(c(1, 1, 1, 1), c(2, 2, 1, 1, 1), ages = 3:4, years = 1990:1991),
         wt = quant(c(5, 6), c(1, 2, 1, 1, 1), ages = 3, years = 1990:1991),
         expected = c(`1990` = NA_real_, `1991` = NA_real_)),
    list(label = "areas are summed and only iteration 1 counts",
         n = quant(c(1, 2, 100, 200), c(1, 1, 1, 1, 2, 2), years = 2010),
         wt = quant(c(3, 4), c(1, 1, 1, 1, 2), years = 2010),
         expected = c(`2010` = 11)),
    list(label = "weights with fewer areas have no partner for the others",
         n = quant(c(1, 2), c(1, 1, 1, 1, 2), years = 2010),
         wt = quant(3, c(1, 1, 1, 1, 1), years = 2010),
         expected = c(`2010` = NA_real_)),
    list(label = "weights that are not a quant array",
         n = quant(c(1, 2), c(1, 2, 1, 1, 1), years = 2010:2011), wt = NULL,
         expected = c(`2010` = NA_real_, `2011` = NA_real_)),
    list(label = "numbers that are not a quant array give no years",
         n = NULL, wt = quant(1, c(1, 1, 1, 1, 1)),
         expected = setNames(numeric(0), character(0)))
  )
  for (case in cases)
    expect_identical(biomass(case$n, case$wt), case$expected, label = case$label)
})

test_that("the example consumer passes R's errors on and keeps the protection stack balanced", {
  skip_if_no_native("MarTideBiomass")
  n <- quant(1:4, c(2, 2, 1, 1, 1), years = 2000:2001)
  res <- entry_depth("MarTideBiomass", "MarTideBiomass_totalBiomassByYear", n, n)
  expect_identical(res$value, c(`2000` = 1 + 4, `2001` = 9 + 16))
  expect_identical(res$after, res$before)
  bad <- structure(list("a", 1:3), dim = c(2L, 1L, 1L, 1L, 1L), class = "MarQuant")
  reference <- tryCatch(as.double(list("a", 1:3)), error = conditionMessage)
  expect_error(biomass(n, bad), reference, fixed = TRUE)
  expect_identical(harness("harness_guard_depth"), 0L)
})
