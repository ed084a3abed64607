# The README's code blocks are the tested code: the suite builds the packages
# and entry points the README defines from its own text and runs its R code
# (helper-readme.R).

test_that("every R and C++ block of the README is labelled with what the suite does with it", {
  skip_if_no_readme()
  blocks <- readme_blocks()
  tested <- Filter(function(b) b$info %in% c("r", "cpp", "c"), blocks)
  expect_gt(length(tested), 0)
  for (b in tested) {
    what <- sprintf("README line %d (```%s)", b$line, b$info)
    expect_true(b$kind %in% readme_kinds, label = paste(what, "has a label"))
    if (b$kind == "run") expect_true(b$arg %in% names(readme_contexts), label = what)
    if (b$info == "r") expect_true(b$kind %in% c("run", "parse", "file"), label = what)
    if (b$info == "cpp") expect_true(b$kind %in% c("file", "entry", "body"), label = what)
    # A block that is only parsed must still be R.
    if (b$info == "r") expect_error(parse(text = b$code), NA, info = what)
  }
})

test_that("native entry points of the README and the examples carry their package's name and no system library's", {
  skip_if_no_readme()
  skip_if(!file.exists("/proc/self/maps") || !nzchar(Sys.which("nm")),
          "needs /proc/self/maps and nm")
  taken <- system_symbols()
  # Every name a shared library of this process defines is seen: R's own
  # API and glibc's legacy step() among them.
  expect_true(all(c("Rf_allocVector", "step") %in% taken))
  sources <- list()
  for (b in readme_blocks()) {
    if (b$info != "cpp") next
    # The folder names the package ("mymodel-cmake" is mymodel built with CMake).
    pkg <- if (b$kind == "file") sub("[-/].*$", "", b$arg) else sub("_$", "", readme_entry_prefix)
    sources[[length(sources) + 1L]] <- list(
      what = sprintf("README line %d", b$line), pkg = pkg, code = b$code)
  }
  examples <- file.path("..", "..", "examples")
  for (dir in list.dirs(examples, recursive = FALSE)) {
    desc <- file.path(dir, "DESCRIPTION")
    pkg <- if (file.exists(desc)) read.dcf(desc, "Package")[1] else
      sub("^project\\(([A-Za-z0-9]+).*$", "\\1",
          grep("^project\\(", readLines(file.path(dir, "CMakeLists.txt")), value = TRUE))
    for (f in list.files(dir, "\\.(c|cpp)$", recursive = TRUE, full.names = TRUE))
      sources[[length(sources) + 1L]] <- list(what = f, pkg = pkg, code = readLines(f))
  }
  found <- 0L
  for (s in sources) {
    for (name in entry_points(s$code)$name) {
      found <- found + 1L
      what <- sprintf("%s: %s", s$what, name)
      expect_true(startsWith(name, paste0(s$pkg, "_")) ||
                    startsWith(name, paste0("_", s$pkg, "_")), label = what)
      expect_false(name %in% taken, label = paste(what, "is defined by a system library"))
    }
  }
  expect_gt(found, 10)
})

test_that("the README's packages build, check and print what the README says", {
  skip_if_no_readme()
  skip_if_no_example("Rcpp")
  skip_if_no_example("cpp11")
  built <- readme_build()
  # The shell blocks that end by running survive(): mymodel's and the Rcpp
  # package's. Each prints the survivors of both years.
  runs <- Filter(function(p) any(grepl("print(survive(n, m))", p$code, fixed = TRUE)),
                 built$printed)
  expect_length(runs, 2)
  # mymodel's check: no WARNING or ERROR (the NOTE is GNU make's).
  checked <- runs[[1]]$out
  expect_true(any(grepl("^Status: (OK|[0-9]+ NOTEs?)$", checked)),
              label = paste(grep("^Status|WARNING|ERROR", checked, value = TRUE), collapse = "; "))
  for (out in lapply(runs, `[[`, "out"))
    for (v in c("81.87", "49.12", "24.56"))
      expect_true(any(grepl(v, out, fixed = TRUE)), label = paste(v, "printed"))
  # The cpp11 variant gives the same numbers.
  out <- run_r(libs = built$lib, c(
    "library(survivalcpp11)",
    "n <- MarTide::MarQuant(matrix(c(100, 60, 30), 3, 2), units = '1000',",
    "  dimnames = list(age = 1:3, year = 2021:2022))",
    "m <- MarTide::MarQuant(matrix(0.2, 3, 2), dimnames = dimnames(n))",
    "cat(format(as.vector(survive(n, m)@.Data), digits = 3), survivalcpp11:::meanValue(c(1, 2, 6)))"))
  expect_identical(strsplit(out, " ")[[1]], c(rep(c("81.9", "49.1", "24.6"), 2), "3"))
})

test_that("the README's entry points compute what their text says", {
  skip_if_no_readme()
  built <- readme_build()
  out <- run_r(libs = built$lib, timeout = 120, c(
    "suppressPackageStartupMessages({library(MarTide); library(readmeentries)})",
    "n <- MarQuant(matrix(c(100, 60, 30), 3, 2), dimnames = list(age = 1:3, year = 2021:2022))",
    "m <- MarQuant(matrix(0.2, 3, 2), dimnames = dimnames(n))",
    "both <- survive_and_die(n, m)",
    "cat(names(both), identical(dimnames(both$alive), dimnames(n)), '\\n')",
    "stk <- MarStock(n, stock.n = n, m = m)",
    "ws <- workingStock(stk)",
    "invisible(.Call(C_age_one_year, ws, 2021L))",
    "cat(signif(as.vector(readYears(ws, 'stock.n', 2022)@.Data), 4), '\\n')"))
  # Ages 2 and 3 of 2022 are the survivors of ages 1 and 2 of 2021; age 1
  # keeps its value.
  expect_identical(trimws(out), c("alive dead TRUE",
                                  paste(signif(c(100, c(100, 60) * exp(-0.2)), 4), collapse = " ")))
})

test_that("the README's R code runs as printed and its claims hold", {
  skip_if_no_readme()
  blocks <- Filter(function(b) b$info == "r" && b$kind == "run", readme_blocks())
  built <- readme_build()
  claims_seen <- 0L
  for (b in blocks) {
    for (pkg in readme_context_packages[[b$arg]])
      if (pkg != readme_entry_package) skip_if_no_example(pkg)
    # The yearly step has run every projection year when the loop that
    # releases the stock as `out` is done.
    after <- if (b$arg == "working" && any(grepl("out <- releaseStock(ws)", b$code, fixed = TRUE)))
      'stopifnot(all(is.finite(out@stock.n@.Data[, as.character(2021:2040), , , , ])))'
    out <- run_readme_block(b$code, b$arg, built$lib, after)
    claims <- grep("^README-CLAIM", out, value = TRUE)
    claims_seen <- claims_seen + length(claims)
    for (claim in claims) {
      at <- b$line + as.integer(strsplit(claim, " ")[[1]][2])
      expect_match(claim, "TRUE $", label = sprintf("the claim on README line %d", at))
    }
  }
  # The comments "# TRUE" of the README's R code are read as claims.
  expect_gt(claims_seen, 3)
})

test_that("the README's consumer of the standalone library builds from its CMake lines and runs", {
  skip_if_no_readme()
  skip_if_no_native("MarCoreClasses")
  skip_if(!nzchar(Sys.which("cmake")), "needs cmake")
  built <- readme_build()
  dir <- file.path(built$root, "mymodel-cmake")
  prefix <- dirname(dirname(Sys.getenv("MARTIDE_CORE_LIB")))
  run_sh(c(sprintf("cmake -S . -B build -DCMAKE_PREFIX_PATH=%s", shQuote(prefix)),
           "cmake --build build"), dir, readme_env(built$lib))
  lib <- file.path(dir, "build", "mymodel.so")
  dyn.load(lib)
  on.exit(dyn.unload(lib))
  n <- MarQuant(matrix(c(100, 60, 30), 3, 2), dimnames = list(age = 1:3, year = 2021:2022))
  expect_identical(.Call("mymodel_first_year_total", n, PACKAGE = "mymodel"), 190)
  expect_identical(.Call("mymodel_first_year_total", 1:3, PACKAGE = "mymodel"), NA_real_)
})
