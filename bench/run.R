# Benchmarks: tolvane against base R's matrix methods and against the peers
# (data.table, vctrs, collapse), on the same matrices, in one run. Writes
# bench/RESULTS.md and bench/results.png. Run with `make bench`.
#
# Time: the median of a few runs of each tool in this process. Memory: the
# peak extra memory of one call, each tool in a fresh R process (VmHWM after
# the call minus VmRSS before it, with the peak reset just before the call).

suppressPackageStartupMessages({
  library(tolvane)
  library(bench)
  library(data.table)
  library(vctrs)
  library(collapse)
})
setDTthreads(1L)
set_collapse <- get0("set_collapse", asNamespace("collapse"))
if (!is.null(set_collapse)) set_collapse(nthreads = 1L)

args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args || nzchar(Sys.getenv("BENCH_QUICK"))   # sizes / 10, for trying it
outDir <- "bench"
scale <- if (quick) 0.1 else 1

# ---- shapes -------------------------------------------------------------

# Each shape makes its matrix from a seed, so that the memory children can
# build exactly the same one.
shapes <- list(
  int_1e6x5 = list(margin = 1L, make = quote(
    matrix(sample.int(50L, 5 * n, TRUE), ncol = 5)), n = 1e6),
  dbl_1e6x5_halfrep = list(margin = 1L, make = quote({
    h <- matrix(rnorm(5 * n / 2), ncol = 5)
    h[c(seq_len(n / 2), sample.int(n / 2)), ]
  }), n = 1e6),
  int_1e5x50 = list(margin = 1L, make = quote(
    matrix(sample.int(3L, 50 * n, TRUE), ncol = 50)), n = 1e5),
  chr_2e5x4 = list(margin = 1L, make = quote(
    matrix(sample(c(state.name, NA), 4 * n, TRUE), ncol = 4)), n = 2e5),
  int_1e7x2_ids = list(margin = 1L, make = quote(
    matrix(sample.int(1e4L, 2 * n, TRUE), ncol = 2)), n = 1e7),
  int_1e7x2_random = list(margin = 1L, make = quote(
    matrix(sample.int(1e9L, 2 * n, TRUE), ncol = 2)), n = 1e7),
  int_1e6x2_fewgroups = list(margin = 1L, make = quote(
    matrix(sample.int(4L, 2 * n, TRUE), ncol = 2)), n = 1e6),
  lgl_1e6x8 = list(margin = 1L, make = quote(
    matrix(sample(c(TRUE, FALSE, NA), 8 * n, TRUE), ncol = 8)), n = 1e6),
  raw_1e6x4 = list(margin = 1L, make = quote(
    matrix(as.raw(sample.int(16L, 4 * n, TRUE) - 1L), ncol = 4)), n = 1e6),
  cplx_1e6x3 = list(margin = 1L, make = quote(
    matrix(complex(real = sample.int(20L, 3 * n, TRUE), imaginary = sample.int(20L, 3 * n, TRUE)),
           ncol = 3)), n = 1e6),
  wide_5x1e6_cols = list(margin = 2L, make = quote(
    matrix(sample.int(30L, 5 * n, TRUE), nrow = 5)), n = 1e6)
)
for (s in names(shapes)) shapes[[s]]$n <- shapes[[s]]$n * scale
# data.table, vctrs and collapse cannot work on raw or complex columns in
# every version; those shapes run for the tools that take them.

makeShape <- function(name) {
  set.seed(1)
  n <- shapes[[name]]$n
  eval(shapes[[name]]$make)
}

# ---- tools --------------------------------------------------------------

# Each tool answers one question on matrix x with margin m. Peers work on a
# data frame of the units, so a wide matrix is transposed for them (that is
# their route) and the conversion is part of their time.
unitsDF <- function(x, m) { if (m == 2L) x <- t(x); as.data.frame(x) }
unitsDT <- function(x, m) { if (m == 2L) x <- t(x); as.data.table(x) }
unitsQDF <- function(x, m) { if (m == 2L) x <- t(x); qDF(x) }

tools <- list(
  # flags of repeated rows
  dup = list(
    tolvane = function(x, m) duplicated(x, MARGIN = m),
    base = function(x, m) base::duplicated.matrix(x, MARGIN = m),
    data.table = function(x, m) duplicated(unitsDT(x, m)),
    vctrs = function(x, m) { id <- vec_duplicate_id(unitsDF(x, m)); id != seq_along(id) }
  ),
  # position of the first repeat
  any = list(
    tolvane = function(x, m) anyDuplicated(x, MARGIN = m),
    base = function(x, m) base::anyDuplicated.matrix(x, MARGIN = m),
    data.table = function(x, m) anyDuplicated(unitsDT(x, m)),
    vctrs = function(x, m) { d <- vec_duplicate_id(unitsDF(x, m)); w <- which(d != seq_along(d)); if (length(w)) w[1] else 0L }
  ),
  # the distinct rows
  unique = list(
    tolvane = function(x, m) unique(x, MARGIN = m),
    base = function(x, m) base::unique.matrix(x, MARGIN = m),
    data.table = function(x, m) unique(unitsDT(x, m)),
    vctrs = function(x, m) vec_unique(unitsDF(x, m))
  ),
  # group ids in order of first appearance
  grp = list(
    tolvane = function(x, m) grpDuplicated(x, MARGIN = m),
    vctrs = function(x, m) vec_group_id(unitsDF(x, m)),
    collapse = function(x, m) collapse::group(unitsQDF(x, m))
  )
)

# A comparable quantity for every tool's answer.
comparable <- function(task, r, m) switch(task,
  dup = as.vector(r),
  any = as.integer(r),
  unique = if (is.matrix(r)) (if (m == 2L) ncol(r) else nrow(r)) else nrow(r),
  grp = as.vector(unclass(r)) + 0L
)

# ---- timing -------------------------------------------------------------

# The median of warm runs: the first run is not counted, since our engines
# keep the bucket array that the first call grows (the cold first call in a
# fresh process is reported next to the peak memory).
timeOne <- function(f, x, m) {
  first <- system.time(r <- f(x, m))[["elapsed"]]
  reps <- if (first > 5) 1L else if (first > 1) 3L else 5L
  b <- bench::mark(f(x, m), iterations = reps, check = FALSE, memory = FALSE,
                   filter_gc = FALSE)
  list(time = as.numeric(b$median), result = r)
}

peakScript <- function(shape, task, tool) sprintf('
  suppressPackageStartupMessages({library(tolvane); library(data.table); library(vctrs); library(collapse)})
  setDTthreads(1L)
  source("bench/run.R", local = (e <- new.env()))
  x <- e$makeShape("%s"); m <- e$shapes[["%s"]]$margin
  f <- e$tools[["%s"]][["%s"]]
  invisible(gc()); invisible(gc())
  rss <- function(key) as.numeric(sub("[^0-9]*([0-9]+).*", "\\\\1",
    grep(key, readLines("/proc/self/status"), value = TRUE)))
  before <- rss("^VmRSS")
  writeLines("5", "/proc/self/clear_refs")
  t <- system.time(r <- f(x, m))[["elapsed"]]
  cat("PEAK", (rss("^VmHWM") - before) / 1024, t, "\\n")', shape, shape, task, tool)

peakMB <- function(shape, task, tool, tries = 2L) {
  f <- tempfile(fileext = ".R")
  writeLines(peakScript(shape, task, tool), f)
  on.exit(unlink(f))
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", f),
                                  stdout = TRUE, stderr = FALSE,
                                  env = c("MALLOC_MMAP_THRESHOLD_=65536", "BENCH_CHILD=1", if (quick) "BENCH_QUICK=1",
                                          paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))))
  line <- grep("^PEAK", out, value = TRUE)
  v <- if (length(line)) as.numeric(strsplit(sub("PEAK ", "", line[1]), " ")[[1]]) else numeric()
  if (length(v) == 2L) v else if (tries > 1L) peakMB(shape, task, tool, tries - 1L) else c(NA, NA)
}

if (nzchar(Sys.getenv("BENCH_CHILD"))) {
  # Sourced by a memory child: only the definitions above are wanted.
} else {

rows <- list()
for (shape in names(shapes)) {
  x <- makeShape(shape)
  m <- shapes[[shape]]$margin
  cat(sprintf("== %s (%s, %d x %d, MARGIN %d)\n", shape, typeof(x), nrow(x), ncol(x), m))
  for (task in names(tools)) {
    ref <- NULL
    for (tool in names(tools[[task]])) {
      r <- tryCatch(timeOne(tools[[task]][[tool]], x, m), error = function(e) e)
      if (inherits(r, "error")) {
        cat(sprintf("   %-7s %-10s not run: %s\n", task, tool, conditionMessage(r)))
        next
      }
      q <- comparable(task, r$result, m)
      agree <- if (is.null(ref)) { ref <- q; TRUE } else identical(q, ref)
      mem <- peakMB(shape, task, tool)
      cat(sprintf("   %-7s %-10s %9.4f s (cold %8.4f s)  peak %8.1f MB  %s\n", task, tool,
                  r$time, mem[2], mem[1], if (agree) "" else "DISAGREES"))
      rows[[length(rows) + 1L]] <- data.frame(shape = shape, n = if (m == 1L) nrow(x) else ncol(x),
                                             task = task, tool = tool, seconds = r$time,
                                             cold = mem[2], peakMB = mem[1], agrees = agree)
    }
  }
  rm(x); invisible(gc())
}
res <- do.call(rbind, rows)
ours <- res[res$tool == "tolvane", c("shape", "task", "seconds", "peakMB")]
names(ours)[3:4] <- c("ours", "oursMB")
res <- merge(res, ours, by = c("shape", "task"), sort = FALSE)
res$ratio <- res$seconds / res$ours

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
    data.frame(case = k, tolvane = timeOne(tools$any$tolvane, x, 1L)$time,
               base = timeOne(tools$any$base, x, 1L)$time,
               data.table = timeOne(tools$any$data.table, x, 1L)$time,
               answer = anyDuplicated(x))
  }))
})

# ---- scaling: time per row at 1e5, 1e6, 1e7 ------------------------------

scaling <- do.call(rbind, lapply(c(1e5, 1e6, 1e7) * scale, function(n) {
  set.seed(3)
  ids <- matrix(sample.int(1e4L, 2 * n, TRUE), ncol = 2)
  rnd <- matrix(sample.int(1e9L, 2 * n, TRUE), ncol = 2)
  data.frame(n = n,
             ids_ns_per_row = timeOne(tools$dup$tolvane, ids, 1L)$time / n * 1e9,
             random_ns_per_row = timeOne(tools$dup$tolvane, rnd, 1L)$time / n * 1e9)
}))

# ---- small calls: fresh load, and after one 1e7-row call ------------------

smallScript <- '
  library(tolvane)
  s <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L, 5L, 6L, 5L, 7L, 8L, 7L, 9L, 1L, 9L, 2L, 3L, 2L, 4L, 5L), ncol = 2)
  one <- function() for (i in 1:10000) .Call("dupVorn", s, 1L, FALSE, PACKAGE = "tolvane")
  fresh <- system.time(one())[["elapsed"]]
  big <- matrix(sample.int(1e9L, 2e7 * %s, TRUE), ncol = 2)
  invisible(.Call("dupVorn", big, 1L, FALSE, PACKAGE = "tolvane"))
  after <- system.time(one())[["elapsed"]]
  cat("SMALL", fresh, after, "\\n")'
small <- local({
  f <- tempfile(fileext = ".R")
  writeLines(sprintf(smallScript, scale), f)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", f), stdout = TRUE,
                 env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  as.numeric(strsplit(sub("SMALL ", "", grep("^SMALL", out, value = TRUE)), " ")[[1]])
})

# ---- report ---------------------------------------------------------------

fmt <- function(v, d = 3) formatC(v, format = "f", digits = d)
md <- c(
  "# Benchmark results", "",
  sprintf("Run on %s, %d cores (%s), R %s; data.table %s (1 thread), vctrs %s, collapse %s.%s",
          format(Sys.Date()), parallel::detectCores(),
          sub("model name\\s*:\\s*", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
          getRversion(), packageVersion("data.table"), packageVersion("vctrs"),
          packageVersion("collapse"), if (quick) " **Quick run (sizes / 10).**" else ""),
  "", "seconds: median of warm runs in one process (a first run is not counted). cold: one call in a",
  "fresh process, where our table starts empty and grows. peak MB: peak extra memory of that call",
  "(VmHWM after minus VmRSS before). Ratio: tool time / tolvane time (above 1: tolvane is faster).",
  "`agrees`: the answers match on a comparable quantity (flags, first position, number of",
  "unique rows, group ids).", "",
  "| shape | units | task | tool | seconds | ratio | cold s | peak MB | agrees |",
  "|---|---:|---|---|---:|---:|---:|---:|---|")
res <- res[order(match(res$shape, names(shapes)), match(res$task, names(tools))), ]
md <- c(md, sprintf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |", res$shape,
                    format(res$n, big.mark = ","), res$task, res$tool, fmt(res$seconds, 4),
                    fmt(res$ratio, 2), fmt(res$cold, 4), fmt(res$peakMB, 1), res$agrees))
md <- c(md, "", "## anyDuplicated: repeat near the start, and none", "",
        "| case | tolvane s | base s | data.table s | answer |", "|---|---:|---:|---:|---:|",
        sprintf("| %s | %s | %s | %s | %d |", anyRows$case, fmt(anyRows$tolvane, 5),
                fmt(anyRows$base, 4), fmt(anyRows$data.table, 4), anyRows$answer))
md <- c(md, "", "## Scaling: duplicated() time per row, two integer columns", "",
        "| rows | ids up to 1e4, ns/row | random values, ns/row |", "|---:|---:|---:|",
        sprintf("| %s | %s | %s |", format(scaling$n, big.mark = ",", scientific = FALSE),
                fmt(scaling$ids_ns_per_row, 1), fmt(scaling$random_ns_per_row, 1)))
md <- c(md, "", "## Small calls: 10,000 calls on a 10 x 2 matrix", "",
        "| state | seconds | per call, microseconds |", "|---|---:|---:|",
        sprintf("| fresh load | %s | %s |", fmt(small[1]), fmt(small[1] / 1e4 * 1e6, 1)),
        sprintf("| after one %s-row call | %s | %s |", format(1e7 * scale, big.mark = ",", scientific = FALSE),
                fmt(small[2]), fmt(small[2] / 1e4 * 1e6, 1)))

# Targets, as measured.
big <- res[res$tool == "base" & res$n >= 1e5 * scale, ]
md <- c(md, "", "## Targets", "",
  sprintf("- At least 20x faster than base R on shapes with >= 1e5 rows: %d of %d shape/task pairs (smallest ratio %s, %s %s).",
          sum(big$ratio >= 20), nrow(big), fmt(min(big$ratio), 1),
          big$shape[which.min(big$ratio)], big$task[which.min(big$ratio)]),
  sprintf("- Pairs of small ids against pairs of random values, per row: %sx (target <= 2x).",
          fmt(max(scaling$ids_ns_per_row / scaling$random_ns_per_row), 2)),
  sprintf("- Per-row time from 1e5 to 1e7 rows: max/min %sx for ids, %sx for random values (target <= 3x).",
          fmt(max(scaling$ids_ns_per_row) / min(scaling$ids_ns_per_row), 2),
          fmt(max(scaling$random_ns_per_row) / min(scaling$random_ns_per_row), 2)),
  sprintf("- Peak extra memory below base R's: %d of %d shape/task pairs.",
          sum(big$oursMB < big$peakMB, na.rm = TRUE), nrow(big)))
faster <- res[res$tool != "tolvane" & res$ratio < 1, ]
md <- c(md, if (nrow(faster)) c("", "Where a peer is faster:", "",
  sprintf("- %s %s: %s takes %s of our time (%ss against %ss).", faster$shape, faster$task,
          faster$tool, fmt(faster$ratio, 2), fmt(faster$seconds, 4), fmt(faster$ours, 4)))
  else c("", "No peer is faster than tolvane on any shape and task."))
writeLines(md, file.path(outDir, "RESULTS.md"))

# One panel per shape: median time of each tool and task, log scale.
png(file.path(outDir, "results.png"), width = 1600, height = 1200, res = 110)
op <- par(mfrow = c(3, 4), mar = c(7, 4, 3, 1))
cols <- c(tolvane = "#1b9e77", base = "#d95f02", data.table = "#7570b3", vctrs = "#e7298a",
          collapse = "#66a61e")
for (shape in names(shapes)) {
  d <- res[res$shape == shape, ]
  if (!nrow(d)) next
  labels <- paste(d$task, d$tool)
  barplot(d$seconds, names.arg = labels, las = 2, log = "y", col = cols[d$tool],
          main = shape, ylab = "seconds (log)", cex.names = 0.7)
}
plot.new()
legend("center", legend = names(cols), fill = cols, bty = "n", cex = 1.2)
par(op)
invisible(dev.off())
cat("wrote", file.path(outDir, "RESULTS.md"), "and", file.path(outDir, "results.png"), "\n")
}
