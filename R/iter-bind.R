# Binding pieces of objects along their iterations, piece by piece, into
# a result allocated once: what bindIter() and iterApply() share.

# A binder is built from the first piece to arrive (the template) and
# mirrors its structure: one node per quant array, parameter matrix, list of
# objects, and part without iterations. add(piece, at, count, k) takes piece
# k, holding `count` iterations that go to iterations at, at + 1, ... of the
# result; finish() gives the bound object once every iteration has come.
# Pieces may come in any order: iterApply() adds each chunk's result as it
# arrives. Messages name the pieces by their numbers.

.binder <- function(template, where, total, first, direct = FALSE, input = NULL) {
  if (.isQuant(template) || inherits(template, "MarTideRawSlot"))
    return(.quantBinder(template, where, total, first, direct))
  if (inherits(template, "MarIndices")) return(.indicesBinder(template, where, total, first))
  # A list of objects given to bindIter() is bound as its elements would be
  # as the slots of one object, so that binding the pieces of a split gives
  # the list back.
  if (.isObjectList(template))
    return(.listBinder(template, where, total, first, shared = TRUE))
  .compositeBinder(template, where, total, first, input)
}

.differsError <- function(where, first, k, kind = "input") {
  .marStop("cannot bind iterations: '", where, "' differs between piece ", first,
           " and piece ", k, "; it has no iterations and must be the same in ",
           "every piece", kind = kind)
}

.classesError <- function(classes) {
  .marStop("cannot bind iterations of objects of different classes (",
           paste0('"', unique(classes), '"', collapse = ", "), ")", kind = "input")
}

# A part without iterations: the same in every piece.
.fixedBinder <- function(template, where, first) {
  list(add = function(piece, at, count, k) {
         if (!identical(piece, template)) .differsError(where, first, k)
       },
       finish = function() template)
}

# `input`, when given, is the object the pieces were cut from: a quant slot
# that a piece gives as .inputSlot() holds that object's values for the
# piece's iterations.
.compositeBinder <- function(template, where, total, first, input = NULL) {
  class <- class(template)[1L]
  parts <- .slotSurvey(template)
  v <- parts$values
  node <- function(s, like)
    .quantBinder(like, .slotLabel(where, s), total, first, direct = FALSE)
  # The values of the input's slot s for iterations at, at + 1, ...
  from_input <- function(s, at, count)
    .takeQuant(slot(input, s), seq.int(at, length.out = count))
  others <- c(
    lapply(stats::setNames(nm = parts$rows), function(s)
      .rowsBinder(v[[s]], .slotLabel(where, s), total, first)),
    lapply(stats::setNames(nm = parts$objects), function(s)
      .listBinder(v[[s]], .slotLabel(where, s), total, first)))
  fixed <- v[parts$fixed]
  # Quant slots that every piece so far has given as the input's, those of
  # one iteration that every piece so far has shared, and the runs of
  # iterations of the pieces so far.
  is_input <- vapply(v[parts$quant], inherits, logical(1), "MarTideInputSlot")
  unchanged <- parts$quant[is_input]
  sharing <- parts$quant[!is_input & .quantCounts(v[parts$quant]) == 1L]
  shared <- v[sharing]
  bound <- parts$quant[!parts$quant %in% c(sharing, unchanged)]
  # Binders of the bound slots; a shared slot gets one when its sharing ends.
  quant <- lapply(stats::setNames(nm = bound), function(s) node(s, v[[s]]))
  runs <- list()
  list(add = function(piece, at, count, k) {
         if (!identical(class(piece)[1L], class)) .classesError(c(class, class(piece)[1L]))
         values <- attributes(piece)
         if (!identical(values[parts$fixed], fixed)) {
           for (s in parts$fixed)
             if (!identical(values[[s]], fixed[[s]]))
               .differsError(.slotLabel(where, s), first, k)
         }
         marked <- function(s) inherits(values[[s]], "MarTideInputSlot")
         value_of <- function(s)
           if (marked(s)) from_input(s, at, count) else values[[s]]
         before <- bound
         # The shared slots are compared at once; one that differs ends its
         # sharing and is bound from now on.
         if (length(sharing) && !identical(values[sharing], shared)) {
           ended <- sharing[!vapply(sharing, function(s)
             identical(values[[s]], v[[s]]), logical(1))]
           for (s in ended) {
             quant[[s]] <<- node(s, v[[s]])
             quant[[s]]$add(value_of(s), at, count, k, runs)
           }
           sharing <<- sharing[!sharing %in% ended]
           shared <<- v[sharing]
           bound <<- c(bound, ended)
         }
         # A slot given as the input's until now that this piece gives
         # values of its own: the pieces before get the input's values.
         for (s in unchanged[!vapply(unchanged, marked, logical(1))]) {
           quant[[s]] <<- node(s, values[[s]])
           for (run in runs)
             quant[[s]]$add(from_input(s, run[[1L]], run[[2L]]), run[[1L]], run[[2L]], k)
           quant[[s]]$add(values[[s]], at, count, k)
           unchanged <<- unchanged[unchanged != s]
           bound <<- c(bound, s)
         }
         for (s in before) quant[[s]]$add(value_of(s), at, count, k)
         for (s in names(others)) others[[s]]$add(values[[s]], at, count, k)
         runs[[length(runs) + 1L]] <<- c(at, count)
       },
       finish = function() {
         out <- template
         for (s in unchanged) slot(out, s, check = FALSE) <- slot(input, s)
         for (s in bound) slot(out, s, check = FALSE) <- quant[[s]]$finish()
         for (s in names(others))
           slot(out, s, check = FALSE) <- others[[s]]$finish()
         out
       })
}

.indicesBinder <- function(template, where, total, first) {
  data <- .listBinder(template@.Data, where, total, first, names(template))
  list(add = function(piece, at, count, k) {
         if (!inherits(piece, "MarIndices")) .classesError(c("MarIndices", class(piece)[1L]))
         data$add(piece@.Data, at, count, k)
       },
       finish = function() {
         out <- template
         out@.Data <- data$finish()
         out
       })
}

# A list of objects (a fleet's catches, the elements of an index list or of
# a result): the same number of elements, named alike, each bound on its
# own. Quant arrays in the list are bound as given directly, or, `shared`,
# as quant slots are: one iteration identical in every piece stays one.
.listBinder <- function(template, where, total, first, labels = names(template),
                        input = NULL, shared = FALSE) {
  names_node <- .fixedBinder(names(template), paste0("names of ", where), first)
  nodes <- lapply(seq_along(template), function(j) {
    label <- .elementLabel(where, template, j)
    if (shared && .isQuant(template[[j]]))
      .sharedQuantBinder(template[[j]], label, total, first)
    else .binder(template[[j]], label, total, first, direct = TRUE, input = input)
  })
  list(add = function(piece, at, count, k) {
         if (length(piece) != length(template))
           .marStop("cannot bind iterations: '", where, "' holds ",
                    length(template), ", ", length(piece), " objects in pieces ",
                    first, " and ", k, "; every piece needs the same", kind = "shape")
         names_node$add(names(piece), at, count, k)
         for (j in seq_along(nodes)) {
           p <- piece[[j]]
           if (!identical(.pieceClass(p), .pieceClass(template[[j]])))
             .classesError(c(.pieceClass(template[[j]]), .pieceClass(p)))
           nodes[[j]]$add(p, at, count, k)
         }
       },
       finish = function() {
         out <- lapply(nodes, function(node) node$finish())
         names(out) <- labels
         out
       })
}

# A parameter matrix whose rows are iterations; small, so its pieces are
# kept and bound at the end, by the rule for parts of one iteration: one
# row identical in every piece stays one, any other single row is repeated
# over its piece's iterations.
.rowsBinder <- function(template, where, total, first) {
  pieces <- list()
  list(add = function(piece, at, count, k) {
         pieces[[length(pieces) + 1L]] <<- list(value = piece, at = at,
                                                count = count, k = k)
       },
       finish = function() {
         pieces <- pieces[order(vapply(pieces, `[[`, numeric(1), "at"))]
         values <- lapply(pieces, `[[`, "value")
         single <- vapply(values, NROW, numeric(1)) == 1
         if (all(single) && all(vapply(values[-1L], identical, logical(1),
                                       values[[1L]])))
           return(values[[1L]])
         cols <- vapply(values, NCOL, numeric(1))
         if (any(cols != cols[[1L]]))
           .marStop("cannot bind iterations: '", where, "' has ",
                    paste(cols, collapse = ", "), " columns in the pieces",
                    kind = "shape")
         do.call(rbind, Map(function(m, p) {
           if (NROW(m) == 1L && p$count != 1L) m[rep(1L, p$count), , drop = FALSE]
           else m
         }, values, pieces))
       })
}

# A quant array that is an element of a list given to bindIter(), bound by
# the rule for quant slots: while every piece gives the template's one
# iteration it stays one; the first piece that differs, or holds more,
# starts a binder, which repeats the template over the pieces before.
.sharedQuantBinder <- function(template, where, total, first) {
  node <- NULL
  runs <- list()
  single <- .quantIters(template) == 1L
  list(add = function(piece, at, count, k) {
         if (!is.null(node)) return(node$add(piece, at, count, k))
         if (single && identical(piece, template)) {
           runs[[length(runs) + 1L]] <<- c(at, count)
           return(invisible())
         }
         node <<- .quantBinder(template, where, total, first, direct = FALSE)
         node$add(piece, at, count, k, runs)
       },
       finish = function() if (is.null(node)) template else node$finish())
}

.dimLabels <- c("ages", "years", "units", "seasons", "areas")
.typeRank <- c(logical = 1L, integer = 2L, double = 3L)

# A quant array. Given directly (`direct`), every piece is bound. As a slot
# of a composite object, a slot with one iteration that is identical in
# every piece stays one: the composite binder keeps it and calls add() only
# once a piece differs, or holds many iterations, giving the runs of the
# pieces before (`before`, pairs of first iteration and count), which then
# get the template's slot repeated over their iterations.
.quantBinder <- function(template, where, total, first, direct) {
  label <- if (nzchar(where)) paste0(" in '", where, "'") else ""
  # A piece may be a raw block's marker (.rawSlot()), which holds the
  # attributes of the array it stands for.
  shape <- .shapeOf(template)
  class1 <- shape$class[[1L]]
  d5 <- shape$dim[1:5]
  dn5 <- shape$dimnames[1:5]
  # Its slots other than the values (units, and those of a subclass).
  others <- setdiff(names(shape), c("dim", "dimnames", "class"))
  slots <- shape[others]
  block <- prod(d5)
  # The bound values, filled in place: bound in an environment of their own
  # whose binding is their one reference, which the native write checks.
  buffer <- new.env(parent = emptyenv())
  buffer$values <- NULL
  labels <- list()        # the pieces' iteration names, by first iteration
  named <- TRUE           # every piece so far has iteration names
  filled <- 0

  # Raw blocks of the pieces, read when every piece is in.
  raws <- list()

  check <- function(piece, k) {
    a <- .shapeOf(piece)
    if (!identical(a$class[[1L]], class1)) .classesError(c(class1, a$class[[1L]]))
    d <- a$dim[1:5]
    dn <- a$dimnames[1:5]
    differs <- if (!identical(d, d5) || !identical(dn, dn5))
      which(d != d5 | !vapply(1:5, function(j) identical(dn[j], dn5[j]),
                              logical(1)))
    if (length(differs)) {
      j <- differs[[1L]]
      .marStop("cannot bind iterations", label, ": piece ", k, " has other ",
               .dimLabels[j], " than piece ", first, "; bind objects ",
               "that differ in their iterations only",
               kind = if (d[[j]] != d5[[j]]) "shape" else "names")
    }
    own <- a[others]
    if (!identical(own, slots))
      for (s in others)
        if (!identical(own[[s]], slots[[s]]))
          .differsError(.slotLabel(where, s), first, k,
                        kind = if (s == "units") "units" else "input")
  }

  # Writes the values of `piece` (its one iteration repeated `count` times
  # when it holds one and count is more) at iterations at, at + 1, ...
  write <- function(piece, at, count, k) {
    if (inherits(piece, "MarTideRawSlot")) {
      raws[[length(raws) + 1L]] <<- list(file = attr(piece, "file"), type = attr(piece, "type"),
                                         at = at, count = count, k = k)
      return(record(attr(piece, "shape")$dimnames, count, count, at))
    }
    type <- typeof(piece)
    held <- typeof(buffer$values)
    if (held == "NULL") {
      buffer$values <- .Call(C_quantAllocIters, piece, block * total)
      held <- type
    } else if (type != held && .typeRank[[type]] > .typeRank[[held]]) {
      buffer$values <- `storage.mode<-`(buffer$values, type)
      held <- type
    }
    iters <- .quantIters(piece)
    src <- piece
    if (iters != count || type != held) {
      src <- as.vector(piece@.Data)
      storage.mode(src) <- held
      if (iters != count) src <- rep.int(src, count)
    }
    .Call(C_quantPutIters, buffer, "values", (at - 1) * block, src)
    record(attr(piece, "dimnames"), iters, count, at)
  }

  # Notes the iteration names of a piece written at `at`.
  record <- function(dn, iters, count, at) {
    if (named && length(dn) >= 6L && !is.null(dn[[6L]])) {
      labels[[length(labels) + 1L]] <<- list(
        at = at, names = if (iters == count) dn[[6L]] else rep_len(dn[[6L]], count))
    } else {
      named <<- FALSE
    }
    filled <<- filled + count
  }

  # Reads the raw blocks: a file that holds every piece at once with one
  # readBin(), any other block into the values bound so far.
  read_raws <- function() {
    files <- unique(vapply(raws, `[[`, "", "file"))
    read <- function(r, from, n) tryCatch(.readRawBlock(r$file, r$type, from, n),
      error = function(e) {
        what <- if (file.exists(r$file)) paste0("cannot be read (", conditionMessage(e), ")")
                else "is gone"
        stop(.chunkError(paste0(
          "the result of chunk ", r$k, " was written to ", r$file, ", which ", what,
          ": something removed it before it was read (a FUN that calls quit() under ",
          "plan(multicore) removes the session's temporary directory)"),
          chunk = r$k, iterations = seq.int(r$at, length.out = r$count), parent = e))
      })
    if (is.null(buffer$values) && length(files) == 1L) {
      buffer$values <- read(raws[[1L]], 0, block * total)
      return()
    }
    for (r in raws) {
      src <- read(r, (r$at - 1) * block, block * r$count)
      held <- typeof(buffer$values)
      if (held == "NULL") {
        buffer$values <- .Call(C_quantAllocIters, src, block * total)
      } else if (.typeRank[[r$type]] > .typeRank[[held]]) {
        buffer$values <- `storage.mode<-`(buffer$values, r$type)
      } else if (r$type != held) {
        storage.mode(src) <- held
      }
      .Call(C_quantPutIters, buffer, "values", (r$at - 1) * block, src)
    }
  }

  list(add = function(piece, at, count, k, before = list()) {
         check(piece, k)
         for (run in before) write(template, run[[1L]], run[[2L]], k)
         write(piece, at, count, k)
       },
       finish = function() {
         if (filled != total)
           .marStop("internal error: ", filled, " of ", total,
                    " iterations were bound", label)
         if (length(raws)) read_raws()
         dn <- shape$dimnames
         if (!is.null(dn)) {
           nm <- names(dn)
           dn <- c(dn[1:5], list(.boundLabels(labels, named, total)))
           if (!is.null(nm)) names(dn) <- c(nm[1:5], if (length(nm) >= 6L)
                                                       nm[[6L]] else "iter")
         }
         out <- buffer$values
         buffer$values <- NULL
         .quantLike(template, out, c(d5, total), dn)
       })
}

# The iteration names of a bound array from those of its pieces (`labels`,
# pairs of first iteration and names): kept when every piece has them
# (`named`) and none repeats, otherwise 1 to total. The arrays of one object
# mostly have the same names, so the last answer is kept for the next.
.labelMemo <- new.env(parent = emptyenv())
.boundLabels <- function(labels, named, total) {
  if (!named) return(as.character(seq_len(total)))
  if (identical(.labelMemo$labels, labels)) return(.labelMemo$kept)
  first_at <- vapply(labels, `[[`, numeric(1), "at")
  kept <- unlist(lapply(labels[order(first_at)], `[[`, "names"), use.names = FALSE)
  if (anyDuplicated(kept)) kept <- as.character(seq_len(total))
  .labelMemo$labels <- labels
  .labelMemo$kept <- kept
  kept
}
