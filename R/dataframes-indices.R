# A list of indices as one long data frame, each index's stacked frame
# under a first column "fleet", and back.

#' Lists of indices as data frames
#'
#' `as.data.frame()` of a "MarIndices" stacks the data frames of its
#' indices (see [as.data.frame()][as.data.frame.MarQuant]) under a first
#' column `fleet`, a factor of the indices' labels in list order: the
#' list's names, or where an index has none its own name. Each row then
#' holds a fleet, a slot, an age, a year, a unit, a season, an area, an
#' iteration and the value. Ages that are numbers in one index and names
#' in another ("all" of a biomass index) are character throughout. The
#' attribute "units" is a list, by fleet, of the units of each slot, and
#' the attribute "classes" names each fleet's class.
#'
#' `MarIndices(df)` reads such a data frame back: one index for each fleet,
#' in the order of the column (its levels, for a factor), named by the
#' fleet, of the class that the attribute "classes" gives. A data frame
#' read from a file has no attributes: each fleet's class then follows its
#' slots ("MarIndexSurvey" where there is a slot "catch.n",
#' "MarIndexAcoustic" where there are only "index.q", "index" and
#' "index.var", "MarIndexCom" where the slots of a "MarIndex" start with
#' "catch", and "MarIndex" otherwise) and the units are to be set.
#' `MarIndex(df)` (and the other index constructors) reads the rows of one
#' fleet, and refuses a data frame of several.
#'
#' The range, description and further slots of an index are not in the
#' data frame: an index read back has the range its constructor derives.
#' Two indices of the same label are refused: give the list unique names.
#'
#' @name indices-frames
#' @seealso [as.data.frame.MarQuant], [composite-frames].
#' @examples
#' bay <- system.file("extdata", "bay", package = "MarTide")
#' surveys <- readVPAIndices(file.path(bay, "tuning.txt"))
#' df <- as.data.frame(surveys)
#' head(df)
#' back <- MarIndices(df)
#' all.equal(index(back[[2]])@.Data, index(surveys[[2]])@.Data)
NULL

#' @rdname indices-frames
#' @param x a "MarIndices".
#' @param row.names,optional,... unused.
#' @export
as.data.frame.MarIndices <- function(x, row.names = NULL, optional = FALSE, ...) {
  .validate(x)
  labels <- .indexLabels(x)
  frames <- .unifyFrameColumns(lapply(x, .compositeFrame))
  out <- do.call(rbind, frames)
  out <- cbind(fleet = factor(rep(labels, vapply(frames, nrow, 1L)),
                              levels = labels), out)
  rownames(out) <- NULL
  attr(out, "units") <- stats::setNames(lapply(frames, attr, "units"), labels)
  attr(out, "classes") <- stats::setNames(vapply(x, function(i) class(i)[1L], ""),
                                          labels)
  out
}

# Whether a constructor's `object` is a data frame of indices by fleet.
.isFleetFrame <- function(x) is.data.frame(x) && "fleet" %in% names(x)

# The index class of a fleet's rows of a frame without the attribute
# "classes": the one whose slots these are.
.indexClassOfSlots <- function(slots) {
  if ("catch.n" %in% slots) return("MarIndexSurvey")
  if (all(slots %in% .quantSlots$MarIndexAcoustic)) return("MarIndexAcoustic")
  if (identical(slots[1L], "catch")) return("MarIndexCom")
  "MarIndex"
}

# The fleets of a data frame by fleet, in the column's order, and each
# fleet's rows.
.frameFleets <- function(frame) {
  fleets <- frame$fleet
  if (anyNA(fleets))
    .marStop("column 'fleet' has missing values: every row needs its fleet",
             kind = "input")
  levels <- if (is.factor(fleets)) intersect(levels(fleets), as.character(fleets))
            else unique(as.character(fleets))
  split(seq_len(nrow(frame)), factor(as.character(fleets), levels = levels))
}

# A "MarIndices" from a data frame by fleet.
.indicesFromFrame <- function(frame) {
  if (!nrow(frame))
    .marStop("the data frame has no rows: a stacked data frame needs one ",
             "value at least", kind = "input")
  if (!"slot" %in% names(frame))
    .marStop("the data frame has no column 'slot': a data frame of indices ",
             "stacks each fleet's slots, as as.data.frame() of a ",
             "\"MarIndices\" gives it", kind = "input")
  units <- attr(frame, "units", exact = TRUE)
  classes <- attr(frame, "classes", exact = TRUE)
  rows <- .frameFleets(frame)
  indices <- lapply(names(rows), function(fleet) {
    part <- frame[rows[[fleet]], setdiff(names(frame), "fleet"), drop = FALSE]
    if (is.list(units) && !is.null(units[[fleet]]))
      attr(part, "units") <- units[[fleet]]
    class <- if (!is.null(classes) && !is.na(classes[fleet])) classes[[fleet]]
             else .indexClassOfSlots(unique(as.character(part$slot)))
    tryCatch(.compositeFromFrame(class, part, name = fleet),
             martideError = function(e) {
               e$message <- paste0("fleet \"", fleet, "\" of the data frame: ",
                                   conditionMessage(e))
               stop(e)
             })
  })
  new("MarIndices", stats::setNames(indices, names(rows)))
}

# The rows of the one fleet of a data frame by fleet, without the column,
# for the constructor of one index.
.oneFleet <- function(frame, class) {
  rows <- .frameFleets(frame)
  if (length(rows) > 1L)
    .marStop("the data frame holds ", length(rows), " fleets (",
             paste0('"', utils::head(names(rows), 3L), '"', collapse = ", "),
             if (length(rows) > 3L) ", ...", "): a \"", class, "\" is one ",
             "of them; read them all with MarIndices(df), or take one ",
             "fleet's rows", kind = "input")
  units <- attr(frame, "units", exact = TRUE)
  out <- frame[, setdiff(names(frame), "fleet"), drop = FALSE]
  if (is.list(units)) units <- units[[names(rows)]]
  attr(out, "units") <- units
  out
}
