# Native code outside the package reaches it in one of two ways: packages
# built with LinkingTo alone call through the table that MarTide registers
# with R (MarTideApi.h), and need nothing at link time; code on the linked
# route links the package's own MarTide.so through LdFlags(), or the
# standalone library through its CMake package or pkg-config file.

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
  skip_if_no_compiler()
  skip_if(!file.exists("/proc/self/maps"), "needs /proc/self/maps")
  lib <- install_linked_package()
  on.exit(unlink(dirname(lib), recursive = TRUE), add = TRUE)
  so <- file.path(lib, "MarTideLinked", "libs", "MarTideLinked.so")
  expect_true("MarTide.so" %in% needed_libraries(so))
  # A second installation of MarTide, first on the library path: the
  # package must use that copy, not the one it was built against.
  other <- tempfile("lib")
  dir.create(other)
  on.exit(unlink(other, recursive = TRUE), add = TRUE)
  file.copy(system.file(package = "MarTide"), other, recursive = TRUE)
  for (first in list(character(), other)) {
    out <- run_r(libs = c(first, lib), c(
      "suppressPackageStartupMessages(library(MarTideLinked))",
      "x <- MarTide::MarQuant(matrix(1:6 + 0.5, 2))",
      "stopifnot(identical(total(x), 24))",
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

# A symbol that MarTide's shared object would have to provide.
martide_symbol <- "^(mar::|Mar[A-Z0-9]|isMar|outofbounds_|InputRange|InputAgeRange|CreateRange|NElemList|ReturnDouble)"

test_that("packages built with LinkingTo alone link against R alone and need no MarTide library", {
  skip_if_no_compiler()
  skip_if(!nzchar(Sys.which("readelf")) || !nzchar(Sys.which("nm")), "needs readelf and nm")
  # Every inline function of the headers, compiled: what any of them calls
  # is in the link, which leaves nothing undefined but R's API. Each public
  # header alone, too: each defines what it declares.
  headers <- c("MarTide.h", "MarHelpers.h", "MarContainers.h", "MarQuant.h", "MarQuant2.h",
               "MarQuantView.h", "MarWorkingStock.h", "MarStock.h", "MarIndex.h",
               "MarFleet.h", "MarCompute.h")
  objects <- character()
  for (header in headers) {
    unit <- link_against_r(sprintf("#include <%s>", header), "-fkeep-inline-functions")
    expect(unit$ok, sprintf("the inline code of %s does not link against R alone:\n%s",
                            header, unit$output))
    if (header == "MarTide.h") objects[["headers"]] <- unit$so
  }
  for (pkg in c("MarTideForecast", "MarTideMSE", "MarTideRcppExample", "MarTideCpp11Example")) {
    skip_if_no_example(pkg)
    objects[[pkg]] <- system.file("libs", paste0(pkg, .Platform$dynlib.ext), package = pkg)
  }
  for (name in names(objects)) {
    needed <- needed_libraries(objects[[name]])
    expect_false(any(grepl("MarTide|MarCoreClasses", needed)), label = paste(name, "needs", needed))
    expect_true("libR.so" %in% needed, label = name)
    undefined <- undefined_symbols(objects[[name]])
    expect_identical(grep(martide_symbol, undefined, value = TRUE), character(), label = name)
  }
})

test_that("MarTideApi.h and src/api.cpp are what tools/make-api.R writes from the public headers", {
  tool <- source_tool("make-api.R")
  root <- file.path("..", "..")
  out <- tool$generate_api(root)
  expect_identical(readLines(file.path(root, "inst", "include", "MarTideApi.h")), out$header)
  expect_identical(readLines(file.path(root, "src", "api.cpp")), out$source)
  # A declaration added to a header gets its entry in the table and its
  # inline definition.
  copy <- tempfile("headers")
  dir.create(file.path(copy, "inst", "include"), recursive = TRUE)
  file.copy(file.path(root, "inst", "include"), file.path(copy, "inst"), recursive = TRUE)
  header <- file.path(copy, "inst", "include", "MarQuant.h")
  lines <- readLines(header)
  at <- grep("^  SEXP Return\\(\\);", lines)
  writeLines(append(lines, "  double total(int year) const;", after = at), header)
  grown <- tool$generate_api(copy)
  unlink(copy, recursive = TRUE)
  expect_true(any(grepl("inline double MarQuant::total(int year) const {", grown$header, fixed = TRUE)))
  expect_true(any(grepl("return self->total(year);", grown$source, fixed = TRUE)))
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

test_that("configure gives the library a soname where the linker takes one, and no GNU ld flag elsewhere", {
  root <- file.path("..", "..")
  if (!file.exists(file.path(root, "configure"))) {
    if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true")) stop("configure is not beside the tests")
    skip("the source tree is not beside the tests")
  }
  cases <- list(list(system = "Linux", soname = TRUE),
                list(system = "FreeBSD", soname = TRUE),
                list(system = "Darwin", soname = FALSE),
                list(system = "SunOS", soname = FALSE))
  for (case in cases) {
    copy <- tempfile("configure")
    dir.create(file.path(copy, "src"), recursive = TRUE)
    dir.create(file.path(copy, "bin"))
    file.copy(file.path(root, "configure"), copy)
    file.copy(file.path(root, "src", "Makevars.in"), file.path(copy, "src"))
    # uname as the platform in question answers it.
    writeLines(c("#!/bin/sh", sprintf("echo %s", case$system)), file.path(copy, "bin", "uname"))
    Sys.chmod(file.path(copy, "bin", "uname"), "755")
    system(sprintf("cd %s && PATH=%s:$PATH sh ./configure", shQuote(copy),
                   shQuote(file.path(copy, "bin"))))
    out <- readLines(file.path(copy, "src", "Makevars"))
    unlink(copy, recursive = TRUE)
    libs <- grep("^PKG_LIBS", out, value = TRUE)
    expect_identical(grepl("-Wl,-soname,MarTide$(SHLIB_EXT)", libs, fixed = TRUE), case$soname,
                     label = case$system)
    expect_false(any(grepl("@MARTIDE_SONAME@|-Wl,", sub("-Wl,-soname,[^ ]*", "", out))),
                 label = case$system)
  }
})

test_that("an exception of the library reaches code built with LinkingTo with its class and message", {
  skip_if_no_compiler()
  # What the table's two sides do: the library records what it threw, the
  # caller throws it again; the unit reports what the caller caught.
  unit <- link_against_r(c(
    "#include <MarTide.h>",
    "#include <string>",
    "template <class E> SEXP relay(E thrown) {",
    "  mar::detail::ApiFault fault;",
    "  try { throw thrown; } catch (...) { fault.capture(); }",
    "  std::string kind, what;",
    "  try { fault.rethrow(); kind = \"none\"; }",
    "  catch (const mar::RUnwind& e) { kind = e.token() == R_NilValue ? \"unwind\" : \"unwind?\"; }",
    "  catch (const std::out_of_range& e) { kind = \"out_of_range\"; what = e.what(); }",
    "  catch (const std::invalid_argument& e) { kind = \"invalid_argument\"; what = e.what(); }",
    "  catch (const std::length_error& e) { kind = \"length_error\"; what = e.what(); }",
    "  catch (const std::logic_error& e) { kind = \"logic_error\"; what = e.what(); }",
    "  catch (const std::bad_alloc&) { kind = \"bad_alloc\"; }",
    "  catch (const std::runtime_error& e) { kind = \"runtime_error\"; what = e.what(); }",
    "  const char* out[] = {kind.c_str(), what.c_str()};",
    "  return mar::string_vector(out, 2);",
    "}",
    "struct Own {};",
    "extern \"C\" SEXP relay_all(SEXP which) {",
    "  switch (Rf_asInteger(which)) {",
    "    case 1: return relay(mar::RUnwind(R_NilValue));",
    "    case 2: return relay(std::out_of_range(\"index 9\"));",
    "    case 3: return relay(std::invalid_argument(\"not a MarQuant\"));",
    "    case 4: return relay(std::length_error(\"too long\"));",
    "    case 5: return relay(std::logic_error(\"hand_over\"));",
    "    case 6: return relay(std::bad_alloc());",
    "    case 7: return relay(std::overflow_error(\"overflow\"));",
    "    case 8: return relay(Own());",
    "    default: return relay(std::runtime_error(std::string(2000, 'x')));",
    "  }",
    "}"))
  expect(unit$ok, unit$output)
  dll <- dyn.load(unit$so)
  on.exit(dyn.unload(unit$so))
  cases <- list(
    list(label = "R's unwinding", which = 1, out = c("unwind", "")),
    list(label = "an index out of range", which = 2, out = c("out_of_range", "index 9")),
    list(label = "a refused argument", which = 3, out = c("invalid_argument", "not a MarQuant")),
    list(label = "a length error", which = 4, out = c("length_error", "too long")),
    list(label = "a logic error", which = 5, out = c("logic_error", "hand_over")),
    list(label = "memory", which = 6, out = c("bad_alloc", "")),
    list(label = "another standard exception", which = 7, out = c("runtime_error", "overflow")),
    list(label = "a non-standard exception", which = 8,
         out = c("runtime_error", "MarTide: native code threw an exception that is not a std::exception")),
    list(label = "a message past the buffer", which = 9, out = c("runtime_error", strrep("x", 1023))))
  for (case in cases)
    expect_identical(.Call("relay_all", case$which, PACKAGE = "unit"), case$out, label = case$label)
})
