# Matching and the set operations (make match): x of 1e6 x 3 rows against a
# table of 1e5 x 3 (bench/defs.R, makeMatch()), ours beside vctrs on data
# frames built beforehand and with their conversion counted, and
# data.table. BENCH_RUNS passes (default 3), the tools taking turns within
# each; each figure is the median of the passes' medians, with the range.
# Writes bench/MATCH.md.
source("bench/defs.R")
runs <- as.integer(Sys.getenv("BENCH_RUNS", "3"))
ops <- list(
  match = list(
    tolvane = function(d, f) matchRows(d$x, d$table),
    `vctrs (frames built)` = function(d, f) vec_match(f$x, f$table),
    vctrs = function(d, f) vec_match(as.data.frame(d$x), as.data.frame(d$table)),
    data.table = function(d, f) {
      tx <- as.data.table(d$x); tt <- as.data.table(d$table)
      tt[, row := .I]
      tt[tx, on = names(tx), row, mult = "first"]
    }),
  intersect = list(
    tolvane = function(d, f) intersectRows(d$x, d$table),
    `vctrs (frames built)` = function(d, f) vec_set_intersect(f$x, f$table),
    vctrs = function(d, f) vec_set_intersect(as.data.frame(d$x), as.data.frame(d$table)),
    data.table = function(d, f) fintersect(as.data.table(d$x), as.data.table(d$table))),
  setdiff = list(
    tolvane = function(d, f) setdiffRows(d$x, d$table),
    `vctrs (frames built)` = function(d, f) vec_set_difference(f$x, f$table),
    vctrs = function(d, f) vec_set_difference(as.data.frame(d$x), as.data.frame(d$table)),
    data.table = function(d, f) fsetdiff(as.data.table(d$x), as.data.table(d$table))),
  union = list(
    tolvane = function(d, f) unionRows(d$x, d$table),
    `vctrs (frames built)` = function(d, f) vec_set_union(f$x, f$table),
    vctrs = function(d, f) vec_set_union(as.data.frame(d$x), as.data.frame(d$table)),
    data.table = function(d, f) funion(as.data.table(d$x), as.data.table(d$table))))
rows <- list()
for (type in c("integer", "double")) for (absent in c("wide", "few")) {
  d <- makeMatch(type, absent)
  f <- list(x = as.data.frame(d$x), table = as.data.frame(d$table))
  for (op in names(ops)) {
    tools <- ops[[op]]
    per <- replicate(runs, {
      r <- timeTurns(lapply(tools, function(g) function() g(d, f)))
      vapply(r, function(e) if (inherits(e, "error")) NA_real_ else e$time, 0)
    })
    for (k in seq_along(tools))
      rows[[length(rows) + 1]] <- data.frame(type = type, absent = absent, op = op,
                                             tool = names(tools)[k], seconds = median(per[k, ]),
                                             lo = min(per[k, ]), hi = max(per[k, ]))
  }
}
res <- do.call(rbind, rows)
key <- paste(res$type, res$absent, res$op)
ours <- res$seconds[res$tool == "tolvane"][match(key, key[res$tool == "tolvane"])]
res$ratio <- ours / res$seconds
md <- c("# Matching and set operations", "",
        sprintf("x: %s x 3 rows, half of them drawn from the table's %s x 3 rows; the other half",
                format(1e6 * scale, big.mark = ","), format(1e5 * scale, big.mark = ",")),
        "\"wide\": from the whole integer range (rnorm() for doubles), nearly all distinct;",
        "\"few\": from the table's pool of 60 values a column, repeating one another.",
        sprintf("Each figure: median of %d passes (tools in turns, each pass the median of its repeats), range in brackets.", runs),
        "ratio: our time / the tool's. \"frames built\": vctrs on data frames made before the clock.",
        sprintf("R %s; vctrs %s, data.table %s (1 thread).", getRversion(), packageVersion("vctrs"),
                packageVersion("data.table")), "",
        "| type | absent half | operation | tool | seconds | ratio |", "|---|---|---|---|---:|---:|",
        sprintf("| %s | %s | %s | %s | %s (%s-%s) | %.2f |", res$type, res$absent, res$op, res$tool,
                formatC(res$seconds, format = "f", digits = 4), formatC(res$lo, format = "f", digits = 4),
                formatC(res$hi, format = "f", digits = 4), res$ratio))
writeLines(md, "bench/MATCH.md")
