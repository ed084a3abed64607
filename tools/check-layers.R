# Checks that no include of the native sources runs back up their layer order.
#
# The layers, from the base up: helpers (the R boundary, names, moves),
# containers (vectors, matrices, model codes and the out-of-bounds
# sentinels), quant (the six-dimensional arrays, their lists, views and the
# working stock's arrays), composite (the slot tables and range readers the
# composite classes share), the models (stock, index, fleet and compute,
# side by side: none includes another) and the package (src/init.cpp, the
# private declarations and the umbrella and framework headers). A file may
# include a file of its own folder and of any layer below its own, never one
# above it or beside it. Each public header in inst/include belongs to the
# layer whose code it declares; a header that includes no MarTide header at
# all may sit in the base.
#
#   Rscript tools/check-layers.R [ROOT]
#
# prints each include that breaks the order and exits with status 1 when
# there is one. The test suite calls check_layers() on a planted tree.

# Each layer: the folders under src/ and the public headers it holds. Folders
# in one layer are separate units that may not include each other.
layer_table <- list(
  list(layer = "helpers", units = list(
    helpers = c("src/helpers", "inst/include/MarHelpers.h"))),
  list(layer = "containers", units = list(
    containers = c("src/containers", "inst/include/MarContainers.h"))),
  list(layer = "quant", units = list(
    quant = c("src/quant", "inst/include/MarQuant.h", "inst/include/MarQuant2.h",
              "inst/include/MarQuantView.h", "inst/include/MarWorkingStock.h"))),
  list(layer = "composite", units = list(composite = "src/composite")),
  list(layer = "models", units = list(
    stock = c("src/stock", "inst/include/MarStock.h"),
    index = c("src/index", "inst/include/MarIndex.h"),
    fleet = c("src/fleet", "inst/include/MarFleet.h"),
    compute = c("src/compute", "inst/include/MarCompute.h"))),
  list(layer = "package", units = list(
    package = c("src", "inst/include/MarTide.h", "inst/include/MarTideRcpp.h",
                "inst/include/MarTideCpp11.h"))))

# Files that include no MarTide header: below every layer, so that any file
# may include them.
base_files <- c("inst/include/MarTideApi.h", "src/entries.h")

# The unit and the rank of a file given by its path relative to the root;
# NULL for a file no layer holds.
file_layer <- function(path) {
  if (path %in% base_files) return(list(unit = "base", rank = 0L))
  best <- NULL
  for (rank in seq_along(layer_table)) {
    units <- layer_table[[rank]]$units
    for (unit in names(units)) {
      for (place in units[[unit]]) {
        is_file <- identical(path, place)
        in_folder <- identical(dirname(path), place)
        if (is_file || in_folder) best <- list(unit = unit, rank = rank)
      }
    }
  }
  best
}

# The includes of a file: the quoted ones and those in angle brackets, with
# their line numbers. Commented lines are skipped.
file_includes <- function(file) {
  lines <- readLines(file, warn = FALSE)
  hits <- regmatches(lines, regexec('^[ \t]*#[ \t]*include[ \t]*(["<])([^">]+)[">]', lines))
  keep <- lengths(hits) == 3
  data.frame(line = which(keep),
             quoted = vapply(hits[keep], `[`, "", 2) == '"',
             name = vapply(hits[keep], `[`, "", 3),
             stringsAsFactors = FALSE)
}

# The path, relative to root, that an include names: first beside the file
# (quoted includes only), then in inst/include; NA when neither has it.
resolve_include <- function(root, from, name, quoted) {
  candidates <- c(if (quoted) file.path(dirname(from), name),
                  file.path("inst/include", name))
  for (candidate in candidates) {
    normal <- normalise(candidate)
    if (file.exists(file.path(root, normal))) return(normal)
  }
  NA_character_
}

# Folds "a/../b" and "./" out of a relative path.
normalise <- function(path) {
  parts <- strsplit(path, "/", fixed = TRUE)[[1]]
  out <- character()
  for (part in parts) {
    if (part == "." || part == "") next
    if (part == ".." && length(out) && out[length(out)] != "..") {
      out <- out[-length(out)]
    } else {
      out <- c(out, part)
    }
  }
  paste(out, collapse = "/")
}

# Every include under src/ and inst/include that breaks the order, as lines
# "file:line: includes name (unit above)". A quoted include that names no
# file, and a file no layer holds, are reported too: a path left behind by a
# move would otherwise escape the check.
check_layers <- function(root = ".") {
  files <- c(file.path("src", list.files(file.path(root, "src"),
                                         pattern = "\\.(cpp|h)$", recursive = TRUE)),
             file.path("inst/include",
                       list.files(file.path(root, "inst/include"), pattern = "\\.h$")))
  problems <- character()
  for (from in files) {
    source_layer <- file_layer(from)
    if (is.null(source_layer)) {
      problems <- c(problems, sprintf("%s: no layer holds this file", from))
      next
    }
    includes <- file_includes(file.path(root, from))
    for (k in seq_len(nrow(includes))) {
      name <- includes$name[k]
      target <- resolve_include(root, from, name, includes$quoted[k])
      where <- sprintf("%s:%d: includes %s", from, includes$line[k], name)
      if (is.na(target)) {
        if (includes$quoted[k]) problems <- c(problems, paste(where, "(no such file)"))
        next
      }
      target_layer <- file_layer(target)
      if (is.null(target_layer)) {
        problems <- c(problems, sprintf("%s (%s: no layer holds it)", where, target))
      } else if (target_layer$rank > source_layer$rank) {
        problems <- c(problems, sprintf("%s (%s, above %s)", where,
                                        target_layer$unit, source_layer$unit))
      } else if (target_layer$rank == source_layer$rank &&
                 target_layer$unit != source_layer$unit) {
        problems <- c(problems, sprintf("%s (%s, beside %s)", where,
                                        target_layer$unit, source_layer$unit))
      }
    }
  }
  problems
}

if (!interactive() && identical(sys.nframe(), 0L)) {
  args <- commandArgs(trailingOnly = TRUE)
  problems <- check_layers(if (length(args)) args[1] else ".")
  if (length(problems)) {
    cat("Includes that run against the layer order of src/:\n",
        paste0("  ", problems, "\n"), sep = "")
    quit(status = 1)
  }
  cat("layers: every include runs down the layer order\n")
}
