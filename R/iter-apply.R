# Running a function over chunks of iterations on the workers of the
# user's future plan: cutting the iterations into chunks, seeding them,
# launching at most one chunk per worker, and binding the results as they
# come. How chunks and results travel is the business of the strategies in
# iter-strategies.R.

# Splits iterations 1 to n into `chunks` runs of consecutive iterations
# whose lengths differ by one at most.
.chunkIterations <- function(n, chunks) {
  if (!is.numeric(chunks) || length(chunks) != 1L || is.na(chunks) ||
      chunks < 1 || chunks != round(chunks))
    .marStop("'chunks' must be a whole number of at least 1", kind = "input")
  # A plan may have no bound on its workers (nbrOfWorkers() is Inf).
  chunks <- as.integer(min(chunks, n))
  unname(split(seq_len(n), rep(seq_len(chunks), diff(round(
    seq(0, n, length.out = chunks + 1L))))))
}

# The default number of chunks: one per worker of the plan, which is one
# chunk in this process (plan(sequential)), as future.apply makes one
# chunk per worker. A plan that reports no bound on its workers gets 100
# chunks, the number of workers that future.batchtools assumes for a
# scheduler.
.defaultChunks <- function() {
  workers <- .routeWorkers()
  if (is.finite(workers)) workers else 100L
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
  .marStop("'seed' must be TRUE, FALSE, NULL, a single whole number from ",
           "-2147483647 to 2147483647, or a L'Ecuyer-CMRG seed", kind = "input")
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
      .marStop("a list of seeds must hold one L'Ecuyer-CMRG seed per chunk (",
               count, ")", kind = "input")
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

# The quant slots of x holding many iterations: a result that gives one
# back unchanged sends a marker instead (.markInputSlots()).
.markedSlots <- function(x, counts, chunks) {
  if (chunks == 1L || !is.null(counts) || .isQuant(x) || inherits(x, "MarIndices"))
    return(NULL)
  parts <- .slotSurvey(x)
  parts$quant[.quantCounts(parts$values[parts$quant]) > 1L]
}

# The kind of a package error, for raising it again with more context.
.kindOf <- function(e) {
  kind <- names(.errorKinds)[match(class(e)[[1L]], .errorKinds)]
  if (length(kind) && !is.na(kind)) kind
}

# Launches chunks until the plan's workers are busy or none is left.
# `flight` holds the futures in flight, their chunks and the next chunk.
.launchChunks <- function(flight, strategy, limit) {
  while (flight$next_chunk <= flight$last && length(flight$futures) < limit) {
    k <- flight$next_chunk
    flight$futures <- c(flight$futures, list(strategy$launch(k)))
    flight$chunks <- c(flight$chunks, k)
    flight$next_chunk <- k + 1L
  }
  flight
}

# Takes in chunk k's value: binds it, or records why it cannot be. The
# state holds FUN's errors and the results that cannot be bound, by chunk,
# the first error from binding, and the binder (for one chunk, the
# result); a binder is dropped, with what it holds, once nothing will be
# returned.
.collect <- function(state, job, k, value) {
  key <- as.character(k)
  if (inherits(value, "MarTideChunkFailure")) {
    state$failures[[key]] <- value$condition
    state["binder"] <- list(NULL)
    return(state)
  }
  # A forked chunk's result was checked in the child (.runForkedChunk()).
  checked <- inherits(value, "MarTideCheckedChunk")
  if (checked) value <- value$value
  problem <- if (inherits(value, "MarTideChunkProblem")) value$problem
             else if (!checked) .chunkResultProblem(value, k, job$groups[[k]])
  if (!is.null(problem)) {
    state$problems[[key]] <- problem
    state["binder"] <- list(NULL)
  }
  if (length(state$failures) || length(state$problems) || !is.null(state$bind_error))
    return(state)
  if (length(job$groups) == 1L) {
    state$result <- value
    return(state)
  }
  if (is.null(state$binder))
    state$binder <- .resultBinder(value, job$n, k, input = if (length(job$marks)) job$x)
  i <- job$groups[[k]]
  state$bind_error <- tryCatch({
    state$binder$add(value, i[[1L]], length(i), k)
    NULL
  }, error = identity)
  if (!is.null(state$bind_error)) state["binder"] <- list(NULL)
  state
}

# Runs every chunk through the strategy, at most one per worker at a time,
# and takes each in as it finishes.
.runChunks <- function(strategy, job) {
  K <- length(job$groups)
  progress <- progressr::progressor(steps = K)
  limit <- min(K, if (is.null(strategy$workers)) nbrOfWorkers() else strategy$workers)
  state <- list(failures = list(), problems = list(), bind_error = NULL,
                binder = NULL, result = NULL)
  flight <- list(futures = list(), chunks = integer(), next_chunk = 1L, last = K)
  while (flight$next_chunk <= K || length(flight$futures)) {
    flight <- .launchChunks(flight, strategy, limit)
    j <- strategy$wait(flight$futures, flight$chunks)
    done <- flight$futures[[j]]
    k <- flight$chunks[[j]]
    flight$futures <- flight$futures[-j]
    flight$chunks <- flight$chunks[-j]
    # A worker process is free: give it the next chunk before taking this
    # one in. In this process the next chunk would run at once, so this one
    # is taken in first.
    if (limit > 1L) flight <- .launchChunks(flight, strategy, limit)
    state <- .collect(state, job, k, strategy$receive(k, done))
    done <- NULL
    progress(sprintf("chunk %d of %d", k, K))
  }
  state
}

# The result of the chunks taken in, or the error that says why there is
# none.
.finishChunks <- function(state, job) {
  if (length(state$failures)) .stopOnFailure(state$failures, job$groups)
  if (length(state$problems))
    stop(state$problems[[as.character(min(as.integer(names(state$problems))))]])
  if (!is.null(state$bind_error))
    .marStop("iterApply could not bind the chunks' results: ",
             conditionMessage(state$bind_error), kind = .kindOf(state$bind_error))
  if (length(job$groups) == 1L) state$result else state$binder$finish()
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
#' it is launched, at most as many at a time as there are workers, and each
#' result is bound into the preallocated result as it arrives; the calling
#' process holds `x`, the result and what is in flight. How the chunks
#' travel follows the plan, and all ways give identical results:
#' * `plan(multicore)`: each chunk runs in a bare fork of this process
#'   ([parallel::mcparallel()]), which has `x`, `FUN` and what it refers to
#'   in memory already, so nothing is searched for or sent. The quant arrays
#'   of a result that hold its chunk's iterations come back as raw blocks,
#'   each written where it lies in the bound array, one file per array in
#'   the session's temporary directory, and each file is read at once when
#'   every chunk is in. (With `seed = FALSE` or `NULL` the chunks go as
#'   futures, whose framework checks that `FUN` draws no random numbers.)
#' * `plan(multisession)`: a chunk and its result go through files in the
#'   session's temporary directory, faster than the workers' own channels.
#' * mirai daemons, once [mirai::daemons()] has set them: the chunks go to
#'   the daemons, whatever the plan, one chunk per daemon by default. Start
#'   the daemons once and use them for every call.
#' * Every other plan gets its chunks as plain futures, as `future.apply`
#'   makes them. There the chunks are waited for in the order they
#'   started, each as [future::value()] waits for it, so that a batch
#'   scheduler is asked no more often than `value()` on the same futures
#'   asks it.
#'
#' Worker processes of a cluster (`plan(multisession)`, `plan(cluster)`)
#' answer this session late, some 40 ms a chunk, unless the session's
#' sockets were opened with `options(socketOptions = "no-delay")` before the
#' workers were started; a warning says so once a session. A quant slot
#' that `FUN` gives back unchanged is not sent back: the result takes it
#' from `x`. `FUN` travels to other processes with what it refers to: a
#' function defined inside another function carries that function's
#' variables along, so define `FUN` where `x` is not one of them (at the
#' top level, or in a package). `FUN`'s output, messages and warnings are
#' given in the calling process when its chunk is taken in.
#'
#' Results do not depend on the plan. A deterministic `FUN` that treats
#' iterations one by one gives the result of `FUN(x)`. Each chunk reaches
#' `FUN` as a run of its own would: where `x` names its iterations 1 to n,
#' as it does unless given other names, a chunk of k iterations has them
#' named 1 to k, so that what `FUN` makes with iterations numbered from 1
#' (a working stock widened by plain numbers, [expandIters()], a quant
#' array made with [MarQuant()]) pairs with the chunk as it pairs with `x`
#' in a run of the whole; the result's iterations are named 1 to n again.
#' Iterations named otherwise keep their names. To tell which iterations of
#' `x` a chunk holds, give `FUN` them as values, not names. Random numbers come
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
#' (a "FutureError") then names the future "iterApply chunk k", and a bare
#' fork or a mirai daemon that ends without a result gives an
#' "iterApplyError" that is also a "FutureError" and names its chunk the
#' same way. A `FUN` that calls `quit()` in a bare fork ends it there,
#' leaving the session's temporary directory, which the fork shares, in
#' place. A result file of a local worker that is gone before it is read
#' (something removed it, or a `FUN` that calls `quit()` under
#' `plan(multicore)` without seeds removed the session's temporary
#' directory) is an "iterApplyError" that names its chunk. Nothing is
#' returned in any of these cases.
#'
#' @param x a MarTide object (see [iter()]), or a named list of them.
#' @param FUN a function taking a piece of `x` as its first argument and
#'   returning a MarTide object holding the same iterations, or a list of
#'   such objects with the same names for every piece (each element is bound
#'   on its own). Arguments in `...` reach every chunk whole: give
#'   per-iteration inputs as part of `x`.
#' @param ... further arguments to `FUN`.
#' @param chunks the number of chunks, at most the number of iterations.
#'   The default, `NULL`, is one chunk per worker of the current plan
#'   ([future::nbrOfWorkers()]), or one per mirai daemon when they are set:
#'   one chunk under `plan(sequential)` or any
#'   plan of one worker, as `future.apply` makes one chunk per worker, and
#'   100 for a plan that reports no bound on its workers (the number of
#'   workers that future.batchtools assumes for a scheduler). Fix it to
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
iterApply <- function(x, FUN, ..., chunks = NULL, seed = TRUE) {
  FUN <- .matchFunction(FUN, "FUN")
  job <- .chunkJob(x, FUN, list(...), chunks, seed)
  .applyChunks(job, .chunkStrategy(job))
}

# What every strategy needs to know of a call: x, FUN, how x is cut, the
# chunks' seeds, the slots a result may give back as x's, and the
# environment the futures are created from. FUN's globals are found by the
# strategies that send them.
.chunkJob <- function(x, FUN, dots, chunks, seed) {
  counts <- if (.isObjectList(x)) .elementCounts(x)
  n <- if (is.null(counts)) .nIter(x)
       else .commonCount(counts, "the elements of 'x'",
                         "every element holds either one iteration or as many as the others")
  groups <- .chunkIterations(n, if (is.null(chunks)) .defaultChunks() else chunks)
  list(x = x, FUN = FUN, counts = counts, n = n, groups = groups, dots = dots,
       plain = if (length(groups) > 1L) .plainNames(seq_len(n)),
       seeds = .chunkSeeds(length(groups), seed), seed = seed,
       marks = .markedSlots(x, counts, length(groups)),
       envir = environment())
}

# The piece of x that FUN gets for iterations i. Where x names its
# iterations 1 to n, as it does unless told otherwise, the piece's are
# named 1 to length(i), as in a run of its own: what FUN makes with
# iterations named so (a quant array built from plain numbers, a slot
# widened by them, expandIters()) then pairs with the piece, as it pairs
# with x in a run of the whole. The binder names the bound iterations 1 to
# n again, the names of the pieces repeating. Other names are kept.
.chunkPiece <- function(x, i, counts, all, plain) {
  if (all) return(x)
  renumber <- list(from = plain, to = .plainNames(seq_along(i)))
  if (is.null(counts)) .takeIter(x, i, renumber) else .takeFrom(x, i, counts, renumber)
}

.applyChunks <- function(job, strategy) {
  on.exit(strategy$close(), add = TRUE)
  .finishChunks(.runChunks(strategy, job), job)
}
