# Running a function over chunks of iterations on the workers of the
# user's future plan: cutting each chunk when its future is launched,
# moving it and its result between processes, and binding the results as
# they come.

# Splits iterations 1 to n into `chunks` runs of consecutive iterations
# whose lengths differ by one at most.
.chunkIterations <- function(n, chunks) {
  if (!is.numeric(chunks) || length(chunks) != 1L || is.na(chunks) ||
      chunks < 1 || chunks != round(chunks))
    stop("'chunks' must be a whole number of at least 1", call. = FALSE)
  # A plan may have no bound on its workers (nbrOfWorkers() is Inf).
  chunks <- as.integer(min(chunks, n))
  unname(split(seq_len(n), rep(seq_len(chunks), diff(round(
    seq(0, n, length.out = chunks + 1L))))))
}

.iterSpan <- function(i) {
  if (length(i) == 1L) paste("iteration", i)
  else paste0("iterations ", i[[1L]], " to ", i[[length(i)]])
}

# A L'Ecuyer-CMRG seed: seven whole numbers, the first of which codes the
# kinds of generator (ending in 07), of normal draws and of sampling.
.isLecuyerSeed <- function(seed) {
  is.numeric(seed) && length(seed) == 7L && .wholeIntegers(seed) &&
    seed[[1L]] %% 100L == 7L
}

.wholeIntegers <- function(x) {
  all(is.finite(x)) && all(x == round(x)) && all(abs(x) <= .Machine$integer.max)
}

# A L'Ecuyer-CMRG seed with normal draws by inversion, the only kind that
# future() takes: the streams come from its other six numbers, which stay.
.withInversion <- function(seed) {
  seed <- as.integer(seed)
  seed[[1L]] <- seed[[1L]] %/% 10000L * 10000L + 407L
  seed
}

.seedError <- function() {
  stop("'seed' must be TRUE, FALSE, NULL, a single whole number from ",
       "-2147483647 to 2147483647, or a L'Ecuyer-CMRG seed", call. = FALSE)
}

# The L'Ecuyer-CMRG seed that the chunks' streams start from: the current
# random seed (seed = TRUE) or one set from an integer; the session's own
# generator, its kinds and its state are left as they were.
.baseSeed <- function(seed) {
  genv <- globalenv()
  old <- genv$.Random.seed
  if (isTRUE(seed)) {
    if (.isLecuyerSeed(old)) return(.withInversion(old))
  } else {
    if (!is.numeric(seed) || !.wholeIntegers(seed)) .seedError()
    if (.isLecuyerSeed(seed)) return(.withInversion(seed))
    if (length(seed) != 1L) .seedError()
  }
  kinds <- RNGkind()
  on.exit({
    if (is.null(old)) {
      # Without a seed to restore, the kinds are set back on their own.
      suppressWarnings(RNGkind(kinds[[1L]], kinds[[2L]], kinds[[3L]]))
      rm(".Random.seed", envir = genv)
    } else {
      assign(".Random.seed", old, envir = genv)
    }
  })
  RNGkind("L'Ecuyer-CMRG", "Inversion")
  if (!isTRUE(seed)) set.seed(as.integer(seed))
  genv$.Random.seed
}

# One parallel-safe random stream per chunk: the first substream of
# consecutive streams from the base seed, the streams that
# future.apply::future_lapply() gives its elements for the same seed, so
# that results stay reproducible from one version to the next. NULL for no
# seeding. The session's generator moves on by two draws, so that calls in a
# row get other streams and a script's later draws are those that
# future_lapply() left it to make.
.chunkSeeds <- function(count, seed) {
  if (is.null(seed) || isFALSE(seed)) return(NULL)
  if (is.list(seed)) {
    if (length(seed) != count || !all(vapply(seed, .isLecuyerSeed, logical(1))))
      stop("a list of seeds must hold one L'Ecuyer-CMRG seed per chunk (",
           count, ")", call. = FALSE)
    return(lapply(seed, .withInversion))
  }
  base <- .baseSeed(seed)
  for (draw in 1:2) sample.int(n = 1L, size = 1L, replace = FALSE)
  seeds <- vector("list", count)
  for (k in seq_len(count)) {
    seeds[[k]] <- parallel::nextRNGSubStream(base)
    base <- parallel::nextRNGStream(base)
  }
  seeds
}

# How chunks and results travel between this process and the workers of
# the current plan, chosen for what costs time there:
#
# - "future": the future framework's own way, in this process
#   (plan(sequential), or one worker, which the framework runs here) and for
#   backends this code does not know. FUN, what it refers to, the arguments
#   and the piece are the future's globals.
# - "fork" (plan(multicore)): a forked worker has its globals in memory
#   already, but sends its result through a pipe, at about 40 MB/s (0.5 s for
#   the 18 MB result of a quarter of the benchmark's forecast, against 0.03 s
#   through a file). The result goes through a file.
# - "files" (plan(multisession)): local worker processes share this
#   machine's files. The framework sends each global in a message of its own
#   over a socket, and each message that takes more than one write waits for
#   the worker's delayed acknowledgement (about 40 ms) unless the socket was
#   opened with options(socketOptions = "no-delay"); a chunk's ten globals
#   cost 0.2 s that way. So everything a chunk needs goes into one file, the
#   future carries its name only, and the result comes back through a file.
# - "packed" (plan(cluster), workers anywhere): everything a chunk needs
#   goes as one global, serialized here in one piece.
.transport <- function() {
  if (nbrOfWorkers() == 1) return("future")
  strategy <- future::plan("next")
  if (inherits(strategy, "multicore")) "fork"
  else if (inherits(strategy, "multisession")) "files"
  else if (inherits(strategy, "cluster")) "packed"
  else "future"
}

# What every chunk's future runs: .runChunk() of the installed package.
.chunkExpression <- quote(
  base::get(".runChunk", envir = base::asNamespace("MarTide"))(
    ...iterApply.task, ...iterApply.FUN)
)
.packedExpression <- quote(
  base::get(".runChunk", envir = base::asNamespace("MarTide"))(...iterApply.task)
)

# A value written to a file for another process on this machine.
.chunkFile <- function(path) structure(list(path = path), class = "MarTideChunkFile")

.writeValue <- function(value, path) {
  con <- file(path, "wb")
  on.exit(close(con))
  serialize(value, con, xdr = FALSE)
  invisible(path)
}

.readValue <- function(path) {
  con <- file(path, "rb")
  on.exit(close(con))
  unserialize(con)
}

# Places the globals of a packed chunk where FUN finds them, as the future
# framework places a future's globals: in the global environment of a
# worker process, or, should the chunk run in the calling process after
# all, in an environment of their own, to which the functions found in the
# global environment are moved. Gives FUN and a function that removes them.
.placeGlobals <- function(job) {
  globals <- job$globals
  if (Sys.getpid() != job$caller) {
    genv <- globalenv()
    list2env(globals, envir = genv)
    return(list(FUN = globals[["...iterApply.FUN"]],
                remove = function() rm(list = names(globals), envir = genv)))
  }
  env <- new.env(parent = globalenv())
  for (name in names(globals)) {
    g <- globals[[name]]
    if (is.function(g) && isTRUE(job$in_global[[name]]) &&
        identical(environment(g), globalenv()))
      environment(g) <- env
    assign(name, g, envir = env)
  }
  list(FUN = env[["...iterApply.FUN"]], remove = function() NULL)
}

# A quant slot of a chunk's result that is its piece's own slot, unchanged,
# goes back as this marker of its iterations: the calling process has those
# values in x already, and does not need them sent back, nor bound again.
.inputSlot <- function(q) {
  structure(list(), class = "MarTideInputSlot", iterations = .quantIters(q))
}

# The result with the quant slots named in `slots` replaced by the marker
# where they are identical to the piece's: in a result of the piece's
# class, or in the elements of a list result of that class.
.markInputSlots <- function(value, piece, slots) {
  mark <- function(v) {
    if (!identical(class(v), class(piece))) return(v)
    for (s in slots)
      if (identical(attr(v, s), attr(piece, s)))
        slot(v, s, check = FALSE) <- .inputSlot(attr(piece, s))
    v
  }
  if (.isMarTide(value)) mark(value)
  else if (.isObjectList(value)) {
    value[] <- lapply(value, mark)
    value
  } else value
}

# Runs a chunk where its future runs: FUN on the piece with the arguments,
# FUN's error kept as a value so that the caller learns which chunk failed.
# A packed chunk brings FUN, what it refers to and the piece in a file
# (task$input) or a serialized vector (task$packed). The call names the
# piece by a symbol, so that an error's call does not hold it. With
# task$output, the result goes back through that file, or through the
# framework if it cannot be written.
.runChunk <- function(task, FUN = NULL) {
  placed <- NULL
  value <- tryCatch({
    job <- if (!is.null(task$input)) .readValue(task$input)
           else if (!is.null(task$packed)) unserialize(task$packed)
           else task
    if (!is.null(job$globals)) {
      placed <- .placeGlobals(job)
      FUN <- placed$FUN
    }
    piece <- if (is.null(job$whole)) job$piece
             else if (job$all) job$whole
             else if (is.null(job$counts)) .takeIter(job$whole, job$iterations)
             else .takeFrom(job$whole, job$iterations, job$counts)
    out <- do.call(function(...) FUN(piece, ...), job$args)
    if (length(task$marks)) .markInputSlots(out, piece, task$marks) else out
  }, error = function(e) structure(list(condition = e),
                                   class = "MarTideChunkFailure"))
  if (!is.null(placed)) placed$remove()
  if (is.null(task$output) || inherits(value, "MarTideChunkFailure"))
    return(value)
  written <- tryCatch(!is.null(.writeValue(value, task$output)),
                      error = function(e) FALSE)
  if (written) .chunkFile(task$output) else value
}

# The globals and packages every chunk's future needs, found once as the
# future framework finds them for future_lapply(): FUN with what it refers
# to, and what the arguments in `...` (`dots`) refer to. For a packed chunk
# they are a plain list, with a note of which were found in the global
# environment.
.chunkGlobals <- function(FUN, dots) {
  ...iterApply.FUN <- FUN
  # A function of a package finds what it refers to in its namespace, which
  # a worker loads: searching its body (and those of the functions it calls)
  # would only send copies of them along, at several milliseconds a call.
  env <- environment(FUN)
  if (!is.null(env) && isNamespace(env) && !any(vapply(dots, is.function, logical(1)))) {
    return(list(globals = future::as.FutureGlobals(list(...iterApply.FUN = FUN)),
                plain = list(...iterApply.FUN = FUN),
                in_global = c(...iterApply.FUN = FALSE),
                packages = unique(c("MarTide", getNamespaceName(env)))))
  }
  found <- future::getGlobalsAndPackages(
    as.call(c(list(quote(...iterApply.FUN)), dots)), envir = environment(),
    globals = TRUE)
  globals <- found$globals
  where <- attr(globals, "where")
  list(globals = globals,
       plain = stats::setNames(lapply(seq_along(globals), function(j) globals[[j]]),
                               names(globals)),
       in_global = vapply(names(globals), function(name)
         identical(where[[name]], globalenv()), logical(1)),
       packages = unique(c("MarTide", found$packages)))
}

.chunkError <- function(message, chunk, iterations, parent = NULL) {
  structure(class = c("iterApplyError", "martideError", "error", "condition"),
            list(message = message, call = NULL, chunk = chunk,
                 iterations = iterations, parent = parent))
}

# The package objects a chunk's result consists of: the result itself, or
# the elements of a list of such objects; NULL for anything else.
.resultParts <- function(r) {
  if (.isMarTide(r)) list(r)
  else if (.isObjectList(r)) r
  else NULL
}

# The problem with chunk k's result, as an "iterApplyError", or NULL: a
# result must be a package object, or a list of them, holding its chunk's
# iterations.
.chunkResultProblem <- function(result, k, iterations) {
  fail <- function(what)
    .chunkError(paste0("FUN on chunk ", k, " (", .iterSpan(iterations), ") ",
                       what), chunk = k, iterations = iterations)
  parts <- .resultParts(result)
  if (is.null(parts))
    return(fail(paste0("returned a \"", class(result)[1L], "\"; iterApply ",
                       "binds MarTide objects or lists of them")))
  for (part in parts) {
    got <- tryCatch(.nIter(part, "the result"), error = function(e) e)
    if (inherits(got, "error")) return(fail(conditionMessage(got)))
    if (got != length(iterations))
      return(fail(paste0("returned ", got, " iteration", if (got != 1L) "s",
                         " for ", length(iterations), "; FUN must keep every ",
                         "iteration of its chunk")))
  }
  NULL
}

# Stops on the first failed chunk, naming it and every other that failed.
.stopOnFailure <- function(failures, groups) {
  failed <- sort(as.integer(names(failures)))
  k <- failed[[1L]]
  parent <- failures[[as.character(k)]]
  others <- if (length(failed) > 1L)
    paste0(" (", if (length(failed) > 2L) "chunks " else "chunk ",
           paste(failed[-1L], collapse = ", "), " failed too)")
  stop(.chunkError(
    paste0("FUN failed on chunk ", k, " of ", length(groups), " (",
           .iterSpan(groups[[k]]), ")", others, ": ",
           conditionMessage(parent)),
    chunk = k, iterations = groups[[k]], parent = parent))
}

# The binder of the chunks' results: objects directly, lists element by
# element.
.resultBinder <- function(result, total, first, input = NULL) {
  if (.isMarTide(result))
    return(.binder(result, "", total, first, direct = TRUE, input = input))
  .listBinder(result, "the result", total, first, input = input)
}

# Waits for one of the futures to be resolved and gives its position.
# resolved() on a future of a worker process waits for news: 0.01 s by
# default, which would delay noticing a finished chunk by that much for
# every other future asked before it, so those of the framework's own
# process backends are asked with 2 ms, which paces the loop.
.nextResolved <- function(futures) {
  repeat {
    started <- proc.time()[["elapsed"]]
    for (j in seq_along(futures)) {
      f <- futures[[j]]
      done <- if (inherits(f, c("ClusterFuture", "MulticoreFuture")))
        future::resolved(f, timeout = 0.002)
      else future::resolved(f)
      if (done) return(j)
    }
    if (proc.time()[["elapsed"]] - started < 0.002) Sys.sleep(0.002)
  }
}

#' Run a function over chunks of iterations
#'
#' Splits the iterations of `x` into `chunks` runs of consecutive
#' iterations, calls `FUN(iter(x, chunk), ...)` on each run as one future,
#' and binds the results with [bindIter()]. Where the futures run is the
#' user's choice, made with [future::plan()]: in this process
#' (`plan(sequential)`), on local processes (`plan(multisession)`,
#' `plan(multicore)`), on a cluster of machines (`plan(cluster)`) or
#' through a batch scheduler; the call is the same.
#'
#' `x` may be one MarTide object or a named list of them, such as
#' `list(stock = stk, devs = devs, sr = fit)`: every element holding many
#' iterations is cut at the same iterations, elements with one iteration go
#' whole to every chunk, and `FUN` gets the list of pieces. Elements whose
#' numbers of iterations differ (other than one) are refused with an error
#' that names them.
#'
#' Only a chunk's iterations travel to its worker. Each chunk is cut when
#' its future is launched, at most as many at a time as the plan has
#' workers, and each result is bound into the preallocated result as it
#' arrives; the calling process holds `x`, the result and what is in
#' flight. Workers on this machine (`plan(multicore)`,
#' `plan(multisession)`) get their chunks and send their results through
#' files in the session's temporary directory, faster than their own
#' channels; a forked worker cuts its own chunk. A quant slot that `FUN`
#' gives back unchanged is not sent back: the result takes it from `x`.
#' `FUN` travels with what it refers to: a function defined inside another
#' function carries that function's variables along, so define `FUN` where
#' `x` is not one of them (at the top level, or in a package).
#'
#' Results do not depend on the plan. A deterministic `FUN` that treats
#' iterations one by one gives the result of `FUN(x)`. Random numbers come
#' from one parallel-safe stream per chunk, so that the same seed and the
#' same `chunks` give the same result on any plan and any number of
#' workers; a different `chunks` draws different numbers. The streams are
#' those that `future.apply::future_lapply()` gives for the same seed.
#' The chunks use the L'Ecuyer-CMRG generator with normal numbers drawn by
#' inversion, whatever kinds the session uses (see [RNGkind()]); the
#' session's kinds and state are as they were after the call, but for the
#' two draws that pick the streams.
#'
#' Progress is signalled through \pkg{progressr} in the calling process, one
#' step per finished chunk; wrap the call in [progressr::with_progress()],
#' or set `progressr::handlers(global = TRUE)`, to see it. Outside an
#' interactive session \pkg{progressr} reports nothing unless told to: set
#' `options(progressr.enable = TRUE)` as well (see the README).
#'
#' An error in `FUN` stops `iterApply()` after every chunk has run, with an
#' error of class "iterApplyError" whose message names the failing chunk
#' and its iterations, and which carries `chunk`, `iterations` and the
#' original condition as `parent`. The same holds for a result that is not a
#' MarTide object or does not hold the iterations of its chunk. A worker
#' process that dies sends no error back; the future framework's own error
#' then names the future "iterApply chunk k". Nothing is returned in any of
#' these cases.
#'
#' @param x a MarTide object (see [iter()]), or a named list of them.
#' @param FUN a function taking a piece of `x` as its first argument and
#'   returning a MarTide object holding the same iterations, or a list of
#'   such objects with the same names for every piece (each element is bound
#'   on its own). Arguments in `...` reach every chunk whole: give
#'   per-iteration inputs as part of `x`.
#' @param ... further arguments to `FUN`.
#' @param chunks the number of chunks, at most the number of iterations.
#'   The default is the number of workers of the current plan; fix it to
#'   reproduce random draws on another plan.
#' @param seed the random streams of the chunks: `TRUE` draws them from the
#'   current random seed, a single integer sets them (the session's own
#'   random state does not matter then), a L'Ecuyer-CMRG seed or a list of
#'   one per chunk gives them; `FALSE` or `NULL` sets none.
#' @return The bound results: an object of the class `FUN` returns, or a
#'   list of bound objects named as `FUN`'s lists.
#' @seealso [iter()], [bindIter()].
#' @importFrom future nbrOfWorkers
#' @examples
#' n <- MarQuant(array(runif(60), c(3, 5, 1, 1, 1, 4)),
#'               dimnames = list(age = 1:3, year = 2001:2005))
#' stk <- MarStock(n, stock.n = n,
#'                 m = MarQuant(matrix(0.2, 3, 5), dimnames = dimnames(n)[1:2]))
#' survive <- function(s, z) {
#'   s@stock.n <- s@stock.n * exp(-z)
#'   s
#' }
#' future::plan(future::sequential)
#' out <- iterApply(stk, survive, z = 0.3, chunks = 2)
#' identical(out, survive(stk, 0.3))
#' # Deviations by iteration, cut with the stock.
#' devs <- MarQuant(array(rnorm(60, 0, 0.1), c(3, 5, 1, 1, 1, 4)),
#'                  dimnames = list(age = 1:3, year = 2001:2005))
#' shift <- function(p) {
#'   p$stock@stock.n@.Data <- p$stock@stock.n@.Data * exp(p$devs@.Data)
#'   p$stock
#' }
#' shifted <- iterApply(list(stock = stk, devs = devs), shift, chunks = 2)
#' identical(shifted, shift(list(stock = stk, devs = devs)))
#' @export
iterApply <- function(x, FUN, ..., chunks = nbrOfWorkers(), seed = TRUE) {
  FUN <- match.fun(FUN)
  counts <- if (.isObjectList(x)) .elementCounts(x)
  n <- if (is.null(counts)) .nIter(x)
       else .commonCount(counts, "the elements of 'x'",
                         "every element holds either one iteration or as many as the others")
  groups <- .chunkIterations(n, chunks)
  K <- length(groups)
  seeds <- .chunkSeeds(K, seed)
  dots <- list(...)
  common <- .chunkGlobals(FUN, dots)
  progress <- progressr::progressor(steps = K)
  envir <- environment()

  # The quant slots of x holding many iterations: a result that gives one
  # back unchanged sends a marker instead.
  marks <- if (K > 1L && is.null(counts) && !.isQuant(x) && !inherits(x, "MarIndices")) {
    parts <- .slotSurvey(x)
    parts$quant[.quantCounts(parts$values[parts$quant]) > 1L]
  }
  transport <- .transport()
  if (transport %in% c("fork", "files")) {
    dir <- tempfile("iterApply-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  }
  x_size <- if (transport == "fork") as.numeric(utils::object.size(x))
  cut <- function(i) {
    if (K == 1L) x else if (is.null(counts)) .takeIter(x, i)
    else .takeFrom(x, i, counts)
  }
  launch <- function(k) {
    i <- groups[[k]]
    task <- list(output = if (transport %in% c("fork", "files"))
                            file.path(dir, paste0(k, ".out")),
                 marks = marks, args = dots)
    if (transport == "fork") {
      # A forked worker has x in its memory, shared with this process until
      # either writes to it: it cuts its own chunk, and this process copies
      # nothing. The framework's limit on the size of globals is checked
      # against the chunk's share of x.
      globals <- common$globals
      globals[["...iterApply.task"]] <- c(task, list(whole = x, iterations = i,
                                                     counts = counts, all = K == 1L))
      attr(globals, "total_size") <- x_size * length(i) / n
      expr <- .chunkExpression
    } else if (transport == "future") {
      globals <- common$globals
      globals[["...iterApply.task"]] <- c(task, list(piece = cut(i)))
      # The size the framework checks against its limit includes the piece.
      attr(globals, "total_size") <- NA
      expr <- .chunkExpression
    } else {
      piece <- cut(i)
      job <- list(globals = common$plain, in_global = common$in_global,
                  caller = Sys.getpid(), args = dots, piece = piece)
      task$args <- NULL
      # A file that cannot be written (a full disk) leaves the chunk to go
      # packed, through the worker's channel.
      if (transport == "files")
        task$input <- tryCatch(.writeValue(job, file.path(dir, paste0(k, ".in"))),
                               error = function(e) NULL)
      if (is.null(task$input)) task$packed <- serialize(job, NULL, xdr = FALSE)
      globals <- list(...iterApply.task = task)
      expr <- .packedExpression
    }
    future::future(expr, substitute = FALSE, envir = envir,
                   globals = globals, packages = common$packages,
                   seed = if (is.null(seeds)) seed else seeds[[k]],
                   label = sprintf("iterApply chunk %d", k))
  }
  # The chunk's result, read from its file when it came as one.
  receive <- function(value) {
    if (!inherits(value, "MarTideChunkFile")) return(value)
    on.exit(unlink(value$path))
    .readValue(value$path)
  }

  failures <- list()      # FUN's errors, by chunk
  problems <- list()      # results that cannot be bound, by chunk
  bind_error <- NULL
  binder <- NULL
  result <- NULL
  collect <- function(k, value) {
    if (inherits(value, "MarTideChunkFailure")) {
      failures[[as.character(k)]] <<- value$condition
      binder <<- NULL
      return()
    }
    problem <- .chunkResultProblem(value, k, groups[[k]])
    if (!is.null(problem)) {
      problems[[as.character(k)]] <<- problem
      binder <<- NULL
    }
    if (length(failures) || length(problems) || !is.null(bind_error)) return()
    if (K == 1L) {
      result <<- value
      return()
    }
    if (is.null(binder))
      binder <<- .resultBinder(value, n, k, input = if (length(marks)) x)
    i <- groups[[k]]
    bind_error <<- tryCatch({
      binder$add(value, i[[1L]], length(i), k)
      NULL
    }, error = identity)
    if (!is.null(bind_error)) binder <<- NULL
  }

  limit <- min(K, nbrOfWorkers())
  separate <- limit > 1L
  inflight <- list()
  chunk_of <- integer()
  next_chunk <- 1L
  while (next_chunk <= K || length(inflight)) {
    while (next_chunk <= K && length(inflight) < limit) {
      inflight[[length(inflight) + 1L]] <- launch(next_chunk)
      chunk_of <- c(chunk_of, next_chunk)
      next_chunk <- next_chunk + 1L
    }
    j <- .nextResolved(inflight)
    done <- inflight[[j]]
    k <- chunk_of[[j]]
    inflight[[j]] <- NULL
    chunk_of <- chunk_of[-j]
    # A worker process is free: give it the next chunk before taking this
    # one in. In this process the next chunk would run at once, so this one
    # is taken in first.
    if (next_chunk <= K && separate) {
      inflight[[length(inflight) + 1L]] <- launch(next_chunk)
      chunk_of <- c(chunk_of, next_chunk)
      next_chunk <- next_chunk + 1L
    }
    value <- receive(future::value(done))
    done <- NULL
    if (transport == "files") unlink(file.path(dir, paste0(k, ".in")))
    collect(k, value)
    value <- NULL
    progress(sprintf("chunk %d of %d", k, K))
  }

  if (length(failures)) .stopOnFailure(failures, groups)
  if (length(problems)) stop(problems[[as.character(min(as.integer(names(problems))))]])
  if (!is.null(bind_error))
    stop("iterApply could not bind the chunks' results: ",
         conditionMessage(bind_error), call. = FALSE)
  if (K == 1L) result else binder$finish()
}
