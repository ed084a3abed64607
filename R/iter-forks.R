# Two more ways for iterApply()'s chunks to travel, beside the plain and the
# local-file strategies of iter-strategies.R, with the same interface:
#
# - Bare forks, for plan(multicore): each chunk runs in a child that
#   parallel::mcparallel() forks, with x, FUN and its globals in the memory
#   it shares with this process, so that nothing is searched for or sent.
#   Large quant arrays of its result come back as raw blocks, written where
#   they lie in the bound array (.rawResult()); the rest through the fork's
#   pipe.
# - mirai daemons, when mirai::daemons() has set some: each chunk goes as
#   one packed value, as for worker processes of the plain strategy.
#
# In either, FUN's output and conditions are caught where it runs and given
# again here when its chunk is taken in, as the future framework gives
# those of a future when its value is taken; FUN's error is a value; a
# worker that ends without a result (killed, or a FUN that calls quit())
# stops the call with an "iterApplyError" that is also a "FutureError", the
# class the framework's own error has then.

# Whether mirai daemons are set for this session's default compute profile.
.miraiDaemons <- function() {
  if (!requireNamespace("mirai", quietly = TRUE)) return(0L)
  if (!isTRUE(mirai::daemons_set())) return(0L)
  n <- mirai::status()$connections
  if (is.numeric(n) && length(n) == 1L && n >= 1) as.integer(n) else 0L
}

# The number of workers the route of a call has: the daemons when mirai
# has them, the plan's otherwise.
.routeWorkers <- function() {
  daemons <- .miraiDaemons()
  if (daemons > 0L) daemons else nbrOfWorkers()
}

# Warns once a session that the calling session's sockets delay small
# messages: a worker process of a cluster answers each message that took
# more than one write after its delayed acknowledgement, about 40 ms.
.noDelayWarned <- new.env(parent = emptyenv())
.warnNoDelay <- function() {
  if (isTRUE(.noDelayWarned$done)) return(invisible())
  if (any(grepl("no-delay", getOption("socketOptions", ""), fixed = TRUE)))
    return(invisible())
  .noDelayWarned$done <- TRUE
  warning(structure(class = c("martideWarning", "warning", "condition"), list(
    message = paste0(
      "the workers of this plan talk to this session through sockets that ",
      "delay small messages, some 40 ms a chunk: set ",
      "options(socketOptions = \"no-delay\") before future::plan() starts ",
      "them (in .Rprofile, or at the top of the script), and start them again"),
    call = NULL)))
}

# Runs `run()` catching its output and its messages, warnings and other
# conditions but errors, which the caller gives again (.relayCaught()).
.catchOutput <- function(run) {
  caught <- list()
  con <- rawConnection(raw(0L), "w")
  sink(con)
  on.exit({
    sink()
    close(con)
  })
  value <- withCallingHandlers(run(), condition = function(c) {
    if (inherits(c, "error")) return()
    caught[[length(caught) + 1L]] <<- c
    if (inherits(c, "message")) invokeRestart("muffleMessage")
    if (inherits(c, "warning")) invokeRestart("muffleWarning")
  })
  list(value = value, stdout = rawToChar(rawConnectionValue(con)),
       conditions = caught)
}

.relayCaught <- function(caught) {
  if (nzchar(caught$stdout)) cat(caught$stdout)
  for (c in caught$conditions) {
    if (inherits(c, "message")) message(c)
    else if (inherits(c, "warning")) warning(c)
    else signalCondition(c)
  }
}

# The error of a chunk whose worker ended without a result.
.deadWorkerError <- function(k, iterations, what) {
  structure(class = c("iterApplyError", "martideError", "FutureError", "error",
                      "condition"),
            list(message = paste0("iterApply chunk ", k, " (", .iterSpan(iterations),
                                  "): ", what, " ended without a result, and sent ",
                                  "no error back: it was killed, ran out of memory, ",
                                  "or FUN called quit()"),
                 call = NULL, chunk = k, iterations = iterations))
}

# Runs chunk k in a forked child: its seed, its piece cut from x, FUN, and
# the result's large quant arrays written raw under `dir`.
.runForkedChunk <- function(job, k, dir, guard) {
  i <- job$groups[[k]]
  # quit() in a forked child would remove the temporary directory it shares
  # with this session. quit() runs the exit finalizers first, and this one
  # ends the child there; `guard` is reachable for the child's life, and the
  # child's normal end runs no finalizers.
  reg.finalizer(guard, function(e) tools::pskill(Sys.getpid(), tools::SIGKILL), onexit = TRUE)
  # FUN runs under the plan that follows this one, as in a future's worker:
  # sequential unless the user nested plans. The caller's plan is left to
  # the caller (no clean-up here).
  stack <- future::plan("list")
  following <- if (length(stack) > 1L) stack[-1L] else list(future::sequential)
  future::plan(following, substitute = FALSE, .cleanup = FALSE, .init = FALSE)
  if (!is.null(job$seeds)) assign(".Random.seed", job$seeds[[k]], envir = globalenv())
  task <- list(whole = job$x, iterations = i, counts = job$counts,
               all = length(job$groups) == 1L, plain = job$plain, args = job$dots,
               marks = job$marks)
  caught <- .catchOutput(function() .runChunk(task, job$FUN))
  value <- caught$value
  if (!inherits(value, "MarTideChunkFailure") && length(job$groups) > 1L) {
    problem <- .chunkResultProblem(value, k, i)
    # Checked here, where its parts are whole: the caller binds it as it is.
    caught$value <- if (!is.null(problem))
      structure(list(problem = problem), class = "MarTideChunkProblem")
    else structure(list(value = .rawResult(value, dir, i)), class = "MarTideCheckedChunk")
  }
  caught
}

# The bare-fork strategy. A chunk's child is collected once, when it is
# first seen finished; its value waits in `collected` until taken in.
.forkStrategy <- function(job) {
  dir <- tempfile("iterApply-", tmpdir = tempdir(check = TRUE))
  dir.create(dir)
  running <- new.env(parent = emptyenv())
  collected <- new.env(parent = emptyenv())
  # Forks copy the page tables of what this process holds.
  .Call(C_heapTrim)
  launch <- function(k) {
    # Unnamed, so that mccollect() names its values by process id.
    child <- parallel::mcparallel(.runForkedChunk(job, k, dir, running), mc.set.seed = FALSE)
    child$chunk <- k
    assign(as.character(k), child, envir = running)
    child
  }
  wait <- function(children, chunks) {
    repeat {
      seen <- match(ls(collected), as.character(chunks))
      if (length(seen <- seen[!is.na(seen)])) return(seen[[1L]])
      pids <- vapply(children, function(ch) ch$pid, integer(1))
      got <- suppressWarnings(parallel::mccollect(children, wait = FALSE, timeout = 1))
      for (pid in names(got)) {
        j <- match(as.integer(pid), pids)
        key <- as.character(chunks[[j]])
        assign(key, list(value = got[[pid]]), envir = collected)
        rm(list = key, envir = running)
      }
    }
  }
  receive <- function(k, child) {
    key <- as.character(k)
    caught <- get(key, envir = collected)$value
    rm(list = key, envir = collected)
    if (is.null(caught))
      stop(.deadWorkerError(k, job$groups[[k]],
                            sprintf("the forked worker (PID %d)", child$pid)))
    .relayCaught(caught)
    caught$value
  }
  close <- function() {
    children <- mget(ls(running), envir = running)
    for (child in children) tools::pskill(child$pid)
    if (length(children)) suppressWarnings(parallel::mccollect(children, wait = TRUE))
    unlink(dir, recursive = TRUE)
  }
  list(launch = launch, wait = wait, receive = receive, close = close)
}

# Runs a packed chunk on a mirai daemon with its seed; the daemon's own
# random state is put back after it, as the future framework does.
.runSeededChunk <- function(task, seed) {
  genv <- globalenv()
  old <- genv$.Random.seed
  if (!is.null(seed)) {
    on.exit(if (is.null(old)) rm(".Random.seed", envir = genv)
            else assign(".Random.seed", old, envir = genv))
    assign(".Random.seed", seed, envir = genv)
  }
  .catchOutput(function() .runChunk(task))
}

# What a daemon runs: `task` and `seed` are the mirai's arguments.
.miraiExpression <- quote(
  base::get(".runSeededChunk", envir = base::asNamespace("MarTide"))(task, seed)
)

# The mirai strategy: chunks go to the daemons as packed values, as to the
# worker processes of the plain strategy.
.miraiStrategy <- function(job) {
  job$common <- .chunkGlobals(job$FUN, job$dots)
  launch <- function(k) {
    task <- list(packed = serialize(.packedJob(job, .cutChunk(job, k)), NULL, xdr = FALSE),
                 marks = job$marks)
    mirai::mirai(.miraiExpression, .args = list(task = task, seed = job$seeds[[k]]))
  }
  wait <- function(tasks, chunks) {
    repeat {
      done <- which(!vapply(tasks, mirai::unresolved, logical(1)))
      if (length(done)) return(done[[1L]])
      mirai::race_mirai(tasks)
    }
  }
  receive <- function(k, task) {
    caught <- task$data
    if (mirai::is_error_value(caught) || !is.list(caught) || is.null(caught$stdout)) {
      if (mirai::is_mirai_error(caught))
        .marStop("iterApply chunk ", k, " (", .iterSpan(job$groups[[k]]), ") ",
                 "could not run on its mirai daemon: ", conditionMessage(caught))
      stop(.deadWorkerError(k, job$groups[[k]], "its mirai daemon"))
    }
    .relayCaught(caught)
    caught$value
  }
  list(launch = launch, wait = wait, receive = receive, close = function() NULL,
       workers = .miraiDaemons())
}

# -- Raw blocks ----------------------------------------------------------------
#
# A forked chunk writes each quant array of its result that holds all its
# iterations (and more than one) into a file of its own beside those of the
# other chunks, at the place its iterations take in the bound array, and
# sends back a marker (.rawSlot()) with the array's attributes. The binder
# reads each such file with one readBin() once every chunk is in. Quant
# arrays given directly as the result, and slots of objects within lists
# of objects (a fleet's catches), travel as they are.

.rawSlot <- function(q, file, at) {
  structure(list(), class = "MarTideRawSlot", iterations = .quantIters(q),
            file = file, at = at, type = typeof(q), shape = attributes(q))
}

# The attributes of a quant array, or those a raw marker stands for.
.shapeOf <- function(x) {
  if (inherits(x, "MarTideRawSlot")) attr(x, "shape") else attributes(x)
}
.pieceClass <- function(x) .shapeOf(x)$class[[1L]]

# The result with its quant slots, and its list's quant elements and their
# quant slots, written raw under `dir`; as it was if a file cannot be
# written (a full disk), so that it comes back through the pipe.
.rawResult <- function(value, dir, i) {
  count <- length(i)
  raw <- function(q, key) {
    if (!.isQuant(q) || .quantIters(q) != count || count < 2L || !length(q) ||
        !typeof(q) %in% names(.typeRank)) return(q)
    file <- file.path(dir, paste0(key, ".", typeof(q)))
    block <- length(q) %/% count
    .Call(C_quantWriteBlock, file, (i[[1L]] - 1) * block, q)
    .rawSlot(q, file, i[[1L]])
  }
  slots <- function(x, key) {
    if (.isQuant(x) || !.isMarTide(x) || inherits(x, "MarIndices")) return(x)
    parts <- .slotSurvey(x)
    for (s in parts$quant)
      slot(x, s, check = FALSE) <- raw(parts$values[[s]], paste0(key, "@", s))
    x
  }
  tryCatch({
    out <- value
    if (.isObjectList(out)) {
      for (j in seq_along(out))
        out[[j]] <- if (.isQuant(out[[j]])) raw(out[[j]], paste0("e", j))
                    else slots(out[[j]], paste0("e", j))
      out
    } else slots(out, "r")
  }, error = function(e) value)
}

# Reads the values of a raw block file: `n` elements of `type`, from
# element `from` on (counted from 0).
.readRawBlock <- function(file, type, from, n) {
  # A file that cannot be opened is an error, which names its chunk.
  con <- suppressWarnings(file(file, "rb"))
  on.exit(close(con))
  size <- if (type == "double") 8L else 4L
  if (from > 0) seek(con, from * size)
  values <- readBin(con, type, n, size = size)
  if (length(values) != n)
    stop("it holds ", length(values), " of the ", n, " values expected")
  values
}
