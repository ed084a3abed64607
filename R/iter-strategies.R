# How iterApply()'s chunks travel to the workers of the user's plan and
# back. Two strategies share one interface (a list of functions):
#
#   launch(k)             the future of chunk k, cut when it is launched;
#   wait(futures, chunks) the position of a resolved one among the futures
#                         in flight, which hold the chunks `chunks`;
#   receive(k, future)    the chunk's value: FUN's result, a
#                         "MarTideChunkFailure" holding FUN's error, or a
#                         "MarTideChunkProblem" holding the
#                         "iterApplyError" of a result that cannot be read;
#   close()               removes what the strategy made.
#
# - The plain strategy is the future framework's own way, the one
#   future.apply takes: each chunk is a future whose globals are FUN, what
#   it refers to, the arguments and the piece. It is the reference, and the
#   route on every backend the other does not know.
# - The local-file strategy is an optimisation for worker processes on this
#   machine, which share its files: a chunk and its result go through files
#   in the session's temporary directory, faster than the workers' own
#   channels (see .fileStrategy()).
#
# The route is chosen from the plan through the framework's documented
# interfaces: nbrOfWorkers(), and the class attributes that the strategy
# functions carry for testing what kind of plan is in use
# (inherits(plan(), "multicore")).
.chunkStrategy <- function(job) {
  if (.miraiDaemons() > 0L) return(.miraiStrategy(job))
  workers <- nbrOfWorkers()
  if (workers > 1) {
    plan <- future::plan()
    # Bare forks draw from the chunks' streams; without seeds the futures
    # keep the framework's own checks of random numbers.
    if (inherits(plan, "multicore"))
      return(if (!is.null(job$seeds)) .forkStrategy(job) else .fileStrategy(job, fork = TRUE))
    # "multisession" inherits from "cluster", whose workers may be anywhere.
    if (inherits(plan, "cluster")) .warnNoDelay()
    if (inherits(plan, "multisession")) return(.fileStrategy(job, fork = FALSE))
  }
  .plainStrategy(job, packed = workers > 1)
}

# What every chunk's future runs: .runChunk() of the installed package.
.chunkExpression <- quote(
  base::get(".runChunk", envir = base::asNamespace("MarTide"))(
    ...iterApply.task, ...iterApply.FUN)
)
.packedExpression <- quote(
  base::get(".runChunk", envir = base::asNamespace("MarTide"))(...iterApply.task)
)

.chunkFuture <- function(job, k, expr, globals) {
  future::future(expr, substitute = FALSE, envir = job$envir,
                 globals = globals, packages = job$common$packages,
                 seed = if (is.null(job$seeds)) job$seed else job$seeds[[k]],
                 label = sprintf("iterApply chunk %d", k))
}

# The piece of chunk k.
.cutChunk <- function(job, k) {
  .chunkPiece(job$x, job$groups[[k]], job$counts, length(job$groups) == 1L, job$plain)
}

# Everything a chunk needs in one value, which travels as one global: the
# framework sends each global to a worker process in a message of its own,
# and each message that takes more than one write waits for the worker's
# delayed acknowledgement (about 40 ms) unless the socket was opened with
# options(socketOptions = "no-delay"); a chunk's ten globals cost 0.2 s that
# way. The worker places FUN's globals as the framework would.
.packedJob <- function(job, piece) {
  list(globals = job$common$plain, in_global = job$common$in_global,
       caller = Sys.getpid(), args = job$dots, piece = piece)
}

# The plain strategy. In this process (one worker) the piece and FUN's
# globals are the future's globals, as future.apply gives them; for
# worker processes (`packed`) the chunk goes as one serialized value.
.plainStrategy <- function(job, packed) {
  job$common <- .chunkGlobals(job$FUN, job$dots)
  launch <- function(k) {
    piece <- .cutChunk(job, k)
    if (packed) {
      task <- list(packed = serialize(.packedJob(job, piece), NULL, xdr = FALSE),
                   marks = job$marks)
      return(.chunkFuture(job, k, .packedExpression, list(...iterApply.task = task)))
    }
    globals <- job$common$globals
    globals[["...iterApply.task"]] <- list(piece = piece, marks = job$marks,
                                           args = job$dots)
    # The size the framework checks against its limit includes the piece.
    attr(globals, "total_size") <- NA
    .chunkFuture(job, k, .chunkExpression, globals)
  }
  list(launch = launch, wait = .awaitOldest,
       receive = function(k, future) future::value(future),
       close = function() NULL)
}

# The local-file strategy, for worker processes on this machine:
#
# - A forked worker (plan(multicore)) has x in its memory already, shared
#   with this process until either writes to it: it cuts its own chunk, and
#   this process copies nothing. Its result would come back through a pipe
#   at about 40 MB/s (0.5 s for the 18 MB result of a quarter of the
#   benchmark's forecast, against 0.03 s through a file).
# - A worker process of its own (plan(multisession)) gets everything its
#   chunk needs in one file, and the future carries the file's name only.
#
# Either writes its result to a file, then a signal file, which this
# process watches for at a glance each 2 ms without asking the framework.
# A chunk whose file cannot be written (a full disk, a directory removed)
# goes, or comes back, through the framework's channel instead.
.fileStrategy <- function(job, fork) {
  job$common <- .chunkGlobals(job$FUN, job$dots)
  dir <- tempfile("iterApply-", tmpdir = tempdir(check = TRUE))
  dir.create(dir)
  path <- function(k, ext) file.path(dir, paste0(k, ext))
  x_size <- if (fork) as.numeric(utils::object.size(job$x))
  launch <- function(k) {
    i <- job$groups[[k]]
    task <- list(output = path(k, ".out"), signal = path(k, ".done"),
                 marks = job$marks)
    if (fork) {
      task <- c(task, list(whole = job$x, iterations = i, counts = job$counts,
                           all = length(job$groups) == 1L, plain = job$plain,
                           args = job$dots))
      globals <- job$common$globals
      globals[["...iterApply.task"]] <- task
      # The framework's limit on the size of globals is checked against the
      # chunk's share of x.
      attr(globals, "total_size") <- x_size * length(i) / job$n
      return(.chunkFuture(job, k, .chunkExpression, globals))
    }
    packed <- .packedJob(job, .cutChunk(job, k))
    task$input <- tryCatch(.writeValue(packed, path(k, ".in")),
                           error = function(e) NULL)
    if (is.null(task$input)) task$packed <- serialize(packed, NULL, xdr = FALSE)
    .chunkFuture(job, k, .packedExpression, list(...iterApply.task = task))
  }
  receive <- function(k, future) {
    value <- future::value(future)
    unlink(c(path(k, ".in"), path(k, ".done")))
    if (!inherits(value, "MarTideChunkFile")) return(value)
    on.exit(unlink(value$path))
    tryCatch(.readValue(value$path), error = function(e) {
      i <- job$groups[[k]]
      what <- if (file.exists(value$path)) paste0("cannot be read (", conditionMessage(e), ")")
              else "is gone"
      structure(class = "MarTideChunkProblem", list(problem = .chunkError(paste0(
        "the result of chunk ", k, " (", .iterSpan(i), ") was written to ",
        value$path, ", which ", what, ": something removed it before it was ",
        "read (a FUN that calls quit() under plan(multicore) removes the ",
        "session's temporary directory)"), chunk = k, iterations = i, parent = e)))
    })
  }
  list(launch = launch,
       wait = function(futures, chunks) .awaitSignal(futures, path(chunks, ".done")),
       receive = receive,
       close = function() unlink(dir, recursive = TRUE))
}

.now <- function() proc.time()[["elapsed"]]

# Waits for the oldest of the futures in flight, as value() waits for it,
# and gives its position. value() polls a scheduler at the backend's own
# pace (each resolved() of a batch job may be a query to the scheduler, an
# squeue call on Slurm), so waiting this way asks the scheduler no more
# often than value() on the same futures. Chunks are of one length and
# start in order, so the oldest is about the first to finish. The value is
# taken in later, and its output and conditions relayed then, by
# receive().
.awaitOldest <- function(futures, chunks) {
  future::value(futures[[1L]], stdout = FALSE, signal = FALSE)
  1L
}

# Waits for one of the futures of local workers to be resolved and gives
# its position: the first whose signal file (`signals`, one per future) is
# there, looked for every 2 ms at the cost of a stat() call each. A worker
# that dies writes none; resolved(), which then tells, is asked in rounds
# whose pauses grow with the time waited: a quarter of it, and at least
# the framework's polling interval (option "future.wait.interval").
.awaitSignal <- function(futures, signals) {
  start <- .now()
  interval <- getOption("future.wait.interval", 0.01)
  next_round <- start
  repeat {
    seen <- which(file.exists(signals))
    if (length(seen)) return(seen[[1L]])
    now <- .now()
    if (now >= next_round) {
      for (j in seq_along(futures))
        if (future::resolved(futures[[j]])) return(j)
      now <- .now()
      next_round <- now + max(interval, (now - start) / 4)
    }
    Sys.sleep(min(0.002, next_round - now))
  }
}

# A value written to a file for another process on this machine.
.chunkFile <- function(path) structure(list(path = path), class = "MarTideChunkFile")

# A file that cannot be opened is an error only: the chunk then goes, or
# its result comes back, another way, and a warning would reach the user.
.writeValue <- function(value, path) {
  con <- suppressWarnings(file(path, "wb"))
  on.exit(close(con))
  serialize(value, con, xdr = FALSE)
  invisible(path)
}

.readValue <- function(path) {
  con <- suppressWarnings(file(path, "rb"))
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

# Runs a chunk where its future runs: FUN on the piece with the arguments,
# FUN's error kept as a value so that the caller learns which chunk failed.
# A packed chunk brings FUN, what it refers to and the piece in a file
# (task$input) or a serialized vector (task$packed). The call names the
# piece by a symbol, so that an error's call does not hold it. With
# task$output, the result goes back through that file, or through the
# framework if it cannot be written; task$signal is then created last.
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
             else .chunkPiece(job$whole, job$iterations, job$counts, job$all, job$plain)
    out <- do.call(function(...) FUN(piece, ...), job$args)
    if (length(task$marks)) .markInputSlots(out, piece, task$marks) else out
  }, error = function(e) structure(list(condition = e),
                                   class = "MarTideChunkFailure"))
  if (!is.null(placed)) placed$remove()
  if (!is.null(task$output) && !inherits(value, "MarTideChunkFailure")) {
    written <- tryCatch(!is.null(.writeValue(value, task$output)),
                        error = function(e) FALSE)
    if (written) value <- .chunkFile(task$output)
  }
  if (!is.null(task$signal))
    tryCatch(suppressWarnings(file.create(task$signal)), error = function(e) NULL)
  value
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
