# The constructor of x's class, given a data frame.
rebuild_from_frame <- function(x, df) match.fun(class(x)[1L])(df)

# The quant slots of x's class.
quant_slots_of <- function(x) MarTide:::.quantSlots[[class(x)[1L]]]
