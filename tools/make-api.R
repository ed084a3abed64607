# Writes the table of functions through which packages built on MarTide call
# its shared library without linking it:
#
#   inst/include/MarTideApi.h  the table's layout and, unless MARTIDE_LINKED
#                              is defined, an inline definition of every
#                              function the public headers declare without
#                              one, which calls through the table;
#   src/api.cpp                the table itself, registered with R by
#                              src/init.cpp.
#
# Both are generated from the public headers: run
#
#   Rscript tools/make-api.R [ROOT]
#
# after a declaration in inst/include changes. The test suite checks that the
# files are what this script writes. The script reads the headers' public
# declarations (those of classes and of namespaces), not their inline
# definitions, templates or private members: a private or protected member
# declared without a definition must be called from the library's compiled
# code only, which the suite's link of inline code against R alone shows.

public_headers <- c("MarHelpers.h", "MarContainers.h", "MarQuant.h",
                    "MarQuant2.h", "MarQuantView.h", "MarWorkingStock.h",
                    "MarStock.h", "MarIndex.h", "MarFleet.h")

# The text of a header without comments, preprocessor lines and string
# contents that could hold braces.
strip_header <- function(lines) {
  text <- paste(lines, collapse = "\n")
  text <- gsub("/\\*.*?\\*/", " ", text, perl = TRUE)
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  lines <- sub("//.*$", "", lines)
  lines <- lines[!grepl("^[ \t]*#", lines)]
  text <- paste(lines, collapse = "\n")
  gsub('"[^"\n]*"', '""', text)
}

squish <- function(x) gsub("^\\s+|\\s+$", "", gsub("\\s+", " ", x))

# The declarations of functions that a header makes without a definition,
# each a list: scope (the enclosing classes and namespaces), kind
# ("function", "constructor", "destructor"), and the parsed signature.
header_declarations <- function(file) {
  text <- strip_header(readLines(file, warn = FALSE))
  chars <- strsplit(text, "")[[1]]
  scopes <- list()  # each: type ("namespace", "class", "other"), name, access
  statement <- character()
  found <- list()
  i <- 1L
  n <- length(chars)
  skip_block <- function(i) {
    depth <- 1L
    while (depth > 0L) {
      i <- i + 1L
      if (chars[i] == "{") depth <- depth + 1L
      if (chars[i] == "}") depth <- depth - 1L
    }
    i
  }
  in_template_class <- function() any(vapply(scopes, function(s) isTRUE(s$template), NA))
  while (i <= n) {
    ch <- chars[i]
    if (ch == "{") {
      head <- squish(paste(statement, collapse = ""))
      statement <- character()
      head <- sub("^(public|private|protected)\\s*:\\s*", "", head)
      if (grepl("^namespace\\b", head)) {
        scopes[[length(scopes) + 1L]] <- list(type = "namespace",
                                              name = squish(sub("^namespace", "", head)))
      } else if (grepl('^extern ""$', head)) {
        scopes[[length(scopes) + 1L]] <- list(type = "extern")
      } else if (grepl("^(template\\s*<.*>\\s*)?(class|struct)\\s+[A-Za-z_]", head) &&
                 !grepl("\\(", head)) {
        name <- sub("^(template\\s*<.*>\\s*)?(class|struct)\\s+([A-Za-z_][A-Za-z0-9_]*).*$",
                    "\\3", head)
        scopes[[length(scopes) + 1L]] <- list(
          type = "class", name = name, template = grepl("^template", head),
          access = if (grepl("^(template\\s*<.*>\\s*)?struct", head)) "public" else "private")
      } else {
        # A function body, an enumeration or an initialiser: nothing to read.
        i <- skip_block(i)
      }
    } else if (ch == "}") {
      scopes[[length(scopes)]] <- NULL
      statement <- character()
    } else if (ch == ";") {
      decl <- squish(paste(statement, collapse = ""))
      statement <- character()
      top <- if (length(scopes)) scopes[[length(scopes)]] else list(type = "namespace")
      repeat {
        access <- regmatches(decl, regexec("^(public|private|protected)\\s*:\\s*", decl))[[1]]
        if (!length(access)) break
        if (top$type == "class") {
          scopes[[length(scopes)]]$access <- access[2]
          top$access <- access[2]
        }
        decl <- sub("^(public|private|protected)\\s*:\\s*", "", decl)
      }
      public <- top$type != "class" || identical(top$access, "public")
      if (public && !in_template_class() && top$type %in% c("namespace", "class") &&
          is_function_declaration(decl)) {
        found[[length(found) + 1L]] <- parse_declaration(decl, scopes)
      }
    } else if (ch == ":" && length(statement) && grepl("^\\s*(public|private|protected)\\s*$",
                                                       paste(statement, collapse = "")) &&
               (i == n || chars[i + 1L] != ":")) {
      access <- squish(paste(statement, collapse = ""))
      if (length(scopes) && scopes[[length(scopes)]]$type == "class")
        scopes[[length(scopes)]]$access <- access
      statement <- character()
    } else {
      statement <- c(statement, ch)
    }
    i <- i + 1L
  }
  found
}

is_function_declaration <- function(decl) {
  grepl("\\(", decl) &&
    !grepl("=\\s*(delete|default)$", decl) &&
    !grepl("^(using|typedef|friend|template|static_assert|extern)\\b", decl) &&
    !grepl("\\(\\s*\\*", decl)
}

# Splits a parameter list at its top-level commas.
split_params <- function(text) {
  text <- squish(text)
  if (text == "" || text == "void") return(character())
  chars <- strsplit(text, "")[[1]]
  depth <- 0L
  parts <- character()
  current <- character()
  for (ch in chars) {
    if (ch %in% c("(", "<", "[")) depth <- depth + 1L
    if (ch %in% c(")", ">", "]")) depth <- depth - 1L
    if (ch == "," && depth == 0L) {
      parts <- c(parts, squish(paste(current, collapse = "")))
      current <- character()
    } else {
      current <- c(current, ch)
    }
  }
  c(parts, squish(paste(current, collapse = "")))
}

parse_param <- function(text, k) {
  text <- squish(sub("=.*$", "", text))
  m <- regmatches(text, regexec("^(.*[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)$", text))[[1]]
  builtin <- c("int", "double", "bool", "char", "long", "unsigned", "SEXP",
               "SEXPTYPE", "R_xlen_t", "CopyValues", "Years")
  if (length(m) && !(m[3] %in% builtin) && grepl("\\S", m[2])) {
    type <- squish(m[2])
    name <- m[3]
  } else {
    type <- text
    name <- paste0("a", k)
  }
  list(type = type, name = name)
}

parse_declaration <- function(decl, scopes) {
  noreturn <- grepl("\\[\\[noreturn\\]\\]", decl)
  decl <- squish(gsub("\\[\\[noreturn\\]\\]", "", decl))
  decl <- squish(sub("^(explicit|virtual|inline)\\s+", "", decl))
  static <- grepl("^static\\s+", decl)
  decl <- squish(sub("^static\\s+", "", decl))
  open <- regexpr("\\(", decl)
  # The parameter list is the text between the first "(" after the name and
  # its matching ")"; operator() is not declared without a body here.
  before <- squish(substr(decl, 1L, open - 1L))
  chars <- strsplit(substring(decl, open), "")[[1]]
  depth <- 0L
  close <- NA_integer_
  for (k in seq_along(chars)) {
    if (chars[k] == "(") depth <- depth + 1L
    if (chars[k] == ")") {
      depth <- depth - 1L
      if (depth == 0L) {
        close <- k
        break
      }
    }
  }
  params <- paste(chars[2:(close - 1L)][close > 2L], collapse = "")
  after <- squish(paste(chars[-seq_len(close)], collapse = ""))
  m <- regmatches(before, regexec("^(.*?)\\s*((operator\\s*\\S+)|~?[A-Za-z_][A-Za-z0-9_]*)$",
                                  before, perl = TRUE))[[1]]
  result <- squish(m[2])
  name <- gsub("\\s+", "", m[3])
  class_scopes <- Filter(function(s) s$type == "class", scopes)
  namespaces <- Filter(function(s) s$type == "namespace" && nzchar(s$name), scopes)
  class_name <- if (length(class_scopes)) class_scopes[[length(class_scopes)]]$name else NA
  kind <- if (is.na(class_name)) "function" else if (name == class_name) "constructor" else
    if (name == paste0("~", class_name)) "destructor" else if (static) "static" else "method"
  qualifier <- paste(c(vapply(namespaces, `[[`, "", "name"),
                       vapply(class_scopes, `[[`, "", "name")), collapse = "::")
  param_list <- split_params(params)
  list(kind = kind, result = result, name = name, class = class_name,
       scope = paste(vapply(namespaces, `[[`, "", "name"), collapse = "::"),
       qualifier = qualifier,
       params = lapply(seq_along(param_list), function(k) parse_param(param_list[k], k)),
       const = grepl("^const\\b", after),
       noexcept = grepl("\\bnoexcept\\b", after) || kind == "destructor",
       noreturn = noreturn)
}

# The type an argument or result takes through the table: references become
# pointers.
through_table <- function(type) {
  if (grepl("&&$", type)) return(paste0(sub("\\s*&&$", "", type), "*"))
  if (grepl("&$", type)) return(paste0(sub("\\s*&$", "", type), "*"))
  type
}
is_reference <- function(type) grepl("&$", type)

full_class <- function(d) if (nzchar(d$scope)) paste0(d$scope, "::", d$class) else d$class
full_type <- function(type, d) type

# One entry of the table: its field name and its function pointer type.
entry_of <- function(d, k) {
  self <- if (d$kind %in% c("constructor", "destructor", "method"))
    paste0(if (d$const) "const " else "", "::", full_class(d), "*") else character()
  fault <- if (d$noexcept) character() else "::mar::detail::ApiFault*"
  result <- switch(d$kind, constructor = "void", destructor = "void",
                   through_table(qualify(d$result, d)))
  args <- vapply(d$params, function(p) through_table(qualify(p$type, d)), "")
  list(field = sprintf("f%03d_%s", k, gsub("[^A-Za-z0-9]", "_", sub("^~", "delete_", d$name))),
       result = result,
       args = c(fault, self, args))
}

# Types named inside a class or namespace are written out in full in the
# table, which lives in mar::detail.
qualify <- function(type, d) {
  own <- list(
    c("MarQuant", "::MarQuant"), c("MarQuant2", "::MarQuant2"),
    c("MarisConst_SRR", "::mar::MarisConst_SRR"),
    c("QuantView", "::mar::QuantView"), c("QuantResult", "::mar::QuantResult"),
    c("WorkingQuant", "::mar::WorkingQuant"), c("CopyValues", "::mar::CopyValues"),
    c("Years", "::mar::Years"), c("EntryStore", "::mar::detail::EntryStore"),
    c("ViewIndex", "::mar::detail::ViewIndex"),
    c("ProtectScope", "::mar::ProtectScope"))
  for (class_name in c("MarVector", "MarBool", "Mar2D", "MarSRRVector", "MarStock",
                       "MarBiol", "MarSR", "MarCatch", "MarFleet", "MarIndex",
                       "MarIndexCom", "MarIndexSurvey", "MarIndexAcoustic", "MarIndices"))
    own[[length(own) + 1L]] <- c(class_name, paste0("::", class_name))
  for (o in own)
    type <- gsub(sprintf("(?<![A-Za-z0-9_:])%s(?![A-Za-z0-9_])", o[1]), o[2], type, perl = TRUE)
  type
}

pointer_type <- function(e) sprintf("%s (*)(%s)", e$result, paste(e$args, collapse = ", "))

# The inline definition that calls through the table.
thunk_of <- function(d, e) {
  params <- vapply(d$params, function(p) paste(p$type, p$name), "")
  args <- vapply(d$params, function(p) if (is_reference(p$type)) paste0("&", p$name) else p$name, "")
  call_args <- c(if (!d$noexcept) "&fault",
                 if (d$kind %in% c("constructor", "destructor", "method")) "this", args)
  call <- sprintf("::mar::detail::api().%s(%s)", e$field, paste(call_args, collapse = ", "))
  qualifiers <- paste0(if (d$const) " const" else "",
                       if (d$noexcept && d$kind != "destructor") " noexcept" else "")
  owner <- if (is.na(d$class)) d$scope else d$qualifier
  name <- if (nzchar(owner)) paste0(owner, "::", d$name) else d$name
  head <- if (d$kind %in% c("constructor", "destructor"))
    sprintf("inline %s(%s)%s {", name, paste(params, collapse = ", "), qualifiers)
  else sprintf("inline %s %s(%s)%s {", qualify(d$result, d), name, paste(params, collapse = ", "), qualifiers)
  void <- d$kind %in% c("constructor", "destructor") || d$result == "void"
  body <- character()
  if (!d$noexcept) body <- "  ::mar::detail::ApiFault fault;"
  if (void) {
    body <- c(body, paste0("  ", call, ";"))
    if (!d$noexcept) body <- c(body, "  fault.rethrow();")
    if (d$noreturn) body <- c(body, "  ::mar::detail::api_returned();")
  } else if (d$noexcept) {
    body <- c(body, sprintf("  return %s%s;", if (is_reference(d$result)) "*" else "", call))
  } else {
    body <- c(body, sprintf("  auto result = %s;", call), "  fault.rethrow();",
              sprintf("  return %sresult;", if (is_reference(d$result)) "*" else ""))
  }
  c(head, body, "}")
}

# The library's side: a function of the table's type that calls the real one
# and, for one that may throw, hands what it threw to the caller's fault.
wrapper_of <- function(d, e) {
  params <- character()
  if (!d$noexcept) params <- "::mar::detail::ApiFault* fault"
  is_member <- d$kind %in% c("constructor", "destructor", "method")
  if (is_member) params <- c(params, paste(e$args[length(params) + 1L], "self"))
  for (k in seq_along(d$params))
    params <- c(params, paste(through_table(qualify(d$params[[k]]$type, d)), d$params[[k]]$name))
  args <- vapply(d$params, function(p) {
    if (grepl("&&$", p$type)) sprintf("std::move(*%s)", p$name)
    else if (is_reference(p$type)) paste0("*", p$name) else p$name
  }, "")
  args <- paste(args, collapse = ", ")
  owner <- if (is.na(d$class)) d$scope else d$qualifier
  target <- if (nzchar(owner)) paste0("::", owner, "::", d$name) else paste0("::", d$name)
  call <- switch(d$kind,
    constructor = sprintf("new (self) ::%s(%s)", full_class(d), args),
    destructor = sprintf("self->~%s()", d$class),
    method = sprintf("self->%s(%s)", d$name, args),
    sprintf("%s(%s)", target, args))
  void <- e$result == "void"
  take <- if (is_reference(d$result) && !(d$kind %in% c("constructor", "destructor")))
    sprintf("&(%s)", call) else call
  head <- sprintf("%s %s(%s) noexcept {", e$result, e$field, paste(params, collapse = ", "))
  if (d$noexcept) {
    body <- if (void) paste0("  ", call, ";") else sprintf("  return %s;", take)
  } else {
    body <- c("  try {",
              if (void) sprintf("    %s;", call) else sprintf("    return %s;", take),
              "  } catch (...) {", "    fault->capture();", "  }",
              if (!void) "  return {};")
  }
  c(head, body, "}")
}

generate_api <- function(root = ".") {
  include <- file.path(root, "inst", "include")
  entries <- list()
  sections <- list()
  k <- 0L
  for (h in public_headers) {
    decls <- header_declarations(file.path(include, h))
    thunks <- character()
    for (d in decls) {
      k <- k + 1L
      e <- entry_of(d, k)
      entries[[k]] <- list(d = d, e = e)
      thunks <- c(thunks, thunk_of(d, e))
    }
    sections[[h]] <- list(guard = paste0("MARTIDE_DECLARED_", toupper(sub("^Mar(.*)[.]h$", "\\1", h))),
                          thunks = thunks)
  }
  signature <- paste(vapply(entries, function(x) pointer_type(x$e), ""), collapse = "\n")
  sig_file <- tempfile()
  writeLines(signature, sig_file)
  version <- substr(unname(tools::md5sum(sig_file)), 1, 16)
  unlink(sig_file)
  fields <- vapply(entries, function(x) {
    sprintf("  %s %s;", sub("\\(\\*\\)", paste0("(*", x$e$field, ")"), pointer_type(x$e)), "")
  }, "")
  fields <- sub(" ;$", ";", fields)
  header <- c(
    "// Generated by tools/make-api.R from the public headers: do not edit.",
    "//",
    "// The table of MarTide's functions that a package built with LinkingTo:",
    "// MarTide calls, and the inline definitions that call through it. Each",
    "// public header includes this file at its end, once its declarations are",
    "// complete (MARTIDE_DECLARED_...); MarTide's own build and code",
    "// that links MarTide's library define MARTIDE_LINKED and get the plain",
    "// declarations only. See MarHelpers.h for what is shared through it.",
    "#ifndef MARTIDE_API_TABLE",
    "#define MARTIDE_API_TABLE",
    "",
    "#include <cstdint>",
    "#include <cstring>",
    "",
    "#include <R_ext/Rdynload.h>",
    "",
    "class MarQuant;", "class MarQuant2;", "class MarVector;", "class MarBool;",
    "class Mar2D;", "class MarSRRVector;", "class MarStock;", "class MarBiol;",
    "class MarSR;", "class MarCatch;", "class MarFleet;", "class MarIndex;",
    "class MarIndexCom;", "class MarIndexSurvey;", "class MarIndexAcoustic;",
    "class MarIndices;",
    "namespace mar {",
    "enum MarisConst_SRR : std::int32_t;",
    "class ProtectScope;", "class QuantView;", "class QuantResult;", "class WorkingQuant;",
    "struct CopyValues;", "struct Years;",
    "namespace detail {",
    "class ViewIndex;", "struct EntryStore;", "class ApiFault;",
    "",
    sprintf("#define MARTIDE_API_VERSION \"%s\"", version),
    "",
    "// The layout of the table; version and size tell a package built against",
    "// other headers from one built against these.",
    "struct Api {",
    "  const char* version;",
    "  unsigned long size;",
    fields,
    "};",
    "",
    "#ifndef MARTIDE_LINKED",
    "// The table of the MarTide that R loaded, looked up once per package (a",
    "// function's static is one per shared object). MarTide's namespace is",
    "// loaded first, as code compiled on the fly may not have loaded it: that",
    "// runs R code, before any entry has built native objects (run_entry looks",
    "// the table up first of all).",
    "inline const Api& api() {",
    "  static const Api* table = nullptr;",
    "  if (table == nullptr) {",
    "    SEXP name = Rf_protect(Rf_mkString(\"MarTide\"));",
    "    R_FindNamespace(name);",
    "    Rf_unprotect(1);",
    "    typedef const Api* (*Get)();",
    "    Get get = reinterpret_cast<Get>(R_GetCCallable(\"MarTide\", \"mar_api_table\"));",
    "    const Api* found = get();",
    "    if (found->size != sizeof(Api) ||",
    "        std::strcmp(found->version, MARTIDE_API_VERSION) != 0)",
    "      Rf_error(\"MarTide: this code was built against the headers of another \"",
    "               \"MarTide than the one loaded; rebuild it against the \"",
    "               \"installed MarTide\");",
    "    table = found;",
    "  }",
    "  return *table;",
    "}",
    "",
    "// After a function that does not return (it raises an R error or throws).",
    "[[noreturn]] inline void api_returned() {",
    "  Rf_error(\"MarTide: a function of the library that does not return returned\");",
    "}",
    "#endif  // MARTIDE_LINKED",
    "",
    "}  // namespace detail",
    "}  // namespace mar",
    "",
    "#endif  // MARTIDE_API_TABLE")
  for (h in names(sections)) {
    s <- sections[[h]]
    done <- sub("_DECLARED_", "_DEFINED_", s$guard)
    header <- c(header, "",
                sprintf("#if defined(%s) && !defined(%s)", s$guard, done),
                sprintf("#define %s", done),
                "#ifndef MARTIDE_LINKED",
                s$thunks,
                "#endif  // MARTIDE_LINKED",
                sprintf("#endif  // %s", s$guard))
  }
  wrappers <- unlist(lapply(entries, function(x) c(wrapper_of(x$d, x$e), "")))
  source <- c(
    "// Generated by tools/make-api.R from the public headers: do not edit.",
    "//",
    "// The table of functions that packages built with LinkingTo: MarTide call,",
    "// each entry a function that calls the library's own and hands what it",
    "// threw back to the caller, so that no exception crosses from one shared",
    "// object to another.",
    "#include <new>",
    "#include <utility>",
    "",
    "#include \"MarTide.h\"",
    "#include \"entries.h\"",
    "",
    "namespace {",
    "",
    wrappers,
    "const mar::detail::Api api_table = {",
    "    MARTIDE_API_VERSION,",
    "    sizeof(mar::detail::Api),",
    paste0("    &", vapply(entries, function(x) x$e$field, ""), ","),
    "};",
    "",
    "}  // namespace",
    "",
    "const mar::detail::Api* mar_api_table() { return &api_table; }")
  source[length(source) - 4L] <- sub(",$", "", source[length(source) - 4L])
  list(header = header, source = source)
}

if (!interactive() && identical(sys.nframe(), 0L)) {
  args <- commandArgs(trailingOnly = TRUE)
  root <- if (length(args)) args[1] else "."
  out <- generate_api(root)
  writeLines(out$header, file.path(root, "inst", "include", "MarTideApi.h"))
  writeLines(out$source, file.path(root, "src", "api.cpp"))
  cat("wrote inst/include/MarTideApi.h and src/api.cpp\n")
}
