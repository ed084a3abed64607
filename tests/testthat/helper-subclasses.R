# Classes that contain the package's classes, as users and other packages
# define them, and what the class predicates are expected to give.

predicate_classes <- c(
  isMarQuant = "MarQuant", isMarBiol = "MarBiol", isMarFleet = "MarFleet",
  isMarcatches = "Marcatches", isMarStock = "MarStock", isMarIndex = "MarIndex",
  isMarIndexCom = "MarIndexCom", isMarIndexSurvey = "MarIndexSurvey",
  isMarIndexAcoustic = "MarIndexAcoustic", isMarIndices = "MarIndices",
  isMarFleets = "MarFleets", isMarCatch = "MarCatch", isMarStocks = "MarStocks",
  isMarXSA = "MarXSA", isMarBRP = "MarBRP", isMarSR = "MarSR")

# The predicate results expected when only `which` holds.
only <- function(which = character()) {
  setNames(names(predicate_classes) %in% which, names(predicate_classes))
}

subclass_names <- c("SubSubQuant", "SubQuant", "SubStock", "SubBiol", "SubSurvey",
                    "SubSR", "SubIndices", "CoercedQuant")

# Defines the subclasses in an environment of their own, which it returns
# for remove_subclasses().
define_subclasses <- function() {
  where <- new.env(parent = globalenv())
  setClass("SubQuant", contains = "MarQuant", slots = c(origin = "character"),
           where = where)
  setClass("SubSubQuant", contains = "SubQuant", where = where)
  setClass("SubStock", contains = "MarStock", slots = c(note = "character"),
           where = where)
  setClass("SubBiol", contains = "MarBiol", where = where)
  setClass("SubSurvey", contains = "MarIndexSurvey", where = where)
  setClass("SubSR", contains = "MarSR", where = where)
  setClass("SubIndices", contains = "MarIndices", where = where)
  # A class that is a quant array only through a coercion R would run.
  setClass("CoercedQuant", slots = c(values = "numeric"), where = where)
  setIs("CoercedQuant", "MarQuant", where = where,
        coerce = function(from) new("MarQuant", array(from@values, c(1, 1, 1, 1, 1))),
        replace = function(from, value) from)
  where
}

remove_subclasses <- function(where) {
  for (class in subclass_names) removeClass(class, where = where)
}
