# The README's code is built and run from the README's own text. A block is
# labelled by an HTML comment on the line before its fence:
#   <!-- readme: file PKG/PATH -->   a file of a package the suite assembles
#   <!-- readme: fields PKG/DESCRIPTION -->  fields that replace those of the
#                                    package it is a variant of
#   <!-- readme: sh DIR -->          shell commands, run in DIR of the packages' root
#   <!-- readme: entry -->           native entry points of "a package made as in
#                                    'Writing your own model'", built into one package
#   <!-- readme: body -->            statements, built as the body of a function
#   <!-- readme: run CONTEXT -->     R code, run in a fresh R process after the
#                                    fixture code of CONTEXT (readme_contexts)
#   <!-- readme: parse -->           R code that needs what no test machine has
#                                    (remote hosts, a scheduler): parsed only

# The README of the source tree, or "" where the tests run without one (an
# installed package's tests, R CMD check).
readme_path <- function() {
  path <- file.path("..", "..", "README.md")
  if (file.exists(path) && file.exists(file.path("..", "..", "DESCRIPTION")))
    normalizePath(path) else ""
}

skip_if_no_readme <- function() {
  if (nzchar(readme_path())) return(invisible())
  if (identical(Sys.getenv("MARTIDE_REQUIRE_ALL"), "true"))
    stop("the README of the source tree is not found from ", getwd())
  skip("the README of the source tree is not here")
}

# Every fenced block: its info string, label (kind and argument), first line
# and code.
readme_blocks <- function(path = readme_path()) {
  lines <- readLines(path, encoding = "UTF-8", warn = FALSE)
  blocks <- list()
  open <- 0L
  for (i in seq_along(lines)) {
    if (!grepl("^```", lines[i])) next
    if (open == 0L) {
      open <- i
      next
    }
    label <- if (open > 1L) {
      sub("^<!-- readme: (.*) -->$", "\\1",
          grep("^<!-- readme: .* -->$", lines[open - 1L], value = TRUE))
    } else character()
    words <- strsplit(if (length(label)) label else "", " ")[[1]]
    blocks[[length(blocks) + 1L]] <- list(
      info = sub("^```", "", lines[open]), line = open,
      kind = if (length(words)) words[1] else "",
      arg = if (length(words) > 1L) words[2] else "",
      code = if (i > open + 1L) lines[(open + 1L):(i - 1L)] else character())
    open <- 0L
  }
  blocks
}

readme_kinds <- c("file", "fields", "sh", "entry", "body", "run", "parse")

# The package whose prefix the README's entry blocks carry, and the package
# the suite builds them into.
readme_entry_prefix <- "mymodel_"
readme_entry_package <- "readmeentries"

# The extern "C" entry points a piece of C++ defines: name and arity.
entry_points <- function(code) {
  code <- paste(code, collapse = "\n")
  m <- regmatches(code, gregexpr('extern "C" SEXP ([A-Za-z_][A-Za-z0-9_]*)\\(([^)]*)\\)\\s*\\{',
                                 code))[[1]]
  name <- sub('^extern "C" SEXP ([A-Za-z0-9_]+)\\(.*$', "\\1", m)
  args <- sub('^[^(]*\\(([^)]*)\\).*$', "\\1", m)
  data.frame(name = name,
             arity = vapply(strsplit(args, ","), function(a) sum(nzchar(trimws(a))), 1L),
             stringsAsFactors = FALSE)
}

write_lines_to <- function(lines, path) {
  dir.create(dirname(path), recursive = TRUE, showWarnings = FALSE)
  writeLines(lines, path)
}

# Writes the README's packages under `root`: every "file" block where its
# label says, the cpp11 variant of the Rcpp package (the same package but for
# its "fields" and "file" blocks, and without Rcpp's import), and the package
# of the entry and body blocks, registered as the README registers
# `survive`. The link line of each is the README's own src/Makevars block.
readme_assemble <- function(blocks, root) {
  kind <- vapply(blocks, `[[`, "", "kind")
  arg <- vapply(blocks, `[[`, "", "arg")
  pkg_of <- function(a) sub("/.*$", "", a)
  variants <- unique(pkg_of(arg[kind == "fields"]))
  for (b in blocks[kind == "file" & !pkg_of(arg) %in% variants])
    write_lines_to(b$code, file.path(root, b$arg))
  for (v in variants) readme_variant(blocks[pkg_of(arg) == v], v, root)
  readme_entries(blocks[kind %in% c("entry", "body")], root)
}

# A package of which the README gives only the lines that differ from the
# Rcpp one: survivalcpp11 from survivalrcpp.
readme_variant <- function(blocks, pkg, root) {
  base <- sub("cpp11$", "rcpp", pkg)
  from <- file.path(root, base)
  to <- file.path(root, pkg)
  dir.create(to, showWarnings = FALSE)
  file.copy(list.files(from, full.names = TRUE), to, recursive = TRUE)
  desc <- read.dcf(file.path(to, "DESCRIPTION"))
  for (b in blocks) {
    if (b$kind == "fields") {
      fields <- read.dcf(textConnection(b$code))
      desc[, colnames(fields)] <- fields
    } else {
      write_lines_to(b$code, file.path(root, b$arg))
    }
  }
  desc[, "Package"] <- pkg
  write.dcf(desc, file.path(to, "DESCRIPTION"))
  ns <- readLines(file.path(to, "NAMESPACE"))
  ns <- gsub(base, pkg, ns[!grepl("importFrom(Rcpp", ns, fixed = TRUE)], fixed = TRUE)
  writeLines(ns, file.path(to, "NAMESPACE"))
}

readme_entries <- function(blocks, root) {
  dir <- file.path(root, readme_entry_package)
  desc <- read.dcf(file.path(root, "mymodel", "DESCRIPTION"))
  desc[, "Package"] <- readme_entry_package
  write_lines_to(character(), file.path(dir, "R", "keep.R"))
  write.dcf(desc, file.path(dir, "DESCRIPTION"))
  writeLines(c(sprintf('useDynLib(%s, .registration = TRUE, .fixes = "C_")',
                       readme_entry_package),
               "import(MarTide)", 'exportPattern("^[^.]")'),
             file.path(dir, "NAMESPACE"))
  makevars <- file.path(root, "mymodel", "src", "Makevars")
  dir.create(file.path(dir, "src"), showWarnings = FALSE)
  if (file.exists(makevars)) file.copy(makevars, file.path(dir, "src"))
  entries <- entry_points(character())
  for (k in seq_along(blocks)) {
    code <- blocks[[k]]$code
    if (blocks[[k]]$kind == "body") {
      code <- c(sprintf('extern "C" SEXP %sbody_%d(SEXP x) {', readme_entry_prefix, k),
                "  return mar::guarded_entry([&] {", code,
                "    return R_NilValue;", "  });", "}")
    }
    if (!any(grepl("^#include", code)))
      code <- c("#include <MarTide.h>", "", "#include <cmath>", "", code)
    writeLines(code, file.path(dir, "src", sprintf("block%02d.cpp", k)))
    entries <- rbind(entries, entry_points(code))
  }
  registered <- sub(paste0("^", readme_entry_prefix), "", entries$name)
  writeLines(c("#include <R.h>", "#include <Rinternals.h>", "#include <R_ext/Rdynload.h>", "",
               sprintf('extern "C" SEXP %s(%s);', entries$name,
                       vapply(entries$arity, function(n) paste(rep("SEXP", n), collapse = ", "), "")),
               "", "static const R_CallMethodDef methods[] = {",
               sprintf('    {"%s", (DL_FUNC)&%s, %d},', registered, entries$name, entries$arity),
               "    {NULL, NULL, 0}};", "",
               sprintf('extern "C" void R_init_%s(DllInfo* dll) {', readme_entry_package),
               "  R_registerRoutines(dll, NULL, methods, NULL, NULL);",
               "  R_useDynamicSymbols(dll, FALSE);", "}"),
             file.path(dir, "src", "init.cpp"))
  invisible(entries)
}

# The environment in which the README's shell commands and R code run: the
# packages' library first, then this session's, and this R first on PATH.
# Under the sanitizers (tools/sanitize.sh preloads their runtime) the
# compilers run with it too: their own leaks are not the package's.
readme_env <- function(lib) {
  c(paste0("R_LIBS=", paste(c(lib, .libPaths()), collapse = ":")),
    paste0("PATH=", R.home("bin"), ":", Sys.getenv("PATH")),
    "_R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE",
    # Under the sanitizers the tools that build the README's packages
    # inherit the runtime; their own leaks are not under test.
    paste0("ASAN_OPTIONS=", child_asan_options()))
}

# Runs shell code in `dir`; its output, or an error with it.
run_sh <- function(code, dir, env, timeout = 600) {
  script <- tempfile(fileext = ".sh")
  on.exit(unlink(script))
  writeLines(c("set -e", paste("cd", shQuote(dir)), code), script)
  out <- suppressWarnings(system2("bash", script, stdout = TRUE, stderr = TRUE,
                                  env = env, timeout = timeout))
  status <- attr(out, "status")
  if (!is.null(status) && status != 0)
    stop("shell block failed (status ", status, "):\n", paste(out, collapse = "\n"))
  out
}

# Assembles the README's packages once per test run and builds them: the
# shell blocks in the README's order (which build, check and install
# mymodel and survivalrcpp as a user would), then the cpp11 variant and the
# package of the entry blocks. Returns the root, the library and what each
# shell block printed.
readme_build <- local({
  built <- NULL
  function() {
    if (!is.null(built)) return(built)
    root <- tempfile("readme")
    lib <- file.path(root, "lib")
    dir.create(lib, recursive = TRUE)
    blocks <- readme_blocks()
    readme_assemble(blocks, root)
    env <- readme_env(lib)
    printed <- list()
    for (b in Filter(function(b) b$kind == "sh", blocks))
      printed[[length(printed) + 1L]] <- list(
        code = b$code, out = run_sh(b$code, file.path(root, b$arg), env))
    run_sh(c("Rscript -e 'cpp11::cpp_register()'", "cd ..",
             "R CMD INSTALL --no-multiarch survivalcpp11"),
           file.path(root, "survivalcpp11"), env)
    run_sh(paste("R CMD INSTALL --no-multiarch", readme_entry_package), root, env)
    built <<- list(root = root, lib = lib, printed = printed)
    built
  }
})

# The fixtures the README's R blocks take as given ("stk: a MarStock
# with ..."), as R code run before the block.
readme_contexts <- list(
  alone = character(),
  stock = c(
    'bay <- system.file("extdata", "bay", package = "MarTide")',
    'stk <- readVPAStock(index = file.path(bay, "index.txt"),',
    '  harvest = file.path(bay, "harvest.txt"), stock.n = file.path(bay, "stock-n.txt"),',
    '  fbar = c(2, 4), units = c(catch.n = "1000", stock.n = "1000", catch.wt = "kg",',
    '  stock.wt = "kg", landings = "t", harvest = "f"))',
    'Blim <- 20000; Btrigger <- 30000; Fmsy <- 0.3',
    'surveys <- readVPAIndices(file.path(bay, "tuning.txt"))',
    # A fit of recruits at age 1 against the SSB of the year before.
    'sr <- list(age = "all", year = 2001:2015)',
    's <- as.vector(ssb(stk)@.Data)[1:15]',
    'r <- as.vector(recruitment(stk)@.Data)[2:16]',
    'hat <- mean(r) * s / mean(s)',
    'fit <- MarSR(ssb = MarQuant(matrix(s, 1), dimnames = sr, units = "t"),',
    '  rec = MarQuant(matrix(r, 1), dimnames = sr, units = "1000"),',
    '  rechat = MarQuant(matrix(hat, 1), dimnames = sr, units = "1000"),',
    '  residuals = MarQuant(matrix(log(r / hat), 1), dimnames = sr))'),
  working = c(
    'suppressPackageStartupMessages(library(readmeentries))',
    'dn <- list(age = 1:6, year = 2001:2020)',
    'q <- function(v) MarQuant(array(v, c(6, 20)), dimnames = dn)',
    'stk <- MarStock(q(0), stock.n = q(1000 * exp(-0.5 * (0:5))), m = q(0.2),',
    '  harvest = q(0.3), stock.wt = q(0.2 * (1:6)), mat = q(c(0, 0.5, 1, 1, 1, 1)),',
    '  harvest.spwn = q(0), m.spwn = q(0))',
    'stk@range[["plusgroup"]] <- 6',
    'sel <- c(0.1, 0.5, 1, 1, 1, 1); Ftarget <- 0.3; Btrigger <- 300'),
  iterations = c(
    'dn <- list(age = 1:4, year = 2011:2020)',
    'n <- MarQuant(array(rlnorm(4 * 10 * 10000), c(4, 10, 1, 1, 1, 10000)), dimnames = dn)',
    'stk <- MarStock(n, stock.n = n)'),
  forecast = c(
    'suppressPackageStartupMessages(library(MarTideForecast))',
    'dn <- list(age = 1:4, year = 2021:2024)',
    'q <- function(v, k = 1) MarQuant(array(v, c(4, 4, 1, 1, 1, k)), dimnames = dn)',
    'one <- function(v) MarQuant(matrix(v, 1, 4), dimnames = list(age = "all", year = 2021:2024))',
    'set.seed(1)',
    'stk <- MarStock(q(0), stock.n = q(5000 * exp(-0.4 * (0:3)) * runif(16 * 200, 0.7, 1.3), 200),',
    '  catch.n = q(0), m = q(0.2), harvest = q(c(0.1, 0.4, 0.5, 0.5)),',
    '  catch.wt = q(c(0.3, 0.6, 0.9, 1.2)), stock.wt = q(c(0.3, 0.6, 0.9, 1.2)),',
    '  mat = q(c(0, 1, 1, 1)), harvest.spwn = q(0), m.spwn = q(0), catch = one(0), stock = one(0))',
    'target <- c(`2021` = 1000, `2022` = 1200, `2023` = 1200)',
    'devs <- MarQuant(array(rnorm(4 * 200, 0, 0.3), c(1, 4, 1, 1, 1, 200)),',
    '                 dimnames = list(age = 1, year = 2021:2024))'),
  mse = character())

# What a context needs installed besides MarTide.
readme_context_packages <- list(working = readme_entry_package,
                                forecast = "MarTideForecast", mse = "MarTideMSE")

# Evaluates R code expression by expression in `env`, printing what the
# console would print. An expression whose
# line ends in a comment "# TRUE" or "# <number>" is a claim of the README:
# each is printed as "README-CLAIM <line> <holds>".
readme_eval <- function(code, env) {
  exprs <- parse(text = code, keep.source = TRUE)
  refs <- attr(exprs, "srcref")
  for (k in seq_along(exprs)) {
    shown <- withVisible(eval(exprs[[k]], env))
    value <- shown$value
    # At the console a visible value is printed: its show() method runs too.
    if (shown$visible) print(value)
    last <- refs[[k]][3]
    rest <- substring(code[last], refs[[k]][4] + 1L)
    claim <- regmatches(rest, regexec("^\\s*#\\s*(TRUE|-?[0-9][0-9.]*)(:|\\s*$)", rest))[[1]]
    if (length(claim)) {
      holds <- if (claim[2] == "TRUE") isTRUE(value) else
        isTRUE(all.equal(as.numeric(value), as.numeric(claim[2])))
      cat("README-CLAIM", last, holds, "\n")
    }
  }
}

# Runs an R block after its context, in a fresh R process in a fresh
# directory, with the README's packages first on the library path. Returns
# what it printed; a block that fails or runs past `timeout` is an error.
run_readme_block <- function(code, context, lib, after = character(), timeout = 120) {
  dir <- tempfile("readme-run")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  block <- tempfile(fileext = ".R")
  on.exit(unlink(block), add = TRUE)
  writeLines(code, block)
  script <- c(
    sprintf("setwd(%s)", deparse(dir)),
    "grDevices::pdf(NULL)",
    "suppressPackageStartupMessages(library(MarTide))",
    readme_contexts[[context]],
    paste("readme_eval <-", paste(deparse(readme_eval), collapse = "\n")),
    sprintf("readme_eval(readLines(%s), globalenv())", deparse(block)),
    after)
  tryCatch(run_r(script, libs = lib, timeout = timeout), error = function(e)
    stop(sprintf("the block failed or ran past %d s (a call that never returns?): %s",
                 timeout, conditionMessage(e)), call. = FALSE))
}

# The dynamic symbols that the shared libraries of a fresh R process
# define, other than R packages' own: R, the C and C++ runtimes and what
# they need. A package's entry point must not take one of these names.
system_symbols <- function() {
  # The libraries of a fresh R process, which has loaded no package's code:
  # this one may hold the example packages' own libraries, from wherever
  # a test loaded them.
  maps <- unique(sub("^.* ", "", run_r('writeLines(readLines("/proc/self/maps"))')))
  libs <- maps[grepl("\\.so(\\.[0-9]+)*$", maps) & file.exists(maps)]
  pkg_dirs <- normalizePath(.libPaths())
  libs <- libs[!vapply(libs, function(l) any(startsWith(l, pkg_dirs)), TRUE)]
  out <- unlist(lapply(libs, function(l)
    suppressWarnings(system2("nm", c("-D", "--defined-only", shQuote(l)),
                             stdout = TRUE, stderr = FALSE))))
  unique(sub("@.*$", "", sub("^\\S*\\s+\\S+\\s+", "", out)))
}
