# Fixtures for the composite classes, built from the class prototypes so
# that they depend neither on the package's constructors nor on its checks.

# The quant slots each native class reads, in the order it reads them.
native_slots <- list(
  MarStock = c("catch", "catch.n", "catch.wt", "discards", "discards.n",
               "discards.wt", "landings", "landings.n", "landings.wt",
               "stock", "stock.n", "stock.wt", "m", "mat", "harvest",
               "harvest.spwn", "m.spwn"),
  MarBiol = c("n", "m", "wt", "fec", "spwn"),
  MarCatch = c("catchability", "catch", "catch.n", "catch.wt", "catch.sel",
               "discards", "discards.n", "discards.wt", "discards.sel",
               "landings", "landings.n", "landings.wt", "landings.sel",
               "price"),
  MarIndex = c("index", "index.var"),
  MarIndexCom = c("catch", "catch.wt", "effort", "sel.pattern", "index.q",
                  "index", "index.var"),
  MarIndexSurvey = c("catch.n", "catch.wt", "effort", "index.q", "index",
                     "index.var"),
  MarIndexAcoustic = c("index.q", "index", "index.var"),
  MarSR = c("ssb", "rec", "rechat", "residuals")
)

# A quant array of its own for slot k of a composite: the shapes differ from
# slot to slot (ages, years, units, iterations), and so do the values, so a
# slot written from the wrong member shows.
slot_quant <- function(k) {
  shapes <- list(c(3, 4, 1, 1, 1), c(2, 3, 2, 1, 1), c(4, 2, 1, 1, 1, 3),
                 c(1, 5, 1, 2, 1))
  dim <- shapes[[(k - 1) %% length(shapes) + 1]]
  quant(k * 1000 + seq_len(prod(dim)) / 4, dim, ages = seq_len(dim[1]) - 1 + k %% 3,
        years = seq_len(dim[2]) + 1990 + k)
}

# An object of `class` with a distinct quant array in every slot the native
# class reads, and the given range.
composite <- function(class, range, ...) {
  slots <- native_slots[[class]]
  args <- stats::setNames(lapply(seq_along(slots), slot_quant), slots)
  args <- utils::modifyList(args, list(...))
  if (!missing(range)) args$range <- range
  unchecked_object(class, args)
}

# A valid object of `class`, for the R wrappers: every quant slot the
# native class reads holds the ages and years of `range` (a total its one
# age "all"), with values of its own and, in every other slot, three
# iterations.
covering_composite <- function(class, range) {
  ages <- range[["min"]]:range[["max"]]
  years <- range[["minyear"]]:range[["maxyear"]]
  slots <- native_slots[[class]]
  args <- lapply(seq_along(slots), function(k) {
    total <- slots[k] %in% total_slots[[class]]
    dim <- c(if (total) 1 else length(ages), length(years), 1, 1, 1,
             if (k %% 2 == 0) 3)
    quant(k * 1000 + seq_len(prod(dim)) / 4, dim,
          ages = if (total) "all" else ages, years = years)
  })
  do.call(new, c(list(class), stats::setNames(args, slots), list(range = range)))
}

# A composite as the native writers give it back: they name the one age of
# a total 1, where the constructors name it "all".
natively_named <- function(x) {
  for (s in slotNames(x)) {
    v <- slot(x, s)
    if (is(v, "MarQuant") && identical(dimnames(v)[[1]], "all"))
      slot(x, s, check = FALSE) <- unchecked_names(v, 1, "1")
  }
  x
}

# Sets a slot without R's check, to build malformed objects.
with_slot <- function(x, name, value) {
  slot(x, name, check = FALSE) <- value
  x
}

# Removes a slot, so that reading it raises R's own error.
without_slot <- function(x, name) {
  attr(x, name) <- NULL
  x
}

# R's own message for reading a slot that is missing.
missing_slot_message <- function(x, name) {
  tryCatch(slot(x, name), error = conditionMessage)
}

# The array R holds for a quant slot with its first year doubled, as the
# library writes it back (doubles, character dimension names).
first_year_doubled <- function(x) {
  a <- x@.Data
  storage.mode(a) <- "double"
  if (length(dim(a)) == 6) a[, 1, 1, 1, 1, 1] <- 2 * a[, 1, 1, 1, 1, 1]
  else a[, 1, 1, 1, 1] <- 2 * a[, 1, 1, 1, 1]
  a
}

# The harness's run of one composite class; `how` is "construct", "init",
# "twice" (construct from x, then Init from again) or "empty".
run_native <- function(class, x, how = "construct", again = NULL) {
  harness(paste0("harness_", tolower(sub("^Mar", "", class))), x, how, again)
}

# The protection depths around Init (or construction) and around Return.
expect_balanced <- function(res, label) {
  expect_identical(res$depths[2], res$depths[1], label = paste(label, "Init"))
  expect_identical(res$depths[4], res$depths[3], label = paste(label, "Return"))
}

# The quant slots of each class in slot order, and those that hold one value
# per year (one age, "all"), as the classes' help pages list them.
class_slots <- list(
  MarStock = c("catch", "catch.n", "catch.wt", "discards", "discards.n",
               "discards.wt", "landings", "landings.n", "landings.wt",
               "stock", "stock.n", "stock.wt", "m", "mat", "harvest",
               "harvest.spwn", "m.spwn"),
  MarBiol = c("n", "m", "wt", "fec", "spwn"),
  MarSR = c("ssb", "rec", "rechat", "residuals"),
  MarIndex = c("index", "index.var", "catch", "catch.wt", "effort",
               "sel.pattern", "index.q"),
  MarIndexCom = c("catch", "catch.wt", "effort", "sel.pattern", "index.q",
                  "index", "index.var"),
  MarIndexSurvey = c("catch.n", "catch.wt", "effort", "index.q", "index",
                     "index.var"),
  MarIndexAcoustic = c("index.q", "index", "index.var"),
  MarCatch = c("catch", "catch.n", "catch.wt", "catch.sel", "landings",
               "landings.n", "landings.wt", "landings.sel", "discards",
               "discards.n", "discards.wt", "discards.sel", "catchability",
               "price"),
  MarFleet = c("effort", "capacity", "crewshare", "vcost", "fcost"))
total_slots <- list(
  MarStock = c("catch", "landings", "discards", "stock"),
  MarBiol = character(0), MarSR = c("ssb", "rec", "rechat", "residuals"),
  MarIndex = c("catch", "effort"), MarIndexCom = c("catch", "effort"),
  MarIndexSurvey = "effort", MarIndexAcoustic = character(0),
  MarCatch = c("catch", "landings", "discards"),
  MarFleet = c("effort", "capacity", "crewshare", "vcost", "fcost"))
