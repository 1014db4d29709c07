# The engines of an earlier revision against this tree's (make against
# REF=rev): both shared libraries loaded side by side, their routines
# called on bench/defs.R's shapes, taking turns. BENCH_RUNS passes (default
# 3); each figure is the median of the passes' medians, with their range.
# Prints a markdown table for bench/RESULTS.md.
source("bench/defs.R")
runs <- as.integer(Sys.getenv("BENCH_RUNS", "3"))
ref <- readLines(file.path(buildsDir, "ref.rev"))
out <- list()
for (run in seq_len(runs)) for (shape in names(shapes)) {
  x <- prep(makeShape(shape)); m <- shapes[[shape]]$margin
  cat(sprintf("== run %d: %s\n", run, shape))
  for (task in c("dup", "grp", "any")) {
    fs <- lapply(c("ref", "head"), function(b) { sym <- build(b)[[task]]; function() .Call(sym, x, m, FALSE) })
    t <- timeTurns(fs)
    stopifnot(identical(t[[1]]$result, t[[2]]$result))
    out[[length(out) + 1L]] <- data.frame(run = run, shape = shape, task = task,
                                          ref = t[[1]]$time, head = t[[2]]$time)
  }
  rm(x); invisible(gc())
}
out <- do.call(rbind, out)
out$ratio <- out$head / out$ref
tab <- do.call(rbind, lapply(split(out, list(out$shape, out$task), drop = TRUE), function(d)
  data.frame(shape = d$shape[1], task = d$task[1], ref = median(d$ref), head = median(d$head),
             ratio = median(d$ratio), lo = min(d$ratio), hi = max(d$ratio))))
tab <- tab[order(match(tab$shape, names(shapes)), match(tab$task, c("dup", "grp", "any"))), ]
cat(sprintf("\n%d passes, %s; revision %s against this tree; load before: %s\n\n", runs,
            format(Sys.time(), "%Y-%m-%d %H:%M"), ref, paste(scan("/proc/loadavg", "", 3, quiet = TRUE), collapse = " ")))
cat(sprintf("| shape | task | %s s | this tree s | ratio (median of passes) | ratio range |\n|---|---|---|---|---|---|\n", ref))
cat(sprintf("| %s | %s | %.4f | %.4f | %.2f | %.2f-%.2f |\n", tab$shape, tab$task, tab$ref, tab$head,
            tab$ratio, tab$lo, tab$hi), sep = "")
