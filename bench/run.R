# Runs the benchmark (make bench) and writes bench/RESULTS.md and
# bench/results.png; the definitions are in bench/defs.R. The protocol is
# written into RESULTS.md with the figures.
source("bench/defs.R")

if (!all(file.exists(vapply(buildNames, buildPath, ""))))
  stop("bench builds missing: run `make bench` (it installs them into .bench-builds)")

# The machine's state around the run: other load, the caches.
machineState <- function() {
  la <- tryCatch(scan("/proc/loadavg", what = "", n = 3, quiet = TRUE), error = function(e) NA)
  paste(la, collapse = " ")
}
loadBefore <- machineState()
caches <- tryCatch({
  idx <- Sys.glob("/sys/devices/system/cpu/cpu0/cache/index*")
  paste(vapply(idx, function(d) sprintf("L%s %s %s", readLines(file.path(d, "level")),
                                         readLines(file.path(d, "type")), readLines(file.path(d, "size"))), ""),
        collapse = ", ")
}, error = function(e) "unknown")

# The run's own process on the CPU the children take first, so that its
# timings are not moved between CPUs by other work.
if (!is.na(pinCpu)) system2("taskset", c("-cp", pinCpu, Sys.getpid()), stdout = FALSE)

# BENCH_RUNS full passes over every shape and task, the tools taking turns
# within each: every warm figure is the median of the passes' medians, with
# their range as its spread. BENCH_PARALLEL passes run at once, each in a
# process of its own on a CPU of its own (default 1: one after another), and
# as many fresh processes for the first calls.
runs <- as.integer(Sys.getenv("BENCH_RUNS", "3"))
side <- max(1L, as.integer(Sys.getenv("BENCH_PARALLEL", "1")))
# BENCH_BUILDS_TIMED=all|ends: every build in the techniques' tables, or
# only the previous release's and this one (a shorter run, said so below).
buildsTimed <- if (identical(Sys.getenv("BENCH_BUILDS_TIMED"), "ends")) c("previous", "all") else buildNames
passes <- sidePasses(runs, side, "bench/defs.R", "onePass")
passes <- do.call(rbind, passes)
# The sections below time each of their cases BENCH_RUNS times over, the
# tools taking turns each time: the median of those medians, as for the
# main table (their spread is not shown).
timeRuns <- function(fs, ...) {
  each <- lapply(seq_len(runs), function(k) timeTurns(fs, ...))
  lapply(seq_along(fs), function(j) {
    r <- each[[1]][[j]]
    if (inherits(r, "error")) return(r)
    r$time <- median(vapply(each, function(e) e[[j]]$time, 0))
    r
  })
}
res <- do.call(rbind, lapply(split(passes, list(passes$shape, passes$task, passes$tool), drop = TRUE),
  function(d) data.frame(shape = d$shape[1], n = d$n[1], task = d$task[1], tool = d$tool[1],
                         seconds = median(d$seconds), lo = min(d$seconds), hi = max(d$seconds),
                         agrees = all(d$agrees))))
# First calls and peaks: each tool in fresh processes (defs.R, layoutPeak()),
# BENCH_PARALLEL of them at once, each worker on a CPU of its own.
firstCalls <- function(ks) t(vapply(ks, function(k) {
  if (grepl("(engine)", res$tool[k], fixed = TRUE)) return(c(NA_real_, NA_real_))
  cat(sprintf("   first call: %s %s %s\n", res$shape[k], res$task[k], res$tool[k]))
  layoutPeak(res$shape[k], res$task[k], res$tool[k])
}, numeric(2)))
mem <- if (side == 1L) firstCalls(seq_len(nrow(res))) else {
  cpus <- sideCpus(side)
  chunks <- split(seq_len(nrow(res)), rep_len(seq_len(side), nrow(res)))
  got <- parallel::mclapply(seq_along(chunks), function(w) {
    childCpu <<- cpus[w]
    firstCalls(chunks[[w]])
  }, mc.cores = side, mc.preschedule = TRUE)
  m <- matrix(NA_real_, nrow(res), 2)
  for (w in seq_along(chunks)) m[chunks[[w]], ] <- got[[w]]
  m
}
res$peakMB <- mem[, 1]
res$cold <- mem[, 2]
ours <- res[res$tool == "tolvane", c("shape", "task", "seconds", "peakMB", "cold")]
names(ours)[3:5] <- c("ours", "oursMB", "oursCold")
res <- merge(res, ours, by = c("shape", "task"), sort = FALSE)
res$ratio <- res$seconds / res$ours
res <- res[order(match(res$shape, names(shapes)), match(res$task, names(tools)), res$tool), ]

# ---- first duplicate near the start and with none -----------------------

anyRows <- local({
  set.seed(2)
  n <- 1e6 * scale
  early <- matrix(sample.int(1e9L, 4 * n, TRUE), ncol = 4)
  early[10, ] <- early[3, ]
  none <- matrix(seq_len(4 * n), ncol = 4)
  none[1] <- none[1]     # a plain, not compact, vector
  do.call(rbind, lapply(c("early", "none"), function(k) {
    x <- if (k == "early") early else none
    t <- timeRuns(list(tools$any$tolvane, tools$any$previous,
                        function(x, m) base::anyDuplicated.matrix(x, MARGIN = m), tools$any$data.table), x, 1L)
    data.frame(case = k, tolvane = t[[1]]$time, previous = t[[2]]$time, base = t[[3]]$time,
               data.table = t[[4]]$time, answer = anyDuplicated(x))
  }))
})

# ---- scaling: time per row at 1e5, 1e6, 1e7 ------------------------------

scaling <- do.call(rbind, lapply(c(1e5, 1e6, 1e7) * scale, function(n) {
  set.seed(3)
  ids <- matrix(sample.int(1e4L, 2 * n, TRUE), ncol = 2)
  rnd <- matrix(sample.int(1e9L, 2 * n, TRUE), ncol = 2)
  t <- timeRuns(list(function() duplicated(ids), function() duplicated(rnd)))
  data.frame(n = n, ids_ns_per_row = t[[1]]$time / n * 1e9,
             random_ns_per_row = t[[2]]$time / n * 1e9)
}))

# ---- each build in a fresh process: the cold first call, small calls after
# ---- it, and the memory it leaves behind ----------------------------------

# The bucket array that a table of `distinct` entries grows to: libstdc++'s
# own growth, read from a one-line program.
bucketBytes <- function(distinct) {
  src <- tempfile(fileext = ".cpp"); bin <- tempfile()
  writeLines(c("#include <unordered_set>", "#include <cstdio>", "#include <cstdlib>",
               "int main(int, char** a) { std::unordered_set<long> s; long n = std::atol(a[1]);",
               "  for (long i = 0; i < n; ++i) s.insert(i);",
               "  std::printf(\"%zu\\n\", s.bucket_count() * sizeof(void*)); }"), src)
  cxx <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CXX"), stdout = TRUE)
  system(paste(cxx, "-O1 -o", bin, src))
  as.numeric(system2(bin, format(distinct, scientific = FALSE), stdout = TRUE)) / 2^20
}

bigRows <- 1e7 * scale
perBuild <- do.call(rbind, lapply(buildsTimed, function(b) {
  v <- childNumbers(sprintf('
    syms <- e$build("%s")
    s <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L, 5L, 6L, 5L, 7L, 8L, 7L, 9L, 1L, 9L, 2L, 3L, 2L, 4L, 5L), ncol = 2)
    one <- function() for (i in 1:10000) .Call(syms$dup, s, 1L, FALSE)
    one(); fresh <- system.time(one())[["elapsed"]]
    set.seed(1); big <- matrix(sample.int(1e9L, 2 * %s, TRUE), ncol = 2)
    distinct <- uniqueN(as.data.table(big))
    invisible(gc()); held0 <- held(); before <- resetPeak()
    cold <- system.time(.Call(syms$dup, big, 1L, FALSE))[["elapsed"]]
    peak <- rss("^VmHWM") - before
    invisible(gc()); kept <- held() - held0
    after <- system.time(one())[["elapsed"]]
    cat("BUILD", cold, fresh / 1e4 * 1e6, after / 1e4 * 1e6, kept, peak, distinct, "\\n")',
    b, format(bigRows, scientific = FALSE)), "BUILD")
  if (length(v) != 6L) v <- rep(NA_real_, 6L)
  data.frame(build = b, cold = v[1], fresh_us = v[2], after_us = v[3], keptMB = v[4],
             peakMB = v[5], distinct = v[6])
}))
bucketMB <- bucketBytes(perBuild$distinct[perBuild$build == "all"])

# ---- the techniques, warm, side by side ------------------------------------

techShapes <- list(c("int_1e6x5", "dup"), c("dbl_1e6x5_halfrep", "dup"), c("dbl_1e6x2_pool", "dup"),
                   c("int_1e5x50", "dup"),
                   c("chr_2e5x4", "dup"), c("raw_1e6x4", "dup"), c("lgl_1e6x8", "dup"),
                   c("int_1e7x2_random", "dup"), c("int_1e6x5", "grp"), c("chr_2e5x4", "any"))
# The engines' routines alone; anyDuplicated() through the methods, since
# when its strings are checked is decided there.
tech <- do.call(rbind, lapply(techShapes, function(st) {
  x <- makeShape(st[1]); m <- shapes[[st[1]]]$margin
  fs <- if (st[2] == "any") {
    lapply(buildsTimed, function(b) { f <- methodsOf(b)$any; function() f(x, MARGIN = m) })
  } else {
    x <- prep(x)
    lapply(buildsTimed, function(b) { sym <- build(b)[[st[2]]]; function() .Call(sym, x, m, FALSE) })
  }
  t <- timeRuns(fs)
  data.frame(case = paste(st[1], st[2]), t(setNames(vapply(t, `[[`, 0, "time"), buildsTimed)),
             check.names = FALSE)
}))

# ---- a 3-d array against base R --------------------------------------------

arrays <- local({
  set.seed(4)
  n <- 2e5 * scale
  a <- array(sample.int(6L, n * 3 * 4, TRUE), c(n, 3, 4))
  a[sample.int(n, n / 4), , ] <- a[sample.int(n, n / 4), , ]
  do.call(rbind, lapply(list(1, 3, c(1, 3)), function(M) {
    t <- timeRuns(list(function() duplicated(a, MARGIN = M),
                        function() base::duplicated.array(a, MARGIN = M)))
    data.frame(MARGIN = deparse(M), units = prod(dim(a)[M]), tolvane = t[[1]]$time,
               base = t[[2]]$time, agrees = identical(t[[1]]$result, t[[2]]$result))
  }))
})

# ---- rows of one matrix in another ------------------------------------------

matches <- do.call(rbind, lapply(c("integer", "double"), function(type) {
  d <- makeMatch(type)
  t <- timeRuns(matchTools, d$x, d$table)
  do.call(rbind, lapply(seq_along(matchTools), function(k) {
    v <- childNumbers(sprintf('
      d <- e$makeMatch("%s"); f <- e$matchTools[[%d]]
      invisible(gc()); before <- resetPeak()
      r <- f(d$x, d$table)
      cat("PEAK", rss("^VmHWM") - before, "\\n")', type, k), "PEAK")
    data.frame(type = type, tool = names(matchTools)[k], seconds = t[[k]]$time, peakMB = v[1],
               agrees = identical(t[[k]]$result, t[[1]]$result))
  }))
}))

sets <- do.call(rbind, lapply(names(setTools), function(op) {
  d <- makeMatch("integer")
  t <- timeRuns(setTools[[op]], d$x, d$table)
  do.call(rbind, lapply(seq_along(t), function(k) {
    r <- t[[k]]
    if (inherits(r, "error"))
      return(data.frame(op = op, tool = names(setTools[[op]])[k], seconds = NA, rows = NA))
    data.frame(op = op, tool = names(setTools[[op]])[k], seconds = r$time, rows = NROW(r$result))
  }))
}))

# ---- report ---------------------------------------------------------------

fmt <- function(v, d = 3) formatC(v, format = "f", digits = d)
# Seconds: four decimals, and three significant digits below a millisecond,
# so that calls of a few microseconds do not read 0.0000.
secs <- function(v) {
  out <- formatC(v, format = "f", digits = 4)
  small <- !is.na(v) & v > 0 & v < 0.001
  out[small] <- formatC(v[small], format = "fg", digits = 3, flag = "#")
  out
}
pick <- function(shape, task, tool) res$seconds[res$shape == shape & res$task == task & res$tool == tool]
pickMB <- function(shape, task, tool) res$peakMB[res$shape == shape & res$task == task & res$tool == tool]
loadAfter <- machineState()
peersOf <- setdiff(unique(res$tool), c("tolvane", "previous"))
md <- c(
  "# Benchmark results", "",
  sprintf("Run on %s, %d cores (%s), R %s; data.table %s (1 thread), vctrs %s, collapse %s.%s",
          format(Sys.Date()), parallel::detectCores(),
          sub("model name\\s*:\\s*", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
          getRversion(), packageVersion("data.table"), packageVersion("vctrs"),
          packageVersion("collapse"), if (quick) " **Quick run (sizes / 10).**" else ""),
  sprintf("Caches of CPU 0: %s. Load average (1, 5, 15 min) before the run: %s; after it: %s.",
          caches, loadBefore, loadAfter),
  "", "## Protocol", "",
  sprintf(paste("- Warm time: %d full passes over every shape and task; within a pass the tools take",
                "turns in one process, each tool's figure the median of its runs (the first not counted,",
                "R's young garbage collected between runs outside every tool's time). The figure below",
                "is the median of the passes' figures, and the spread their range."), runs),
  sprintf(paste("- The sections after the main table: each case timed %d times over, the tools",
                "taking turns each time; the median of those medians."), runs),
  "- First call: the first call of a fresh process that has only loaded the packages and built",
  "  the input; the median of five processes (each in an address layout of its own) for every",
  "  tool on duplicated() and group ids, of one process for peers on the other tasks. Timed by",
  "  system.time(), to the millisecond: 0.0000 is a first call under 1 ms.",
  "- Peak MB: peak extra memory of that call (VmHWM after it minus VmRSS at the reset of the",
  "  peak; MALLOC_MMAP_THRESHOLD_=65536, R's JIT off, one CPU), the mean over the processes.",
  "- Peers are timed with their conversion of the matrix to a data frame inside the timing (the",
  "  view of a user holding a matrix), and, marked (engine), with it outside.",
  "- ratio: tool time / tolvane time (above 1: tolvane is faster). `previous`: the previous",
  "  release's engines (this version built with every technique opted out), called through the",
  "  package's own R functions, so that only the engines differ.",
  "- The README quotes these medians, never a chosen run.",
  "- The grid of shapes against the peers and the container's floor is in [GRID.md](GRID.md)",
  "  (make grid), where a call's time goes in [PROFILE.md](PROFILE.md), and the engines against",
  "  earlier revisions of their own in [AGAINST.md](AGAINST.md) (make against).",
  if (!identical(buildsTimed, buildNames))
    "- This run timed only the previous release's build and this one in the techniques' tables.",
  if (!"base" %in% res$tool) "- This run left base R out of the main table (BENCH_NO_BASE).",
  if (nzchar(Sys.getenv("BENCH_NOTE"))) paste("- Other work during the run:", Sys.getenv("BENCH_NOTE")),
  if (side > 1L) sprintf(paste("- The passes ran %d at a time (BENCH_PARALLEL), each in a process of its own",
                               "on a CPU of its own, and the first-call processes %d at a time likewise."),
                         side, side), "",
  "| shape | units | task | tool | seconds | spread | ratio | first call s | peak MB | agrees |",
  "|---|---:|---|---|---:|---|---:|---:|---:|---|")
md <- c(md, sprintf("| %s | %s | %s | %s | %s | %s-%s | %s | %s | %s | %s |", res$shape,
                    format(res$n, big.mark = ","), res$task, res$tool, secs(res$seconds),
                    secs(res$lo), secs(res$hi), fmt(res$ratio, 2), secs(res$cold),
                    fmt(res$peakMB, 1), res$agrees))
# Every shape's ratios to each peer, side by side.
keys <- unique(res[, c("shape", "task")])
ratioOf <- function(shape, task, tool) {
  r <- res$ratio[res$shape == shape & res$task == task & res$tool == tool]
  if (length(r)) fmt(r, 2) else ""
}
md <- c(md, "", "### Ratios to each peer (peer time / ours; first calls in brackets)", "",
        paste0("| shape | task | ", paste(peersOf, collapse = " | "), " |"),
        paste0("|---|---|", paste(rep("---:", length(peersOf)), collapse = "|"), "|"),
        vapply(seq_len(nrow(keys)), function(k) {
          cells <- vapply(peersOf, function(p) {
            w <- ratioOf(keys$shape[k], keys$task[k], p)
            c1 <- res$cold[res$shape == keys$shape[k] & res$task == keys$task[k] & res$tool == p]
            c0 <- res$oursCold[res$shape == keys$shape[k] & res$task == keys$task[k] & res$tool == p]
            if (nzchar(w) && length(c1) && !is.na(c1)) sprintf("%s (%s)", w, fmt(c1 / c0, 2)) else w
          }, "")
          sprintf("| %s | %s | %s |", keys$shape[k], keys$task[k], paste(cells, collapse = " | "))
        }, ""))

md <- c(md, "", "## The techniques", "",
  "Warm medians in seconds, the builds taking turns in one process. `previous`: the previous",
  "release, built from git (scripts/bench-builds.sh); `alone-X`: only X on; `minus-X`: all on but",
  "X; `all`: the package as installed.", "",
  paste0("| case | ", paste(buildsTimed, collapse = " | "), " |"),
  paste0("|---|", paste(rep("---:", length(buildsTimed)), collapse = "|"), "|"),
  sprintf("| %s | %s |", tech$case,
          apply(tech[, buildsTimed, drop = FALSE], 1, function(v) paste(secs(v), collapse = " | "))))
pb <- perBuild[match(buildsTimed, perBuild$build), ]
md <- c(md, "", sprintf(paste("Each build in a fresh process, on %s rows of 2 random integers (%s distinct):",
                              "the cold first call, 10,000 calls on a 10 x 2 matrix before and after it,",
                              "and the memory left behind after it that the kernel cannot take back (Rss minus",
                              "LazyFree in /proc/self/smaps_rollup, after gc(), minus the same before the call).",
                              "The bucket array of %s entries takes %s MB."),
                        format(bigRows, big.mark = ","), format(pb$distinct[1], big.mark = ","),
                        format(pb$distinct[1], big.mark = ","), fmt(bucketMB, 1)), "",
  "| build | cold s | 10x2 fresh, us | 10x2 after, us | kept MB | peak MB |",
  "|---|---:|---:|---:|---:|---:|",
  sprintf("| %s | %s | %s | %s | %s | %s |", pb$build, fmt(pb$cold), fmt(pb$fresh_us, 2),
          fmt(pb$after_us, 2), fmt(pb$keptMB, 1), fmt(pb$peakMB, 1)))

md <- c(md, "", "## anyDuplicated: repeat near the start, and none", "",
        "| case | tolvane s | previous s | base s | data.table s | answer |", "|---|---:|---:|---:|---:|---:|",
        sprintf("| %s | %s | %s | %s | %s | %d |", anyRows$case, fmt(anyRows$tolvane, 5),
                fmt(anyRows$previous, 5), fmt(anyRows$base, 4), fmt(anyRows$data.table, 4), anyRows$answer))
md <- c(md, "", "## Scaling: duplicated() time per row, two integer columns", "",
        "| rows | ids up to 1e4, ns/row | random values, ns/row |", "|---:|---:|---:|",
        sprintf("| %s | %s | %s |", format(scaling$n, big.mark = ",", scientific = FALSE),
                fmt(scaling$ids_ns_per_row, 1), fmt(scaling$random_ns_per_row, 1)))
md <- c(md, "", sprintf("## A 3-d array: %s x 3 x 4 integers, duplicated() against base R", format(2e5 * scale, big.mark = ",")), "",
        "| MARGIN | units | tolvane s | base s | ratio | identical |", "|---|---:|---:|---:|---:|---|",
        sprintf("| %s | %s | %s | %s | %s | %s |", arrays$MARGIN, format(arrays$units, big.mark = ","),
                fmt(arrays$tolvane, 4), fmt(arrays$base, 4), fmt(arrays$base / arrays$tolvane, 1),
                arrays$agrees))
md <- c(md, "", sprintf(paste("## matchRows(): %s x 3 rows looked up in a %s x 3 table",
                              "(half of them present)"), format(1e6 * scale, big.mark = ","),
                        format(1e5 * scale, big.mark = ",")), "",
        paste("vctrs: `vec_match()` on data frames of the two; paste: `match()` of the rows pasted",
              "into strings (which compares doubles by their printed form)."), "",
        "| type | tool | seconds | ratio | peak MB | agrees with matchRows |", "|---|---|---:|---:|---:|---|",
        sprintf("| %s | %s | %s | %s | %s | %s |", matches$type, matches$tool, secs(matches$seconds),
                fmt(matches$seconds / ave(matches$seconds, matches$type, FUN = function(v) v[1]), 2),
                fmt(matches$peakMB, 1), matches$agrees))
md <- c(md, "", "## Set operations on the same integer rows (x against the table)", "",
        "data.table: `fintersect()`, `fsetdiff()`, `funion()`; vctrs: `vec_set_*()` on data frames.", "",
        "| operation | tool | seconds | rows |", "|---|---|---:|---:|",
        sprintf("| %s | %s | %s | %s |", sets$op, sets$tool, secs(sets$seconds), sets$rows))

# The project's own guards, each with its reason.
check <- function(ok) if (isTRUE(ok)) "held" else "**broken**"
prevRatio <- merge(res[res$tool == "tolvane", c("shape", "task", "seconds", "peakMB")],
                   res[res$tool == "previous", c("shape", "task", "seconds", "peakMB")],
                   by = c("shape", "task"), suffixes = c("", ".previous"))
prevRatio$ratio <- prevRatio$seconds / prevRatio$seconds.previous
slow <- prevRatio[prevRatio$ratio > 1, ]
heavier <- prevRatio[prevRatio$peakMB > prevRatio$peakMB.previous, ]
excessKB <- max(0, (prevRatio$peakMB - prevRatio$peakMB.previous) * 1024)
allb <- pb[pb$build == "all", ]
guards <- list(
  c("no shape or task slower than the previous release (a technique must not cost on any shape)",
    sprintf("%d of %d pairs; largest ratio %s (%s %s)", sum(prevRatio$ratio <= 1), nrow(prevRatio),
            fmt(max(prevRatio$ratio), 2), prevRatio$shape[which.max(prevRatio$ratio)],
            prevRatio$task[which.max(prevRatio$ratio)]),
    check(nrow(slow) == 0)),
  c("a 10 x 2 call after a 1e7 x 2 call within 2 x its cost on a fresh load (the kept bucket array must not tax small calls)",
    sprintf("%s us against %s us", fmt(allb$after_us, 2), fmt(allb$fresh_us, 2)),
    check(allb$after_us <= 2 * allb$fresh_us)),
  c("after a 1e7-row call the process keeps no more than the bucket array plus 50 MB that the kernel cannot take back (nodes are given back, kept chunks lazily)",
    sprintf("kept %s MB; bucket array %s MB", fmt(allb$keptMB, 1), fmt(bucketMB, 1)),
    check(allb$keptMB <= bucketMB + 50)),
  c("peak memory of a call no higher than the previous release's (the techniques must not buy time with memory)",
    paste0(sprintf("%d of %d pairs lower or equal", sum(prevRatio$peakMB <= prevRatio$peakMB.previous),
                   nrow(prevRatio)),
           if (nrow(heavier)) sprintf("; the others higher by at most %.0f KB", excessKB)),
    check(nrow(heavier) == 0)))
md <- c(md, "", "## Guards", "", "| guard | measured | |", "|---|---|---|",
        vapply(guards, function(t) sprintf("| %s | %s | %s |", t[1], t[2], t[3]), ""))
if (nrow(slow))
  md <- c(md, "", "Shapes slower than the previous release:", "",
          sprintf("- %s %s: %s x (%s s against %s s)", slow$shape, slow$task, fmt(slow$ratio, 2),
                  secs(slow$seconds), secs(slow$seconds.previous)))
if (nrow(heavier))
  md <- c(md, "", "Shapes with a higher peak than previous's:", "",
          sprintf("- %s %s: %s MB against %s MB", heavier$shape, heavier$task, fmt(heavier$peakMB, 3),
                  fmt(heavier$peakMB.previous, 3)))
big <- res[res$tool == "base" & res$n >= 1e5 * scale, ]
if (nrow(big)) md <- c(md, "", "Against base R and the peers:", "",
  sprintf("- At least 20x faster than base R on shapes with >= 1e5 rows: %d of %d shape/task pairs (smallest ratio %s, %s %s).",
          sum(big$ratio >= 20), nrow(big), fmt(min(big$ratio), 1),
          big$shape[which.min(big$ratio)], big$task[which.min(big$ratio)]),
  sprintf("- Peak extra memory below base R's: %d of %d shape/task pairs.",
          sum(big$oursMB < big$peakMB, na.rm = TRUE), nrow(big)))
md <- c(md, "", sprintf("- Pairs of small ids against pairs of random values, per row: %sx.",
                        fmt(max(scaling$ids_ns_per_row / scaling$random_ns_per_row), 2)))
faster <- res[!res$tool %in% c("tolvane", "previous") & res$ratio < 1, ]
md <- c(md, if (nrow(faster)) c("", "Where a peer is faster:", "",
  sprintf("- %s %s: %s takes %s of our time (%ss against %ss).", faster$shape, faster$task,
          faster$tool, fmt(faster$ratio, 2), secs(faster$seconds), secs(faster$ours)))
  else c("", "No peer is faster than tolvane on any shape and task."))
writeLines(md, file.path(outDir, "RESULTS.md"))

plotResults(res, file.path(outDir, "results.png"))
cat("wrote", file.path(outDir, "RESULTS.md"), "and", file.path(outDir, "results.png"), "\n")
