# Composites back from the data frames that stack their quant slots under a
# column "slot": each slot's rows are read by MarQuant()'s frame reader, and
# the constructor of the class puts them together.

#' Composites from stacked data frames
#'
#' A stock, population, catch, fleet, index or fit can be built from the
#' data frame that [as.data.frame()][as.data.frame.MarQuant] gives of one:
#' `MarStock(df)`, `MarBiol(df)`, `MarCatch(df)`, `MarFleet(df)`,
#' `MarIndex(df)` (and the other index classes) and `MarSR(df)` read a data
#' frame with a column `slot` naming each row's quant slot. The rows of
#' each slot are read as [MarQuant()] reads a data frame of one slot (in any
#' order; combinations that no row gives are NA), with the units of the
#' data frame's attribute "units" for that slot. Slots that no row names
#' are NA, as the constructor leaves them; further slots (a fleet's
#' `catches`, a fit's `params`), the name, the description and the range
#' are given in `...` as to the constructor. Without a range, it follows
#' the first slot at age, as the constructor's does.
#'
#' `units` sets the units of the slots instead of the data frame's
#' attribute: one string for every slot (`MarStock(df, units = "kg")`), or
#' strings named by slot (`units = c(stock.n = "1000", stock.wt = "kg")`),
#' the slots it does not name without units ("NA").
#'
#' Every slot holds the units, seasons, areas and iterations in one order:
#' that of their first rows in the whole data frame (or of a factor
#' column's levels; numbers in ascending order). Slots read in the order
#' of their own rows would pair iterations by position in arithmetic and
#' in the quantities ([ssb()]), so a file whose rows were sorted otherwise
#' gives the same stock.
#'
#' `MarStock(as.data.frame(stk))` is identical to `stk` for a stock whose
#' range, name and description are those the constructor gives; the data
#' frame does not hold them, so give them otherwise:
#' `MarStock(df, range = stk@range, name = stk@name, desc = stk@desc)`.
#' Values come back of the type of the column `data`.
#'
#' A data frame written with [utils::write.csv()] and read with
#' [utils::read.csv()] gives the same values (to the 15 significant digits
#' that the file holds) and names: numbers read back from the file as
#' integers or character are the same names. A CSV file has no place for
#' units: set them with `units(x) <- value`.
#'
#' Refused, with an error naming the slot: a slot the class does not have, a
#' row without a slot, a slot given both in the data frame and in `...`, a
#' combination of slot, age, year, unit, season, area and iteration given
#' twice, and everything that [MarQuant()] refuses in a data frame (values
#' that are not numbers, missing ages or years).
#'
#' @name composite-frames
#' @seealso [as.data.frame.MarQuant] for the way there; [MarStock()] and
#'   the other constructors.
#' @examples
#' n <- MarQuant(matrix(c(100, 60, 30, 110, 65, 35), 3),
#'               dimnames = list(age = 1:3, year = 2019:2020), units = "1000")
#' stk <- MarStock(n, stock.n = n, m = MarQuant(n * 0 + 0.2, units = "1/yr"))
#' df <- as.data.frame(stk)
#' identical(MarStock(df), stk)
#' # Through a CSV file: the same values and names, the units to be set.
#' csv <- tempfile(fileext = ".csv")
#' write.csv(df, csv, row.names = FALSE)
#' back <- MarStock(read.csv(csv))
#' all.equal(stock.n(back)@.Data, stock.n(stk)@.Data)
#' units(back) <- units(stk)
#' # A slot that the class has not is refused:
#' try(MarBiol(df))
NULL

# Whether a constructor's `object` is a data frame stacked by slot.
.isStackedFrame <- function(x) is.data.frame(x) && "slot" %in% names(x)

# The units that a stacked frame's attribute gives slot s.
.stackedUnits <- function(units, s) {
  if (is.character(units) && !is.null(names(units)) && s %in% names(units))
    return(unname(units[[s]]))
  if (is.character(units) && length(units) == 1L && is.null(names(units)))
    return(units)
  "NA"
}

# A composite of `class` from a stacked frame, with the further slots in
# `...`.
.compositeFromFrame <- function(class, frame, ...) {
  if (.isFleetFrame(frame)) frame <- .oneFleet(frame, class)
  args <- list(...)
  slots <- .quantSlots[[class]]
  # Without rows every slot would be NA, the frame's values gone unseen.
  if (!nrow(frame))
    .marStop("the data frame has no rows: a stacked data frame needs one ",
             "value at least", kind = "input")
  keys <- frame$slot
  if (anyNA(keys))
    .marStop("column 'slot' has missing values: every row needs its slot",
             kind = "input")
  keys <- as.character(keys)
  found <- unique(keys)
  unknown <- setdiff(found, slots)
  if (length(unknown))
    .marStop("the data frame holds slot", if (length(unknown) > 1L) "s", " ",
             paste0('"', utils::head(unknown, 4L), '"', collapse = ", "),
             if (length(unknown) > 4L) ", ...", " that class \"", class,
             "\" has not: its quant slots are ", paste(slots, collapse = ", "),
             kind = "input")
  twice <- intersect(found, setdiff(names(args), "units"))
  if (length(twice))
    .marStop("slot \"", twice[1L], "\" is given both in the data frame and ",
             "as an argument: give it once", kind = "input")
  .stopOnStackedDuplicates(frame, keys)
  units <- attr(frame, "units", exact = TRUE)
  if ("units" %in% names(args)) {
    units <- .checkFrameUnits(args$units, slots, class)
    args$units <- NULL
  }
  frame <- .oneOrderOfCells(frame)
  rows <- split(seq_len(nrow(frame)), factor(keys, levels = found))
  given <- intersect(slots, found)
  quants <- lapply(stats::setNames(given, given), function(s) {
    part <- frame[rows[[s]], setdiff(names(frame), "slot"), drop = FALSE]
    .withSlotContext(s, .quantFromFrame(part, units = .stackedUnits(units, s)))
  })
  do.call(.newQuantComposite, c(list(class, NULL), quants, args))
}

# The units given to the constructor with a data frame: one string for
# every slot, or strings named by slot.
.checkFrameUnits <- function(units, slots, class) {
  if (!is.character(units) || !length(units) || anyNA(units) || is.object(units))
    .marStop("'units' is one string for every slot, or strings named by ",
             "slot, not ", .shownClass(units), kind = "input")
  named <- names(units)
  if (is.null(named)) {
    if (length(units) == 1L) return(units)
    .marStop("'units' without names is one string for every slot, not ",
             length(units), ": name them by slot, as c(stock.n = \"1000\")",
             kind = "input")
  }
  unknown <- setdiff(named, slots)
  if (!all(nzchar(named)) || anyDuplicated(named) || length(unknown))
    .marStop("'units' names each slot once, among the quant slots of \"",
             class, "\"", if (length(unknown))
               paste0(", not ", paste0('"', unknown, '"', collapse = ", ")),
             kind = "input")
  units
}

# The frame with its unit, season, area and iteration columns as factors
# whose levels are their entries over the whole frame: every slot then
# holds them in one order, whatever the order of the rows (a CSV file whose
# rows were sorted otherwise), and slots that pair them by position agree.
.oneOrderOfCells <- function(frame) {
  for (k in 3:6) {
    column <- .frameDimColumns[k]
    values <- frame[[column]]
    if (is.null(values) || is.factor(values)) next
    keys <- .frameKeys(values)
    frame[[column]] <- factor(keys, levels = .frameEntries(values, keys, k))
  }
  frame
}

# Refuses a combination of slot and dimensions given twice, naming rows of
# the whole frame: the reader of each slot sees only that slot's rows.
.stopOnStackedDuplicates <- function(frame, keys) {
  present <- intersect(.frameDimColumns, names(frame))
  index <- do.call(paste, c(list(keys), lapply(present, function(col)
    .frameKeys(frame[[col]])), list(sep = "\r")))
  first <- anyDuplicated(index)
  if (!first) return(invisible())
  .withSlotContext(keys[first], .stopOnDuplicateRows(frame, index))
}

# Runs `expr`, giving any error it raises the slot it concerns.
.withSlotContext <- function(s, expr) {
  tryCatch(expr, error = function(e) {
    prefix <- paste0("slot \"", s, "\" of the data frame: ")
    if (inherits(e, "martideError")) {
      e$message <- paste0(prefix, conditionMessage(e))
      stop(e)
    }
    .marStop(prefix, conditionMessage(e), kind = "input")
  })
}
