# The grid (make grid, and the end of make bench): duplicated() on rows
# 1e4 to 1e7, distinct rows from 16 to all, 2, 5 and 50 columns, integer
# and double, against collapse::group(), vctrs and data.table (1 thread),
# each with its data frame built inside the timing (the user's view) and
# outside it (engine), and against the container's floor (bench/floor.cpp
# on the same shape, with other work between its rounds as the tools have
# between their turns, and back to back). BENCH_RUNS passes (default 3),
# BENCH_PARALLEL at a time on CPUs of their own; each figure is the median
# of the passes' medians, with their range. Writes bench/GRID.md and
# bench/grid.png.
source("bench/defs.R")
runs <- as.integer(Sys.getenv("BENCH_RUNS", "3"))
side <- max(1L, as.integer(Sys.getenv("BENCH_PARALLEL", "1")))
floorBin <- Sys.getenv("BENCH_FLOOR", ".floor")
if (!file.exists(floorBin)) stop("the floor program is missing: run `make grid`")

gridScale <- as.numeric(Sys.getenv("BENCH_GRID_SCALE", scale))
gridShapes <- local({
  g <- list()
  for (type in c("integer", "double")) for (n in c(1e4, 1e5, 1e6, 1e7) * gridScale)
    for (cols in c(2L, 5L, 50L)) {
      if (n * cols > 5e7) next     # 1e7 x 50 would take gigabytes per copy
      for (d in unique(c(16, 1000, n / 10, n))) if (d <= n)
        g[[length(g) + 1L]] <- list(type = type, n = n, cols = cols, distinct = d)
    }
  g
})
# Rows drawn from a pool of `distinct` random rows; all distinct when the
# pool is the rows themselves.
makeGrid <- function(s) {
  set.seed(7)
  value <- function(k) if (s$type == "integer") sample.int(2^30, k, TRUE) else rnorm(k)
  if (s$distinct >= s$n) return(matrix(value(s$n * s$cols), ncol = s$cols))
  pool <- matrix(value(s$distinct * s$cols), ncol = s$cols)
  pool[sample.int(s$distinct, s$n, TRUE), , drop = FALSE]
}
gridTools <- function(x) {
  df <- as.data.frame(x); dt <- as.data.table(x); qdf <- qDF(x)
  dup <- getNativeSymbolInfo("dupVorn", "tolvane")
  list(tolvane = function() duplicated(x),
       # The routine that duplicated() calls, without the R function around it.
       `tolvane (engine)` = function() .Call(dup, x, 1L, FALSE),
       collapse = function() collapse::group(qDF(x)),
       `collapse (engine)` = function() collapse::group(qdf),
       vctrs = function() vec_duplicate_id(as.data.frame(x)),
       `vctrs (engine)` = function() vec_duplicate_id(df),
       data.table = function() duplicated(as.data.table(x)),
       `data.table (engine)` = function() duplicated(dt))
}
# The most entries that each type's engine table has held in this process:
# it keeps the bucket array they grew, and the floor is grown to the same.
held <- c(integer = 0, double = 0)
onePassGrid <- function(run) do.call(rbind, lapply(gridShapes, function(s) {
  x <- makeGrid(s)
  cat(sprintf("== grid run %d: %s %g x %d, %g distinct\n", run, s$type, s$n, s$cols, s$distinct))
  held[[s$type]] <<- max(held[[s$type]], sum(!duplicated(x)))
  fs <- gridTools(x)
  t <- timeTurns(fs)
  # The floor scans these very rows.
  rows <- tempfile("grid", fileext = ".bin")
  on.exit(unlink(rows))
  writeBin(as.vector(x), rows)
  fl <- as.numeric(system2(floorBin, c(if (s$type == "integer") "int" else "double",
                                       format(s$n, scientific = FALSE), s$cols,
                                       format(if (s$distinct >= s$n) 0 else s$distinct, scientific = FALSE),
                                       if (s$n >= 1e6) 5 else 21, rows,
                                       format(held[[s$type]], scientific = FALSE)), stdout = TRUE))
  if (length(fl) != 2L || anyNA(fl)) stop("the floor gave no figures for this shape")
  data.frame(run = run, type = s$type, n = s$n, cols = s$cols, distinct = s$distinct,
             tool = c(names(fs), "floor", "floor (back to back)"),
             ns = c(vapply(t, function(r) r$time, 0) / s$n * 1e9, fl))
}))

# A pass's child process sources this file for the definitions above only.
if (!exists("defsOnly")) {
passes <- sidePasses(runs, side, "bench/grid.R", "onePassGrid")
passes <- do.call(rbind, passes)
key <- c("type", "n", "cols", "distinct", "tool")
res <- do.call(rbind, lapply(split(passes, passes[key], drop = TRUE), function(d)
  data.frame(d[1, key], ns = median(d$ns), lo = min(d$ns), hi = max(d$ns))))
res <- res[order(res$type, res$n, res$cols, res$distinct, res$tool), ]
wide <- reshape(res[, c(key, "ns")], idvar = key[1:4], timevar = "tool", direction = "wide")
names(wide) <- sub("^ns\\.", "", names(wide))
ours <- res[res$tool == "tolvane", ]
spread <- sprintf("%.1f-%.1f", ours$lo, ours$hi)[match(do.call(paste, wide[key[1:4]]),
                                                       do.call(paste, ours[key[1:4]]))]
peers <- c("collapse", "vctrs", "data.table")
fastestEngine <- apply(wide[paste(peers, "(engine)")], 1, min)
fmt <- function(v, d = 1) formatC(v, format = "f", digits = d)
md <- c("# The grid: duplicated() per row", "",
  sprintf("Run on %s, R %s; data.table %s (1 thread), vctrs %s, collapse %s. %d passes%s; load average before: %s.%s",
          format(Sys.Date()), getRversion(), packageVersion("data.table"), packageVersion("vctrs"),
          packageVersion("collapse"), runs,
          if (side > 1L) sprintf(", %d at a time, each on a CPU of its own", side) else "",
          paste(scan("/proc/loadavg", "", 3, quiet = TRUE), collapse = " "),
          if (quick) " **Quick run (sizes / 10).**" else ""),
  "",
  "Rows drawn from a pool of `distinct` random rows (all rows distinct when the pool is the rows).",
  "Figures: ns a row, the median of the passes' medians (each pass times the tools in turns in one",
  "process). `floor`: bench/floor.cpp on the same rows, a bare loop of one insert per row on the",
  "engines' container with the package's hash (its nodes from malloc, no look-ahead), its bucket",
  "array first grown by as many entries as the engine's table has held by then in its process, the",
  "emptying of the table outside its timing, a sort of 16,384 random numbers between its rounds as",
  "the tools have a garbage collection and each other between their turns; `back to back`: the",
  "same rounds with nothing between them, where the branch predictor learns a short round's",
  "sequence (bench/PROFILE.md). A peer without (engine) has its data frame built",
  "inside the timing; with it, outside. ours: duplicated(); ours (engine): the routine it calls,",
  "without the R function around it. The ratios are of times (below 1: ours is faster).", "",
  "| type | rows | cols | distinct | ours ns | spread | ours (engine) | floor | ours (engine)/floor | floor back to back | collapse | collapse (engine) | vctrs | vctrs (engine) | data.table | data.table (engine) | ours (engine)/fastest engine |",
  "|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
  sprintf("| %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |",
          wide$type, format(wide$n, big.mark = ",", scientific = FALSE), wide$cols,
          format(wide$distinct, big.mark = ",", scientific = FALSE), fmt(wide$tolvane), spread,
          fmt(wide$`tolvane (engine)`), fmt(wide$floor), fmt(wide$`tolvane (engine)` / wide$floor, 2),
          fmt(wide$`floor (back to back)`), fmt(wide$collapse),
          fmt(wide$`collapse (engine)`), fmt(wide$vctrs), fmt(wide$`vctrs (engine)`),
          fmt(wide$data.table), fmt(wide$`data.table (engine)`), fmt(wide$`tolvane (engine)` / fastestEngine, 2)))
writeLines(md, file.path(outDir, "GRID.md"))
# One panel per row count: ns a row against the distinct count, log scales.
png(file.path(outDir, "grid.png"), width = 1600, height = 1000, res = 110)
op <- par(mfrow = c(2, 4), mar = c(5, 5, 3, 1))
cols <- c(`tolvane (engine)` = "black", floor = "grey50", `collapse (engine)` = "firebrick",
          `vctrs (engine)` = "darkgreen", `data.table (engine)` = "steelblue")
for (type in c("integer", "double")) for (n in sort(unique(res$n))) {
  d <- res[res$type == type & res$n == n & res$tool %in% names(cols), ]
  if (!nrow(d)) next
  plot(d$distinct, d$ns, log = "xy", type = "n", xlab = "distinct rows", ylab = "ns a row",
       main = sprintf("%s, %s rows", type, format(n, big.mark = ",", scientific = FALSE)))
  for (tool in names(cols)) for (k in unique(d$cols)) {
    e <- d[d$tool == tool & d$cols == k, ]
    e <- e[order(e$distinct), ]
    lines(e$distinct, e$ns, col = cols[[tool]], lty = match(k, c(2, 5, 50)), type = "b", pch = 20)
  }
  if (n == min(res$n)) legend("topleft", c(names(cols), "2 / 5 / 50 columns: solid / dashed / dotted"),
                              col = c(cols, "black"), lty = 1, bty = "n", cex = 0.8)
}
par(op); invisible(dev.off())
cat("wrote bench/GRID.md and bench/grid.png\n")
}
