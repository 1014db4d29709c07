# Benchmarks: tolvane against base R's matrix methods, against the peers
# (data.table, vctrs, collapse) and against the previous release's engines,
# on the same matrices, in one run. Writes bench/RESULTS.md and
# bench/results.png. Run with `make bench`, which first installs the builds
# compared side by side (scripts/bench-builds.sh): "today" with every
# technique of the engines opted out (the previous release's engines), each
# technique alone, all of them but one, and all.
#
# Time: the median of a few warm runs of each tool in this process, the
# tools taking turns. Memory: the peak extra memory of one call, each tool
# in a fresh R process (VmHWM after the call minus VmRSS at the reset of the
# peak just before it); that call is also the cold first call.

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

# ---- the builds compared side by side --------------------------------------

# Each build is the package's shared library loaded a second time from its
# own library; its routines are called through their symbols, and each
# copy has its own engines.
buildsDir <- Sys.getenv("BENCH_BUILDS")
techniques <- c("arena", "hugepages", "hashing", "lookahead", "cheapempty", "prefault", "lateutf8",
                "blockcopy")
buildNames <- c("today", paste0("alone-", techniques), paste0("minus-", techniques), "all")
buildPath <- function(name)
  file.path(buildsDir, name, "tolvane", "libs", paste0("tolvane", .Platform$dynlib.ext))
loaded <- new.env()
build <- function(name) {
  if (is.null(loaded[[name]])) {
    d <- dyn.load(buildPath(name))
    loaded[[name]] <- lapply(c(dup = "dupVorn", any = "anyDupVorn", grp = "grpDupVorn",
                               utf8 = "utf8Needed"),
                             getNativeSymbolInfo, PACKAGE = d)
  }
  loaded[[name]]
}
prep <- function(x) if (is.character(x)) enc2utf8(x) else x

# The package's own R functions with their .Call routines taken from build
# `name`, reached as the package's are: a build compared with the package then pays the same dispatch,
# argument checks and result shaping, and only the engines differ (and,
# through utf8Needed, whether strings go through enc2utf8() before the
# scan, as they all did in the previous release). keptUnits, which turns
# unique()'s flags into positions outside any engine, stays the package's.
# The generics find the build's methods first because they are called from
# functions whose environment holds them.
methodsOf <- function(name) {
  ns <- asNamespace("tolvane")
  env <- new.env(parent = ns)
  sym <- build(name)
  assign("dupVorn", sym$dup, envir = env)
  assign("anyDupVorn", sym$any, envir = env)
  assign("grpDupVorn", sym$grp, envir = env)
  assign("utf8Needed", sym$utf8, envir = env)
  for (f in c("duplicated", "anyDuplicated", "unique", "dupArray", "anyDupArray", "uniqueArray",
              "keepUnits", "grpDuplicated.matrix", "prepare", "anyDupUnits")) {
    g <- ns[[f]]
    environment(g) <- env
    assign(f, g, envir = env)
  }
  calls <- list(dup = function(x, ...) duplicated(x, ...),
                any = function(x, ...) anyDuplicated(x, ...),
                unique = function(x, ...) unique(x, ...),
                grp = function(x, ...) grpDuplicated(x, ...))
  lapply(calls, function(f) { environment(f) <- env; f })
}
viaToday <- local({ m <- NULL; function() { if (is.null(m)) m <<- methodsOf("today"); m } })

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
    today = function(x, m) viaToday()$dup(x, MARGIN = m),
    base = function(x, m) base::duplicated.matrix(x, MARGIN = m),
    data.table = function(x, m) duplicated(unitsDT(x, m)),
    vctrs = function(x, m) { id <- vec_duplicate_id(unitsDF(x, m)); id != seq_along(id) }
  ),
  # position of the first repeat
  any = list(
    tolvane = function(x, m) anyDuplicated(x, MARGIN = m),
    today = function(x, m) viaToday()$any(x, MARGIN = m),
    base = function(x, m) base::anyDuplicated.matrix(x, MARGIN = m),
    data.table = function(x, m) anyDuplicated(unitsDT(x, m)),
    vctrs = function(x, m) { d <- vec_duplicate_id(unitsDF(x, m)); w <- which(d != seq_along(d)); if (length(w)) w[1] else 0L }
  ),
  # the distinct rows
  unique = list(
    tolvane = function(x, m) unique(x, MARGIN = m),
    today = function(x, m) viaToday()$unique(x, MARGIN = m),
    base = function(x, m) base::unique.matrix(x, MARGIN = m),
    data.table = function(x, m) unique(unitsDT(x, m)),
    vctrs = function(x, m) vec_unique(unitsDF(x, m))
  ),
  # group ids in order of first appearance
  grp = list(
    tolvane = function(x, m) grpDuplicated(x, MARGIN = m),
    today = function(x, m) viaToday()$grp(x, MARGIN = m),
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

# A tool that frees many small blocks (a table's nodes, one malloc each)
# leaves them on malloc's fast lists, and the next request of more than 1 KB
# makes malloc merge them all: whichever tool ran next paid for it, up to
# 70 ms on a million freed nodes, so a build that followed a malloc-node
# build ran twice as slow. One such request between the timed calls, here
# an R vector of 2 KB, merges them outside every tool's time.
#
# Before it, a collection of R's young generation frees what the last call
# left. Without one, R collected whenever a call's allocation crossed its
# threshold, and whichever tool that was paid for the garbage of the ones
# before it: on 1e6 rows of five integers the median of vctrs read 0.129 s
# with its calls' collections and 0.067 s without, and our grpDuplicated()
# on four groups met a collection of 2-4 ms in half its runs while the
# build after it in the turns met none. Base R's own calls leave enough to
# collect within them still; that is theirs.
settleBetweenRuns <- function() {
  invisible(gc(full = FALSE))
  invisible(numeric(256))
}

# Warm medians, the tools taking turns: the first run of each is not
# counted, since our engines keep the bucket array that the first call
# grows (the cold first call in a fresh process is reported with the peak
# memory). Turns spread the machine's noise over all tools alike.
timeTurns <- function(fs, ...) {
  res <- lapply(fs, function(f) tryCatch({
    first <- system.time(r <- f(...))[["elapsed"]]
    settleBetweenRuns()
    list(first = first, result = r)
  }, error = function(e) e))
  ok <- !vapply(res, inherits, NA, "error")
  # Fast tools get more runs, so that their medians span more of the
  # machine's slow and quick spells; every round runs each tool that still
  # has one.
  reps <- vapply(res, function(r) if (inherits(r, "error")) 0L
                 else if (r$first > 5) 1L else if (r$first > 2) 3L else if (r$first > 0.5) 5L
                 else if (r$first > 0.2) 11L else 21L, 0L)
  t <- matrix(NA_real_, max(reps), length(fs))
  for (r in seq_len(max(reps))) for (k in which(reps >= r)) {
    t0 <- bench::hires_time()
    fs[[k]](...)
    t[r, k] <- as.numeric(bench::hires_time() - t0)
    settleBetweenRuns()
  }
  lapply(seq_along(fs), function(k) if (ok[k]) list(time = median(t[, k], na.rm = TRUE),
                                                     result = res[[k]]$result)
                                    else res[[k]])
}

# Children run with R's JIT off: it compiles a closure on its second call,
# and when that was the measured call, or the read of the peak after it, the
# compiler's garbage (up to 2.6 MB) counted as the call's. The package and
# base R are compiled when installed, so only this file's wrappers run
# uncompiled. And they run with a fixed address layout where setarch can
# give one: the layout alone moved a call's peak by up to 300 KB from
# process to process.
# Whether `cmd args true` runs here.
wraps <- function(cmd, args) nzchar(Sys.which(cmd)) &&
  identical(suppressWarnings(system2(cmd, c(args, "true"), stdout = FALSE, stderr = FALSE)), 0L)
fixedLayout <- wraps("setarch", "-R")
# And each runs on one CPU. The kernel keeps a process's counts of resident
# pages (anonymous, file, shared) per CPU and adds each CPU's part to the
# totals in steps of 32 pages; the high-water mark is taken from those
# totals when memory is unmapped, so a peak reads low by the pages the CPUs
# have not added yet, up to 124 KB a count for each CPU the process ran on.
# (A C loop that maps, touches and unmaps 6.1 MB read 76 to 184 KB low on
# this machine when free to move, 76 to 80 KB on one CPU.) One CPU bounds
# the error and makes each process read the same.
pinCpu <- local({
  cpus <- grep("^Cpus_allowed_list:", tryCatch(readLines("/proc/self/status"), error = function(e) ""),
               value = TRUE)
  cpu <- sub(".*[-, \t]", "", cpus)
  if (length(cpu) == 1L && grepl("^[0-9]+$", cpu) && wraps("taskset", c("-c", cpu))) cpu
  else NA_character_
})
childEnv <- function(pad = 0L) c("MALLOC_MMAP_THRESHOLD_=65536", "R_ENABLE_JIT=0", "BENCH_CHILD=1",
                                  if (quick) "BENCH_QUICK=1", paste0("BENCH_BUILDS=", buildsDir),
                                  paste0("R_LIBS=", paste(.libPaths(), collapse = ":")),
                                  if (pad > 0L) paste0("BENCH_PAD=", strrep("x", pad)))

# Runs R code in a fresh process (with this file's definitions) and returns
# the numbers it prints after `tag`. `pad` bytes of environment give the
# process another fixed address layout.
childNumbers <- function(code, tag, tries = 2L, pad = 0L) {
  f <- tempfile(fileext = ".R")
  writeLines(c('suppressPackageStartupMessages({library(tolvane); library(data.table); library(vctrs); library(collapse)})',
               'setDTthreads(1L)', 'source("bench/run.R", local = (e <- new.env()))',
               'rss <- function(key) as.numeric(sub("[^0-9]*([0-9]+).*", "\\\\1",',
               '  grep(key, readLines("/proc/self/status"), value = TRUE))) / 1024',
               # The base is read after the reset, so that nothing R does
               # between the two counts as the call's.
               'resetPeak <- function() { writeLines("5", "/proc/self/clear_refs"); rss("^VmRSS") }',
               code), f)
  on.exit(unlink(f))
  rscript <- c(file.path(R.home("bin"), "Rscript"), "--vanilla", f)
  if (fixedLayout) rscript <- c("setarch", "-R", rscript)
  if (!is.na(pinCpu)) rscript <- c("taskset", "-c", pinCpu, rscript)
  out <- suppressWarnings(system2(rscript[1], rscript[-1],
                                  stdout = TRUE, stderr = FALSE, env = childEnv(pad)))
  line <- grep(paste0("^", tag, " "), out, value = TRUE)
  if (length(line)) return(as.numeric(strsplit(sub(paste0("^", tag, " "), "", line[1]), " ")[[1]]))
  if (tries > 1L) childNumbers(code, tag, tries - 1L, pad) else NA_real_
}

# Peak extra memory (MB) and time of one cold call of a tool on a shape.
peakMB <- function(shape, task, tool, pad = 0L) {
  v <- childNumbers(sprintf('
    x <- e$makeShape("%s"); m <- e$shapes[["%s"]]$margin
    f <- e$tools[["%s"]][["%s"]]
    # A call on up to 2,000 units first, so that the code of every path
    # (the look-ahead starts at 1,024 entries) is loaded.
    k <- seq_len(min(2000L, dim(x)[m]))
    invisible(e$viaToday()); invisible(f(if (m == 1L) x[k, , drop = FALSE] else x[, k, drop = FALSE], m))
    invisible(gc()); invisible(gc())
    before <- resetPeak()
    t <- system.time(r <- f(x, m))[["elapsed"]]
    cat("PEAK", rss("^VmHWM") - before, t, "\\n")', shape, shape, task, tool), "PEAK", pad = pad)
  if (length(v) == 2L) v else c(NA, NA)
}

# Ours and today's are compared page for page, and a fresh process's cold time
# is noisy, as is its peak on some pairs: a fixed layout gives the same peak
# in every process, but another fixed layout can give one about 100 KB higher
# or lower (its pages are counted in other steps of the kernel's count). For
# those two, five processes, each in a layout of its own, the same five for
# both: the median of their cold times, and the mean of their peaks. A peak
# reads as one of two values a count step apart, the layout deciding which, so
# a median only tells which value most layouts gave. On character 2e5 x 4,
# anyDuplicated() (when it copied every string) read 6,048 KB in 8 of 15
# layouts and 6,144 KB in 7 on one CPU, today's engines 6,144 KB in all 15; on
# another CPU 6,080 KB in 10 and 6,144 KB in 5, today's 6,100 KB in all.
# Medians of five can put either one ahead; the mean keeps the size of the
# difference.
peakPads <- function(tool) if (tool %in% c("tolvane", "today")) c(0L, 100L, 1000L, 2000L, 3000L) else 0L
layoutPeak <- function(shape, task, tool) {
  v <- vapply(peakPads(tool), function(pad) peakMB(shape, task, tool, pad), numeric(2))
  c(mean(v[1, ], na.rm = TRUE), median(v[2, ], na.rm = TRUE))
}

matchTools <- list(
  matchRows = function(x, table) matchRows(x, table),
  vctrs = function(x, table) vec_match(as.data.frame(x), as.data.frame(table)),
  # vctrs takes a matrix's rows as its observations, with no data frame.
  vctrs_matrix = function(x, table) vec_match(x, table),
  # A join: for each row of x the first row of table with the same values.
  data.table = function(x, table) {
    tx <- as.data.table(x); tt <- as.data.table(table)
    tt[, row := .I]
    tt[tx, on = names(tx), row, mult = "first"]
  },
  paste = function(x, table) match(do.call(paste, c(as.data.frame(x), sep = "\r")),
                                   do.call(paste, c(as.data.frame(table), sep = "\r")))
)
# The distinct rows of x that are (not) in y, and those of either.
setTools <- list(
  intersect = list(
    tolvane = function(x, y) intersectRows(x, y),
    data.table = function(x, y) fintersect(as.data.table(x), as.data.table(y)),
    vctrs = function(x, y) vec_set_intersect(as.data.frame(x), as.data.frame(y))),
  setdiff = list(
    tolvane = function(x, y) setdiffRows(x, y),
    data.table = function(x, y) fsetdiff(as.data.table(x), as.data.table(y)),
    vctrs = function(x, y) vec_set_difference(as.data.frame(x), as.data.frame(y))),
  union = list(
    tolvane = function(x, y) unionRows(x, y),
    data.table = function(x, y) funion(as.data.table(x), as.data.table(y)),
    vctrs = function(x, y) vec_set_union(as.data.frame(x), as.data.frame(y))))
makeMatch <- function(type) {
  set.seed(5)
  nt <- 1e5 * scale; nx <- 1e6 * scale
  pool <- if (type == "integer") seq_len(60L) else round(rnorm(60), 3)
  table <- matrix(sample(pool, 3 * nt, TRUE), ncol = 3)
  x <- rbind(table[sample.int(nt, nx / 2, TRUE), ], matrix(sample(pool, 3 * nx / 2, TRUE), ncol = 3))
  list(x = x, table = table)
}
# One panel per shape: median time of each tool and task, log scale, with
# a tick at each power of ten only, so that the labels never overlap.
plotResults <- function(res, file) {
  png(file, width = 1600, height = 1200, res = 110)
  op <- par(mfrow = c(3, 4), mar = c(7, 5, 3, 1), mgp = c(3.5, 0.7, 0))
  on.exit({ par(op); invisible(dev.off()) })
  cols <- c(tolvane = "#1b9e77", today = "#a6d854", base = "#d95f02", data.table = "#7570b3",
            vctrs = "#e7298a", collapse = "#66a61e")
  for (shape in unique(res$shape)) {
    d <- res[res$shape == shape, ]
    if (!nrow(d)) next
    lim <- range(d$seconds, na.rm = TRUE) * c(0.7, 1.4)
    barplot(d$seconds, names.arg = paste(d$task, d$tool), las = 2, log = "y", col = cols[d$tool],
            main = shape, ylab = "seconds (log)", cex.names = 0.6, yaxt = "n", ylim = lim)
    at <- 10^seq(floor(log10(lim[1])), ceiling(log10(lim[2])))
    axis(2, at = at, labels = format(at, scientific = TRUE, digits = 1), las = 1, cex.axis = 0.8)
  }
  plot.new()
  legend("center", legend = names(cols), fill = cols, bty = "n", cex = 1.2)
}

if (nzchar(Sys.getenv("BENCH_CHILD"))) {
  # Sourced by a child: only the definitions above are wanted.
} else {

if (!all(file.exists(vapply(buildNames, buildPath, ""))))
  stop("bench builds missing: run `make bench` (it installs them into .bench-builds)")

rows <- list()
for (shape in names(shapes)) {
  x <- makeShape(shape)
  m <- shapes[[shape]]$margin
  cat(sprintf("== %s (%s, %d x %d, MARGIN %d)\n", shape, typeof(x), nrow(x), ncol(x), m))
  for (task in names(tools)) {
    timed <- timeTurns(tools[[task]], x, m)
    ref <- NULL
    for (k in seq_along(timed)) {
      tool <- names(tools[[task]])[k]
      r <- timed[[k]]
      if (inherits(r, "error")) {
        cat(sprintf("   %-7s %-10s not run: %s\n", task, tool, conditionMessage(r)))
        next
      }
      q <- comparable(task, r$result, m)
      agree <- if (is.null(ref)) { ref <- q; TRUE } else identical(q, ref)
      mem <- layoutPeak(shape, task, tool)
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
res <- res[order(match(res$shape, names(shapes)), match(res$task, names(tools))), ]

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
    t <- timeTurns(tools$any[c("tolvane", "today", "base", "data.table")], x, 1L)
    data.frame(case = k, tolvane = t[[1]]$time, today = t[[2]]$time, base = t[[3]]$time,
               data.table = t[[4]]$time, answer = anyDuplicated(x))
  }))
})

# ---- scaling: time per row at 1e5, 1e6, 1e7 ------------------------------

scaling <- do.call(rbind, lapply(c(1e5, 1e6, 1e7) * scale, function(n) {
  set.seed(3)
  ids <- matrix(sample.int(1e4L, 2 * n, TRUE), ncol = 2)
  rnd <- matrix(sample.int(1e9L, 2 * n, TRUE), ncol = 2)
  t <- timeTurns(list(function() duplicated(ids), function() duplicated(rnd)))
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
perBuild <- do.call(rbind, lapply(buildNames, function(b) {
  v <- childNumbers(sprintf('
    syms <- e$build("%s")
    s <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L, 5L, 6L, 5L, 7L, 8L, 7L, 9L, 1L, 9L, 2L, 3L, 2L, 4L, 5L), ncol = 2)
    one <- function() for (i in 1:10000) .Call(syms$dup, s, 1L, FALSE)
    one(); fresh <- system.time(one())[["elapsed"]]
    set.seed(1); big <- matrix(sample.int(1e9L, 2 * %s, TRUE), ncol = 2)
    distinct <- uniqueN(as.data.table(big))
    invisible(gc()); before <- resetPeak()
    cold <- system.time(.Call(syms$dup, big, 1L, FALSE))[["elapsed"]]
    peak <- rss("^VmHWM") - before
    invisible(gc()); kept <- rss("^VmRSS") - before
    after <- system.time(one())[["elapsed"]]
    cat("BUILD", cold, fresh / 1e4 * 1e6, after / 1e4 * 1e6, kept, peak, distinct, "\\n")',
    b, format(bigRows, scientific = FALSE)), "BUILD")
  if (length(v) != 6L) v <- rep(NA_real_, 6L)
  data.frame(build = b, cold = v[1], fresh_us = v[2], after_us = v[3], keptMB = v[4],
             peakMB = v[5], distinct = v[6])
}))
bucketMB <- bucketBytes(perBuild$distinct[perBuild$build == "all"])

# ---- the techniques, warm, side by side ------------------------------------

techShapes <- list(c("int_1e6x5", "dup"), c("dbl_1e6x5_halfrep", "dup"), c("int_1e5x50", "dup"),
                   c("chr_2e5x4", "dup"), c("raw_1e6x4", "dup"), c("lgl_1e6x8", "dup"),
                   c("int_1e7x2_random", "dup"), c("int_1e6x5", "grp"), c("chr_2e5x4", "any"))
# The engines' routines alone; anyDuplicated() through the methods, since
# when its strings are checked is decided there.
tech <- do.call(rbind, lapply(techShapes, function(st) {
  x <- makeShape(st[1]); m <- shapes[[st[1]]]$margin
  fs <- if (st[2] == "any") {
    lapply(buildNames, function(b) { f <- methodsOf(b)$any; function() f(x, MARGIN = m) })
  } else {
    x <- prep(x)
    lapply(buildNames, function(b) { sym <- build(b)[[st[2]]]; function() .Call(sym, x, m, FALSE) })
  }
  t <- timeTurns(fs)
  data.frame(case = paste(st[1], st[2]), t(setNames(vapply(t, `[[`, 0, "time"), buildNames)),
             check.names = FALSE)
}))

# ---- a 3-d array against base R --------------------------------------------

arrays <- local({
  set.seed(4)
  n <- 2e5 * scale
  a <- array(sample.int(6L, n * 3 * 4, TRUE), c(n, 3, 4))
  a[sample.int(n, n / 4), , ] <- a[sample.int(n, n / 4), , ]
  do.call(rbind, lapply(list(1, 3, c(1, 3)), function(M) {
    t <- timeTurns(list(function() duplicated(a, MARGIN = M),
                        function() base::duplicated.array(a, MARGIN = M)))
    data.frame(MARGIN = deparse(M), units = prod(dim(a)[M]), tolvane = t[[1]]$time,
               base = t[[2]]$time, agrees = identical(t[[1]]$result, t[[2]]$result))
  }))
})

# ---- rows of one matrix in another ------------------------------------------

matches <- do.call(rbind, lapply(c("integer", "double"), function(type) {
  d <- makeMatch(type)
  t <- timeTurns(matchTools, d$x, d$table)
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
  t <- timeTurns(setTools[[op]], d$x, d$table)
  do.call(rbind, lapply(seq_along(t), function(k) {
    r <- t[[k]]
    if (inherits(r, "error"))
      return(data.frame(op = op, tool = names(setTools[[op]])[k], seconds = NA, rows = NA))
    data.frame(op = op, tool = names(setTools[[op]])[k], seconds = r$time, rows = NROW(r$result))
  }))
}))

# ---- report ---------------------------------------------------------------

fmt <- function(v, d = 3) formatC(v, format = "f", digits = d)
pick <- function(shape, task, tool) res$seconds[res$shape == shape & res$task == task & res$tool == tool]
pickMB <- function(shape, task, tool) res$peakMB[res$shape == shape & res$task == task & res$tool == tool]
md <- c(
  "# Benchmark results", "",
  sprintf("Run on %s, %d cores (%s), R %s; data.table %s (1 thread), vctrs %s, collapse %s.%s",
          format(Sys.Date()), parallel::detectCores(),
          sub("model name\\s*:\\s*", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[1]),
          getRversion(), packageVersion("data.table"), packageVersion("vctrs"),
          packageVersion("collapse"), if (quick) " **Quick run (sizes / 10).**" else ""),
  "", "seconds: median of warm runs in one process, the tools taking turns (a first run is not",
  "counted; R's young garbage is collected between runs, outside every tool's time). cold: one",
  "call in a fresh process, where our table starts empty and grows (after a call on 2,000 units",
  "that loads the code). peak MB: peak extra memory of that call (VmHWM after",
  "it minus VmRSS at the reset of the peak; R's JIT off, fixed address layout, one CPU). For",
  "tolvane and today, cold is the median and peak the mean of five fresh processes, each in an",
  "address layout of its own. The kernel adds resident pages to the counts that the peak is taken",
  "from in steps of 32 per CPU, so a peak can read low by up to 124 KB a count (anonymous, file,",
  "shared pages); the layouts decide by how much, and the mean of five keeps a difference smaller",
  "than a step that a median would round to one of two values.",
  "Ratio: tool time / tolvane",
  "time (above 1: tolvane is faster). `today`: the previous release's engines (this version built",
  "with every technique opted out), called through the package's own R methods, so that only the",
  "engines differ (with the encoding check opted out, strings go through `enc2utf8()` first, as",
  "in the previous release). `agrees`: the answers match",
  "on a comparable quantity (flags, first position, number of unique rows, group ids).", "",
  "| shape | units | task | tool | seconds | ratio | cold s | peak MB | agrees |",
  "|---|---:|---|---|---:|---:|---:|---:|---|")
md <- c(md, sprintf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |", res$shape,
                    format(res$n, big.mark = ","), res$task, res$tool, fmt(res$seconds, 4),
                    fmt(res$ratio, 2), fmt(res$cold, 4), fmt(res$peakMB, 1), res$agrees))

md <- c(md, "", "## The techniques", "",
  "Warm medians in seconds, the builds taking turns in one process. `today`: every technique",
  "off; `alone-X`: only X on; `minus-X`: all on but X; `all`: the package as installed. Block",
  "hashing needs the look-ahead, so `alone-hashing` has only the direct element hashing.", "",
  paste0("| case | ", paste(buildNames, collapse = " | "), " |"),
  paste0("|---|", paste(rep("---:", length(buildNames)), collapse = "|"), "|"),
  sprintf("| %s | %s |", tech$case,
          apply(tech[, buildNames], 1, function(v) paste(fmt(v, 4), collapse = " | "))))
pb <- perBuild[match(buildNames, perBuild$build), ]
md <- c(md, "", sprintf(paste("Each build in a fresh process, on %s rows of 2 random integers (%s distinct):",
                              "the cold first call, 10,000 calls on a 10 x 2 matrix before and after it,",
                              "and the memory left behind after it (VmRSS after gc() minus before the",
                              "call). The bucket array of %s entries takes %s MB."),
                        format(bigRows, big.mark = ","), format(pb$distinct[1], big.mark = ","),
                        format(pb$distinct[1], big.mark = ","), fmt(bucketMB, 1)), "",
  "| build | cold s | 10x2 fresh, us | 10x2 after, us | kept MB | peak MB |",
  "|---|---:|---:|---:|---:|---:|",
  sprintf("| %s | %s | %s | %s | %s | %s |", pb$build, fmt(pb$cold), fmt(pb$fresh_us, 2),
          fmt(pb$after_us, 2), fmt(pb$keptMB, 1), fmt(pb$peakMB, 1)))

md <- c(md, "", "## anyDuplicated: repeat near the start, and none", "",
        "| case | tolvane s | today s | base s | data.table s | answer |", "|---|---:|---:|---:|---:|---:|",
        sprintf("| %s | %s | %s | %s | %s | %d |", anyRows$case, fmt(anyRows$tolvane, 5),
                fmt(anyRows$today, 5), fmt(anyRows$base, 4), fmt(anyRows$data.table, 4), anyRows$answer))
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
        sprintf("| %s | %s | %s | %s | %s | %s |", matches$type, matches$tool, fmt(matches$seconds, 4),
                fmt(matches$seconds / ave(matches$seconds, matches$type, FUN = function(v) v[1]), 2),
                fmt(matches$peakMB, 1), matches$agrees))
md <- c(md, "", "## Set operations on the same integer rows (x against the table)", "",
        "data.table: `fintersect()`, `fsetdiff()`, `funion()`; vctrs: `vec_set_*()` on data frames.", "",
        "| operation | tool | seconds | rows |", "|---|---|---:|---:|",
        sprintf("| %s | %s | %s | %s |", sets$op, sets$tool, fmt(sets$seconds, 4), sets$rows))

# The figures the engines were built to reach, as measured in this run.
check <- function(ok) if (isTRUE(ok)) "met" else "**not met**"
best <- function(shape) min(pick(shape, "dup", "data.table"), pick(shape, "dup", "vctrs"))
todayRatio <- merge(res[res$tool == "tolvane", c("shape", "task", "seconds", "peakMB")],
                    res[res$tool == "today", c("shape", "task", "seconds", "peakMB")],
                    by = c("shape", "task"), suffixes = c("", ".today"))
todayRatio$ratio <- todayRatio$seconds / todayRatio$seconds.today
slow <- todayRatio[todayRatio$ratio > 0.45, ]
heavier <- todayRatio[todayRatio$peakMB > todayRatio$peakMB.today, ]
excessKB <- max(0, (todayRatio$peakMB - todayRatio$peakMB.today) * 1024)
allb <- pb[pb$build == "all", ]
targets <- list(
  c("int 1e6 x 5 duplicated no slower than the faster of data.table and vctrs",
    sprintf("%s s against %s s", fmt(pick("int_1e6x5", "dup", "tolvane"), 4), fmt(best("int_1e6x5"), 4)),
    check(pick("int_1e6x5", "dup", "tolvane") <= best("int_1e6x5"))),
  c("double 1e6 x 5 half repeated at most 0.85 x vctrs",
    sprintf("%s x", fmt(pick("dbl_1e6x5_halfrep", "dup", "tolvane") / pick("dbl_1e6x5_halfrep", "dup", "vctrs"), 2)),
    check(pick("dbl_1e6x5_halfrep", "dup", "tolvane") <= 0.85 * pick("dbl_1e6x5_halfrep", "dup", "vctrs"))),
  c("int 1e5 x 50 at most 0.8 x vctrs",
    sprintf("%s x", fmt(pick("int_1e5x50", "dup", "tolvane") / pick("int_1e5x50", "dup", "vctrs"), 2)),
    check(pick("int_1e5x50", "dup", "tolvane") <= 0.8 * pick("int_1e5x50", "dup", "vctrs"))),
  c("character 2e5 x 4 no slower than vctrs",
    sprintf("%s x", fmt(pick("chr_2e5x4", "dup", "tolvane") / pick("chr_2e5x4", "dup", "vctrs"), 2)),
    check(pick("chr_2e5x4", "dup", "tolvane") <= pick("chr_2e5x4", "dup", "vctrs"))),
  c("int 1e7 x 2 random at most 1.75 x the faster peer",
    sprintf("%s x", fmt(pick("int_1e7x2_random", "dup", "tolvane") / best("int_1e7x2_random"), 2)),
    check(pick("int_1e7x2_random", "dup", "tolvane") <= 1.75 * best("int_1e7x2_random"))),
  c("grpDuplicated at most 1.25 x collapse::group on int 1e6 x 5",
    sprintf("%s x", fmt(pick("int_1e6x5", "grp", "tolvane") / pick("int_1e6x5", "grp", "collapse"), 2)),
    check(pick("int_1e6x5", "grp", "tolvane") <= 1.25 * pick("int_1e6x5", "grp", "collapse"))),
  c("every shape and task at most 0.45 x today's time",
    sprintf("%d of %d pairs; largest %s x (%s %s)", sum(todayRatio$ratio <= 0.45), nrow(todayRatio),
            fmt(max(todayRatio$ratio), 2), todayRatio$shape[which.max(todayRatio$ratio)],
            todayRatio$task[which.max(todayRatio$ratio)]),
    check(nrow(slow) == 0)),
  c("a 10 x 2 call after a 1e7 x 2 call within 2 x its cost on a fresh load",
    sprintf("%s us against %s us", fmt(allb$after_us, 2), fmt(allb$fresh_us, 2)),
    check(allb$after_us <= 2 * allb$fresh_us)),
  c("after a 1e7-row call the process keeps no more than the bucket array plus 50 MB",
    sprintf("kept %s MB; bucket array %s MB", fmt(allb$keptMB, 1), fmt(bucketMB, 1)),
    check(allb$keptMB <= bucketMB + 50)),
  c("peak memory of a call no higher than today's on every shape and task",
    paste0(sprintf("%d of %d pairs lower or equal", sum(todayRatio$peakMB <= todayRatio$peakMB.today),
                   nrow(todayRatio)),
           if (nrow(heavier)) sprintf("; the others higher by at most %.0f KB", excessKB)),
    check(nrow(heavier) == 0)))
md <- c(md, "", "## Targets", "", "| target | measured | |", "|---|---|---|",
        vapply(targets, function(t) sprintf("| %s | %s | %s |", t[1], t[2], t[3]), ""))
if (nrow(slow))
  md <- c(md, "", "Shapes above 0.45 x today's time:", "",
          sprintf("- %s %s: %s x (%s s against %s s)", slow$shape, slow$task, fmt(slow$ratio, 2),
                  fmt(slow$seconds, 4), fmt(slow$seconds.today, 4)))
if (nrow(heavier))
  md <- c(md, "", "Shapes with a higher peak than today's:", "",
          sprintf("- %s %s: %s MB against %s MB", heavier$shape, heavier$task, fmt(heavier$peakMB, 3),
                  fmt(heavier$peakMB.today, 3)))
big <- res[res$tool == "base" & res$n >= 1e5 * scale, ]
md <- c(md, "", "Against base R and the peers:", "",
  sprintf("- At least 20x faster than base R on shapes with >= 1e5 rows: %d of %d shape/task pairs (smallest ratio %s, %s %s).",
          sum(big$ratio >= 20), nrow(big), fmt(min(big$ratio), 1),
          big$shape[which.min(big$ratio)], big$task[which.min(big$ratio)]),
  sprintf("- Pairs of small ids against pairs of random values, per row: %sx.",
          fmt(max(scaling$ids_ns_per_row / scaling$random_ns_per_row), 2)),
  sprintf("- Peak extra memory below base R's: %d of %d shape/task pairs.",
          sum(big$oursMB < big$peakMB, na.rm = TRUE), nrow(big)))
faster <- res[!res$tool %in% c("tolvane", "today") & res$ratio < 1, ]
md <- c(md, if (nrow(faster)) c("", "Where a peer is faster:", "",
  sprintf("- %s %s: %s takes %s of our time (%ss against %ss).", faster$shape, faster$task,
          faster$tool, fmt(faster$ratio, 2), fmt(faster$seconds, 4), fmt(faster$ours, 4)))
  else c("", "No peer is faster than tolvane on any shape and task."))
writeLines(md, file.path(outDir, "RESULTS.md"))

plotResults(res, file.path(outDir, "results.png"))
cat("wrote", file.path(outDir, "RESULTS.md"), "and", file.path(outDir, "results.png"), "\n")
}
