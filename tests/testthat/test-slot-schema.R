# R/classes.R holds the one table of the composite classes' quant slots.
# The native members, the native slot tables and the help pages repeat it;
# each is checked against the table here.

test_that("every quant slot of R/classes.R is a native member, a slot table row and on the help page", {
  skip_if_no_readme()
  root <- source_root()
  members <- header_members(list.files(file.path(root, "inst", "include"), "\\.h$",
                                       full.names = TRUE))
  tables <- slot_tables(list.files(file.path(root, "src"), "\\.(cpp|h)$",
                                   recursive = TRUE, full.names = TRUE))
  slots <- MarTide:::.quantSlots
  omits <- MarTide:::.nativeOmits
  expect_setequal(names(tables), names(slots))
  for (class in names(slots)) {
    r <- slots[[class]]
    # The class as R defines it holds the table's quant slots, no other.
    defined <- getSlots(getClass(class, where = asNamespace("MarTide")))
    expect_identical(sort(names(defined)[defined == "MarQuant"]), sort(r),
                     label = sprintf("%s's quant slots as defined", class))
    native <- setdiff(r, omits[[class]])
    table <- tables[[class]]
    expect_identical(sort(table$slot), sort(native),
                     label = sprintf("%s's native slot table", class))
    # The members the table names are those the class declares, no other.
    expect_identical(sort(table$member), sort(members[[class]]),
                     label = sprintf("%s's native members", class))
    # A member is named after its slot: dots become underscores, and
    # "catch", a C++ keyword, takes an underscore at its end.
    expect_identical(table$member, sub("^catch$", "catch_", gsub(".", "_", table$slot, fixed = TRUE)),
                     label = paste(class, "members"))
    expect_true(all(omits[[class]] %in% r), label = paste(class, "omits only its own slots"))
    help <- help_slot_names(file.path(root, "man"), class)
    expect_true(all(r %in% help),
                label = sprintf("%s's help names %s", class, paste(setdiff(r, help), collapse = ", ")))
    # Beside slots, pages name classes, range elements and "all", the one age
    # of a total.
    known <- c(slotNames(class), names(slots), unlist(MarTide:::.rangeNames),
               "MarIndices", "all")
    expect_true(all(help %in% known),
                label = sprintf("%s's help names no slot but %s", class,
                                paste(setdiff(help, known), collapse = ", ")))
  }
  # The fleet holds one list per quant slot of its catches.
  lists <- header_members(file.path(root, "inst", "include", "MarFleet.h"), "MarQuant2")
  expect_setequal(lists$MarFleet, members$MarCatch)
})
