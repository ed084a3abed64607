# The other views of the composite classes' slots, read from the source tree
# so that the schema test can set each beside R/classes.R.

source_root <- function() normalizePath(file.path("..", ".."))

# The quant members (`MarQuant name;`) of each native class of a header, and
# its quant-array list members (`MarQuant2 name;`).
header_members <- function(files, type = "MarQuant") {
  text <- unlist(lapply(files, readLines))
  out <- list()
  class <- NULL
  for (line in text) {
    if (grepl("^class [A-Za-z0-9]+ \\{", line)) {
      class <- sub("^class ([A-Za-z0-9]+) .*$", "\\1", line)
      out[[class]] <- character()
    } else if (grepl("^\\};", line)) {
      class <- NULL
    } else if (!is.null(class) && grepl(sprintf("^\\s+%s\\s+[A-Za-z0-9_]+;", type), line)) {
      out[[class]] <- c(out[[class]], sub("^\\s+\\S+\\s+([A-Za-z0-9_]+);.*$", "\\1", line))
    }
  }
  out
}

# The rows of every slot table (`QuantSlot<Class> name[] = {{"slot",
# &Class::member}, ...};`) of the sources: slot and member names by class.
slot_tables <- function(files) {
  text <- paste(unlist(lapply(files, readLines)), collapse = "\n")
  tables <- regmatches(text, gregexpr("(?s)QuantSlot<[A-Za-z0-9]+> [A-Za-z0-9_]+\\[[0-9]*\\] = \\{.*?\\n\\};",
                                      text, perl = TRUE))[[1]]
  out <- list()
  for (t in tables) {
    class <- sub("(?s)^QuantSlot<([A-Za-z0-9]+)>.*$", "\\1", t, perl = TRUE)
    rows <- regmatches(t, gregexpr('\\{"[^"]+", &[A-Za-z0-9]+::[A-Za-z0-9_]+\\}', t))[[1]]
    out[[class]] <- data.frame(
      slot = sub('^\\{"([^"]+)".*$', "\\1", rows),
      member = sub("^.*::([A-Za-z0-9_]+)\\}$", "\\1", rows),
      stringsAsFactors = FALSE)
  }
  out
}

# The names a help page gives in quotes where it describes a class: the item
# `\item "Class": ...` of a page on several classes, or the whole text of a
# page on that class alone.
help_slot_names <- function(man, class) {
  pages <- list.files(man, "-class\\.Rd$", full.names = TRUE)
  for (page in pages) {
    text <- readLines(page)
    if (!any(text == sprintf("\\alias{%s-class}", class))) next
    text <- paste(text[!grepl("^%|^\\\\(alias|name|title)\\{", text)], collapse = " ")
    item <- regmatches(text, regexpr(sprintf('\\\\item "%s":.*?(?=\\\\item |\\}\\s*$|\\n\\n)', class),
                                     text, perl = TRUE))
    if (length(item)) {
      item <- sub("\\}.*$", "", item)
      text <- item
    }
    return(gsub('"', "", regmatches(text, gregexpr('"[A-Za-z][A-Za-z0-9.]*"', text))[[1]]))
  }
  character()
}
