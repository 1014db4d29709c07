# The benchmark's definitions: shapes, tools, timing and the fresh
# processes that measure first calls and peak memory. bench/run.R runs them
# and writes bench/RESULTS.md; the fresh processes source this file alone.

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
# The techniques, from the one list of them.
techniques <- local({
  l <- grep("^[^#]", readLines("scripts/techniques.txt"), value = TRUE)
  vapply(strsplit(trimws(l), "[[:space:]]+"), `[`, "", 1L)
})
buildNames <- c("previous", paste0("alone-", techniques), paste0("minus-", techniques), "all")
buildPath <- function(name)
  file.path(buildsDir, name, "tolvane", "libs", paste0("tolvane", .Platform$dynlib.ext))
loaded <- new.env()
build <- function(name) {
  if (is.null(loaded[[name]])) {
    d <- dyn.load(buildPath(name))
    loaded[[name]] <- lapply(c(dup = "dupVorn", any = "anyDupVorn", grp = "grpDupVorn",
                               kept = "keptVorn", utf8 = "utf8Needed"),
                             getNativeSymbolInfo, PACKAGE = d)
    # Revisions before the kept node chunks have no dropKept.
    loaded[[name]]$dropKept <- tryCatch(getNativeSymbolInfo("dropKept", PACKAGE = d),
                                        error = function(e) NULL)
  }
  loaded[[name]]
}
prep <- function(x) if (is.character(x)) enc2utf8(x) else x

# The package's functions reachable from `from` whose own body calls a
# routine.
callersOfEngines <- function(ns, from) {
  seen <- character()
  todo <- from
  while (length(todo)) {
    f <- todo[1L]; todo <- todo[-1L]
    if (f %in% seen) next
    seen <- c(seen, f)
    g <- ns[[f]]
    if (!is.function(g) || is.primitive(g)) next
    names <- unique(all.names(body(g)))
    own <- names[vapply(names, function(n) exists(n, envir = ns, inherits = FALSE) &&
                                              is.function(ns[[n]]), NA)]
    todo <- c(todo, setdiff(own, seen))
  }
  Filter(function(f) is.function(ns[[f]]) && !is.primitive(ns[[f]]) &&
                     ".Call" %in% all.names(body(ns[[f]])), seen)
}

# The package's own R functions with their .Call routines taken from build
# `name`, reached as the package's are: a build compared with the package then pays the same dispatch,
# argument checks and result shaping, and only the engines differ (and,
# through utf8Needed, whether strings go through enc2utf8() before the
# scan, as they all did in the previous release). keptUnits, which turns
# the set operations' flags into positions outside any engine, stays the
# package's.
# The generics find the build's methods first because they are called from
# functions whose environment holds them.
methodsOf <- function(name) {
  ns <- asNamespace("tolvane")
  env <- new.env(parent = ns)
  sym <- build(name)
  assign("dupVorn", sym$dup, envir = env)
  assign("anyDupVorn", sym$any, envir = env)
  assign("grpDupVorn", sym$grp, envir = env)
  assign("keptVorn", sym$kept, envir = env)
  assign("utf8Needed", sym$utf8, envir = env)
  if (!is.null(sym$dropKept)) assign("dropKept", sym$dropKept, envir = env)
  # Every function on the way from the generics to a .Call: one left out
  # calls the package's own engine under the build's name.
  fs <- c("duplicated", "anyDuplicated", "unique", "dupArray", "anyDupArray", "uniqueArray",
          "flagsBeforeCopy", "keptBeforeCopy", "keepUnits", "grpDuplicated.matrix", "prepare", "anyDupUnits")
  missed <- setdiff(callersOfEngines(ns, fs), fs)
  if (length(missed))
    stop("methodsOf(): these reach an engine but would run the package's own: ",
         paste(missed, collapse = ", "))
  for (f in fs) {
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
viaPrevious <- local({ m <- NULL; function() { if (is.null(m)) m <<- methodsOf("previous"); m } })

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
  dbl_1e6x2_pool = list(margin = 1L, make = quote({
    pool <- matrix(runif(2000), ncol = 2)
    pool[sample.int(1000L, n, TRUE), ]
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
    previous = function(x, m) viaPrevious()$dup(x, MARGIN = m),
    base = function(x, m) base::duplicated.matrix(x, MARGIN = m),
    data.table = function(x, m) duplicated(unitsDT(x, m)),
    vctrs = function(x, m) { id <- vec_duplicate_id(unitsDF(x, m)); id != seq_along(id) }
  ),
  # position of the first repeat
  any = list(
    tolvane = function(x, m) anyDuplicated(x, MARGIN = m),
    previous = function(x, m) viaPrevious()$any(x, MARGIN = m),
    base = function(x, m) base::anyDuplicated.matrix(x, MARGIN = m),
    data.table = function(x, m) anyDuplicated(unitsDT(x, m)),
    vctrs = function(x, m) { d <- vec_duplicate_id(unitsDF(x, m)); w <- which(d != seq_along(d)); if (length(w)) w[1] else 0L }
  ),
  # the distinct rows
  unique = list(
    tolvane = function(x, m) unique(x, MARGIN = m),
    previous = function(x, m) viaPrevious()$unique(x, MARGIN = m),
    base = function(x, m) base::unique.matrix(x, MARGIN = m),
    data.table = function(x, m) unique(unitsDT(x, m)),
    vctrs = function(x, m) vec_unique(unitsDF(x, m))
  ),
  # group ids in order of first appearance
  grp = list(
    tolvane = function(x, m) grpDuplicated(x, MARGIN = m),
    previous = function(x, m) viaPrevious()$grp(x, MARGIN = m),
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
# makes malloc merge them all, so whichever tool ran next would pay for it.
# One such request between the timed calls, here an R vector of 2 KB,
# merges them outside every tool's time. Before it, a collection of R's
# young generation frees what the last call left, so that no tool pays for
# another's garbage when its allocation crosses R's threshold. Base R's own
# calls leave enough to collect within them still; that is theirs.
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
# compiler's garbage counted as the call's. The package and base R are
# compiled when installed, so only this file's wrappers run uncompiled. And
# they run with a fixed address layout where setarch can give one, since the
# layout alone moves a call's peak from process to process.
# Whether `cmd args true` runs here.
wraps <- function(cmd, args) nzchar(Sys.which(cmd)) &&
  identical(suppressWarnings(system2(cmd, c(args, "true"), stdout = FALSE, stderr = FALSE)), 0L)
fixedLayout <- wraps("setarch", "-R")
# And each runs on one CPU. The kernel keeps a process's counts of resident
# pages (anonymous, file, shared) per CPU and adds each CPU's part to the
# totals in steps of 32 pages; the high-water mark is taken from those
# totals, so a peak reads low by the pages the CPUs have not added yet, up to
# 124 KB a count for each CPU the process ran on. One CPU bounds the error
# and makes each process read the same.
pinCpu <- local({
  cpus <- grep("^Cpus_allowed_list:", tryCatch(readLines("/proc/self/status"), error = function(e) ""),
               value = TRUE)
  # BENCH_CPU names the CPU to take (and the ones below it, side by side),
  # so that two benchmarks can run at once on CPUs of their own.
  cpu <- Sys.getenv("BENCH_CPU", sub(".*[-, \t]", "", c(cpus, "")[1]))
  if (length(cpu) == 1L && grepl("^[0-9]+$", cpu) && wraps("taskset", c("-c", cpu))) cpu
  else NA_character_
})
# The CPUs that work run side by side takes, one each, from the last down
# (BENCH_PARALLEL, bench/run.R); a worker sets childCpu to its own.
sideCpus <- function(k) if (is.na(pinCpu)) rep(NA_character_, k) else
  as.character(pmax(as.integer(pinCpu) - seq_len(k) + 1L, 0L))
childCpu <- pinCpu

# Runs the passes 1..runs of the function named `pass`: in this process one
# after another when side is 1, else `side` at a time, each in a process of
# its own on a CPU of its own that sources `file` for its definitions
# (with defsOnly set, so that a script defines and does not run).
sidePasses <- function(runs, side, file, pass) {
  if (side == 1L) return(lapply(seq_len(runs), get(pass)))
  cpus <- sideCpus(side)
  unlist(lapply(split(seq_len(runs), ceiling(seq_len(runs) / side)), function(batch) {
    ps <- lapply(seq_along(batch), function(k) callr::r_bg(function(run, cpu, wd, file, pass) {
      setwd(wd)
      if (!is.na(cpu)) system2("taskset", c("-cp", cpu, Sys.getpid()), stdout = FALSE)
      e <- new.env()
      e$defsOnly <- TRUE
      source(file, local = e)
      e[[pass]](run)
    }, list(run = batch[k], cpu = cpus[k], wd = getwd(), file = file, pass = pass),
    stdout = "", stderr = ""))
    lapply(ps, function(p) { p$wait(); p$get_result() })
  }), recursive = FALSE)
}
# `lib`, when given, is searched first, so that the child's package is the
# build installed there.
childEnv <- function(pad = 0L, lib = NULL) c("MALLOC_MMAP_THRESHOLD_=65536", "R_ENABLE_JIT=0", "BENCH_CHILD=1",
                                  if (quick) "BENCH_QUICK=1", paste0("BENCH_BUILDS=", buildsDir),
                                  paste0("R_LIBS=", paste(c(lib, .libPaths()), collapse = ":")),
                                  if (pad > 0L) paste0("BENCH_PAD=", strrep("x", pad)))

# Runs R code in a fresh process (with this file's definitions) and returns
# the numbers it prints after `tag`. `pad` bytes of environment give the
# process another fixed address layout.
childNumbers <- function(code, tag, tries = 2L, pad = 0L, lib = NULL) {
  f <- tempfile(fileext = ".R")
  writeLines(c('suppressPackageStartupMessages({library(tolvane); library(data.table); library(vctrs); library(collapse)})',
               'setDTthreads(1L)', 'source("bench/defs.R", local = (e <- new.env()))',
               'rss <- function(key) as.numeric(sub("[^0-9]*([0-9]+).*", "\\\\1",',
               '  grep(key, readLines("/proc/self/status"), value = TRUE))) / 1024',
               # The base is read after the reset, so that nothing R does
               # between the two counts as the call's.
               'resetPeak <- function() { writeLines("5", "/proc/self/clear_refs"); rss("^VmRSS") }',
               # Resident memory that the kernel cannot reclaim: pages given
               # back lazily (MADV_FREE) stay resident until it takes them.
               'held <- function() { r <- readLines("/proc/self/smaps_rollup")',
               '  kb <- function(k) as.numeric(sub("[^0-9]*([0-9]+).*", "\\\\1", grep(k, r, value = TRUE)))',
               '  (kb("^Rss:") - kb("^LazyFree:")) / 1024 }',
               code), f)
  on.exit(unlink(f))
  rscript <- c(file.path(R.home("bin"), "Rscript"), "--vanilla", f)
  if (fixedLayout) rscript <- c("setarch", "-R", rscript)
  if (!is.na(childCpu)) rscript <- c("taskset", "-c", childCpu, rscript)
  out <- suppressWarnings(system2(rscript[1], rscript[-1],
                                  stdout = TRUE, stderr = FALSE, env = childEnv(pad, lib)))
  line <- grep(paste0("^", tag, " "), out, value = TRUE)
  if (length(line)) return(as.numeric(strsplit(sub(paste0("^", tag, " "), "", line[1]), " ")[[1]]))
  if (tries > 1L) childNumbers(code, tag, tries - 1L, pad, lib) else NA_real_
}

# Peak extra memory (MB) and time of one cold call of a tool on a shape.
# The previous release's build is the package itself in its child, loaded
# from its own library: reached through a second copy of the library
# beside the package, as in the timed runs, its process differed from
# ours in more than the engines, which alone moved a peak by tens of KB.
# The child checks which build it loaded.
peakMB <- function(shape, task, tool, pad = 0L) {
  lib <- NULL
  if (tool == "previous") {
    lib <- file.path(buildsDir, "previous")
    tool <- "tolvane"
  }
  v <- childNumbers(sprintf('
    if (!identical(normalizePath(find.package("tolvane")), normalizePath(file.path("%s", "tolvane"))))
      stop("the child loaded another build of the package")
    x <- e$makeShape("%s"); m <- e$shapes[["%s"]]$margin
    f <- e$tools[["%s"]][["%s"]]
    # The first call of the process, as a user meets it: nothing before it
    # but loading the packages and building the input.
    invisible(gc()); invisible(gc())
    before <- resetPeak(); files <- rss("^RssFile")
    t <- system.time(r <- f(x, m))[["elapsed"]]
    # The code pages that a first call faults in are file pages: counted
    # out, so that the peak is the call\'s own memory.
    cat("PEAK", rss("^VmHWM") - before - (rss("^RssFile") - files), t, "\\n")',
    if (is.null(lib)) dirname(find.package("tolvane")) else lib, shape, shape, task, tool),
    "PEAK", pad = pad, lib = lib)
  if (length(v) == 2L) return(v)
  if (!is.null(lib)) stop("no peak from the build in ", lib)
  c(NA, NA)
}

# A fresh process's first call is noisy, and so is its peak: another fixed
# address layout can count a peak's pages in another step of the kernel's
# count, one step higher or lower. So five processes, each in a layout of
# its own and the same five for every tool: the median of their first-call
# times, and the mean of their peaks, which keeps the size of a difference
# smaller than a step that a median would round to one of two values. Five
# for every tool on the tasks that read every unit, where a first call is
# the figure users meet; one for peers on the others.
peakPads <- function(tool, task = "dup")
  if (tool %in% c("tolvane", "previous") || task %in% c("dup", "grp")) c(0L, 100L, 1000L, 2000L, 3000L) else 0L
layoutPeak <- function(shape, task, tool) {
  v <- vapply(peakPads(tool, task), function(pad) peakMB(shape, task, tool, pad), numeric(2))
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
# x: half its rows drawn from the table's, half absent. "wide": the absent
# half from the whole integer range (rnorm() for doubles), so that nearly
# every absent row is new; "few": from the table's pool of 60 values a
# column, so that absent rows repeat one another.
makeMatch <- function(type, absent = "wide") {
  set.seed(5)
  nt <- 1e5 * scale; nx <- 1e6 * scale
  pool <- if (type == "integer") seq_len(60L) else round(rnorm(60), 3)
  table <- matrix(sample(pool, 3 * nt, TRUE), ncol = 3)
  other <- if (absent == "few") sample(pool, 3 * nx / 2, TRUE)
           else if (type == "integer") sample.int(.Machine$integer.max, 3 * nx / 2, TRUE)
           else rnorm(3 * nx / 2)
  x <- rbind(table[sample.int(nt, nx / 2, TRUE), ], matrix(other, ncol = 3))
  list(x = x[sample.int(nx), ], table = table)
}
# One panel per shape: median time of each tool and task, log scale, with
# a tick at each power of ten only, so that the labels never overlap.
plotResults <- function(res, file) {
  # One panel per shape and one for the legend, all on the one page: a
  # png() device writes each new page over the file, so a legend that
  # spilled onto a second page left the file with nothing else.
  shapes <- unique(res$shape)
  rows <- ceiling((length(shapes) + 1) / 4)
  png(file, width = 1600, height = 400 * rows, res = 110)
  op <- par(mfrow = c(rows, 4), mar = c(7, 5, 3, 1), mgp = c(3.5, 0.7, 0))
  on.exit({ par(op); invisible(dev.off()) })
  cols <- c(tolvane = "#1b9e77", previous = "#a6d854", base = "#d95f02", data.table = "#7570b3",
            vctrs = "#e7298a", collapse = "#66a61e")
  for (shape in shapes) {
    # A log scale has no place for a time of zero (a table rounded to it).
    d <- res[res$shape == shape & res$seconds > 0 & !is.na(res$seconds), ]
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


# ---- one full pass ----------------------------------------------------------

# The peers once more with their data frame built outside the timing:
# engine against engine.
engineTools <- function(task, x, m) {
  # A peer that cannot convert this type is left out, as in the main turns.
  df <- tryCatch(unitsDF(x, m), error = function(e) NULL)
  dt <- tryCatch(unitsDT(x, m), error = function(e) NULL)
  qdf <- tryCatch(unitsQDF(x, m), error = function(e) NULL)
  if (is.null(df) || is.null(dt) || is.null(qdf)) return(list())
  switch(task,
    dup = list(`data.table (engine)` = function(x, m) duplicated(dt),
               `vctrs (engine)` = function(x, m) { id <- vec_duplicate_id(df); id != seq_along(id) }),
    grp = list(`vctrs (engine)` = function(x, m) vec_group_id(df),
               `collapse (engine)` = function(x, m) collapse::group(qdf)),
    list())
}

# BENCH_NO_BASE=1 leaves base R out (its calls on 1e7 rows take minutes).
if (nzchar(Sys.getenv("BENCH_NO_BASE"))) for (task in names(tools)) tools[[task]]$base <- NULL

# Every shape and task once, the tools taking turns; one row per tool.
onePass <- function(run) {
  rows <- list()
  for (shape in names(shapes)) {
    x <- makeShape(shape)
    m <- shapes[[shape]]$margin
    cat(sprintf("== run %d: %s (%s, %d x %d, MARGIN %d)\n", run, shape, typeof(x), nrow(x), ncol(x), m))
    for (task in names(tools)) {
      fs <- c(tools[[task]], engineTools(task, x, m))
      timed <- timeTurns(fs, x, m)
      ref <- NULL
      for (k in seq_along(timed)) {
        r <- timed[[k]]
        if (inherits(r, "error")) next
        q <- comparable(task, r$result, m)
        agree <- if (is.null(ref)) { ref <- q; TRUE } else identical(q, ref)
        rows[[length(rows) + 1L]] <- data.frame(run = run, shape = shape,
          n = if (m == 1L) nrow(x) else ncol(x), task = task, tool = names(fs)[k],
          seconds = r$time, agrees = agree)
      }
    }
    rm(x); invisible(gc())
  }
  do.call(rbind, rows)
}
