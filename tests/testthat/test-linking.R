# Native code outside the package links against it: R packages through
# LdFlags() and the package's own MarTide.so, other native code through the
# standalone library's CMake package or pkg-config file.

test_that("LdFlags() prints the flags that link the installed MarTide.so", {
  libs <- normalizePath(system.file("libs", package = "MarTide"))
  out <- capture.output(flags <- LdFlags())
  expect_identical(out, flags)
  expect_identical(strsplit(flags, " ")[[1]],
                   c(paste0("-L", libs), paste0("-Wl,-rpath,", libs), "-l:MarTide.so"))
  expect_true(file.exists(file.path(libs, "MarTide.so")))
  # Make and the shell split on blanks: a directory with one is quoted.
  expect_identical(MarTide:::.ldFlags("/a b/libs"),
                   "-L'/a b/libs' -Wl,-rpath,'/a b/libs' -l:MarTide.so")
})

test_that("a package built with LdFlags() loads and runs on the MarTide.so that R loaded", {
  skip_if_no_downstream()
  skip_if(!file.exists("/proc/self/maps"), "needs /proc/self/maps")
  # A second installation of MarTide, first on the library path: the
  # downstream package must use that copy, not the one it was built against.
  other <- tempfile("lib")
  dir.create(other)
  on.exit(unlink(other, recursive = TRUE))
  file.copy(system.file(package = "MarTide"), other, recursive = TRUE)
  for (first in list(character(), other)) {
    out <- run_r(libs = first, c(
      "suppressPackageStartupMessages(library(MarTideForecast))",
      "maps <- sub('^.* ', '', readLines('/proc/self/maps'))",
      "cat(unique(maps[basename(maps) == 'MarTide.so']), sep = '\\n')",
      "cat(getLoadedDLLs()[['MarTide']][['path']], sep = '\\n')"))
    expect_length(out, 2)
    expect_identical(normalizePath(out[1]), normalizePath(out[2]))
    if (length(first))
      expect_identical(dirname(dirname(dirname(normalizePath(out[1])))),
                       normalizePath(other))
  }
})

test_that("the downstream package's native forecast agrees with its R forecast", {
  skip_if_no_downstream()
  ages <- 1:3
  years <- 2001:2003
  q <- function(v) MarQuant(matrix(v, 3, 3), dimnames = list(age = ages, year = years))
  one <- function(v) MarQuant(matrix(v, 1, 3), dimnames = list(age = "all", year = years))
  stk <- MarStock(q(0), stock.n = q(c(100, 60, 30)), catch.n = q(0), m = q(0.2),
                  harvest = q(c(0.1, 0.4, 0.4)), catch.wt = q(c(1, 2, 3)),
                  stock.wt = q(c(1, 2, 3)), mat = q(c(0, 1, 1)),
                  harvest.spwn = q(0), m.spwn = q(0), catch = one(0), stock = one(0))
  target <- c(`2001` = 40, `2002` = 35)
  native <- example_fun("MarTideForecast", "forecast")(stk, target)
  expect_equal(native, example_fun("MarTideForecast", "forecastR")(stk, target),
               tolerance = 1e-9)
  expect_equal(as.vector(native$stock@catch@.Data)[1:2], unname(target),
               tolerance = 1e-10)
})

# The words of a pkg-config Libs line or of a CMake link interface that
# name something other than the standalone library and R's shared library.
foreign_link_words <- function(words, r_lib) {
  allowed <- c("-l:MarCoreClasses.so", "-lR", paste0("-L", r_lib), r_lib,
               file.path(r_lib, "libR.so"))
  words[!grepl("^-L\\$\\{libdir\\}$", words) & !words %in% allowed]
}

test_that("the standalone library's consumers link R's shared library, not R's executable flags", {
  skip_if_no_native("MarCoreClasses")
  prefix <- dirname(dirname(Sys.getenv("MARTIDE_CORE_LIB")))
  r_lib <- file.path(R.home(), "lib")
  pc <- readLines(file.path(prefix, "lib", "pkgconfig", "MarCoreClasses.pc"))
  libs <- strsplit(sub("^Libs: *", "", grep("^Libs:", pc, value = TRUE)), " +")[[1]]
  expect_identical(foreign_link_words(libs, r_lib), character(0))
  expect_true("-l:MarCoreClasses.so" %in% libs)
  targets <- readLines(file.path(prefix, "lib", "cmake", "MarCoreClasses",
                                 "MarCoreClassesTargets.cmake"))
  link <- grep("INTERFACE_LINK_LIBRARIES", targets, value = TRUE)
  words <- strsplit(gsub('^.*INTERFACE_LINK_LIBRARIES +"|"$', "", link), ";")[[1]]
  expect_identical(foreign_link_words(words, r_lib), character(0))
})
