# First calls of a session (make first): each call in a fresh R process
# (callr), on a CPU of its own, beside the single-thread peers' first calls,
# with their input built before the clock (engine) and with their conversion
# from the matrix counted. BENCH_FIRST_RUNS processes per cell (default 5);
# the figure is their median, with the range. Writes bench/FIRST.md.
suppressPackageStartupMessages(library(callr))
runs <- as.integer(Sys.getenv("BENCH_FIRST_RUNS", "5"))
cpu <- Sys.getenv("BENCH_CPU", "")
lib <- .libPaths()[1]

# The shapes: their data, made the same way in every process.
shapes <- list(
  `int 1e7 x 2 random` = quote(matrix(sample.int(.Machine$integer.max, 2e7, TRUE), ncol = 2)),
  `int 1e6 x 5, values 1..50` = quote(matrix(sample.int(50L, 5e6, TRUE), ncol = 5)),
  `int 1e7 x 2, 3,000 values a column` = quote(matrix(sample.int(3000L, 2e7, TRUE), ncol = 2)))
# task -> tool -> list(prepare = input from x, call = the timed call on it)
calls <- list(
  duplicated = list(
    tolvane = list(quote(x), quote(tolvane::duplicated(d))),
    `data.table (engine)` = list(quote(data.table::as.data.table(x)), quote(duplicated(d))),
    data.table = list(quote(x), quote(duplicated(data.table::as.data.table(d)))),
    `vctrs (engine)` = list(quote(as.data.frame(x)), quote(vctrs::vec_duplicate_detect(d))),
    vctrs = list(quote(x), quote(vctrs::vec_duplicate_detect(as.data.frame(d))))),
  grpDuplicated = list(
    tolvane = list(quote(x), quote(tolvane::grpDuplicated(d))),
    `collapse (engine)` = list(quote(collapse::qDF(x)), quote(collapse::group(d))),
    collapse = list(quote(x), quote(collapse::group(collapse::qDF(d)))),
    `vctrs (engine)` = list(quote(as.data.frame(x)), quote(vctrs::vec_group_id(d)))),
  matchRows = list(
    tolvane = list(quote(list(x, x[sample.int(nrow(x), nrow(x) %/% 10), ])),
                   quote(tolvane::matchRows(d[[1]], d[[2]]))),
    `vctrs (engine)` = list(quote(list(as.data.frame(x), as.data.frame(x[sample.int(nrow(x), nrow(x) %/% 10), ]))),
                            quote(vctrs::vec_match(d[[1]], d[[2]])))))
cells <- list(
  list("int 1e7 x 2 random", "duplicated"), list("int 1e6 x 5, values 1..50", "duplicated"),
  list("int 1e7 x 2, 3,000 values a column", "grpDuplicated"),
  list("int 1e7 x 2 random", "matchRows"))

oneCall <- function(lib, make, prepare, call, cpu) {
  if (nzchar(cpu)) system2("taskset", c("-cp", cpu, Sys.getpid()), stdout = FALSE)
  suppressPackageStartupMessages({
    library(tolvane, lib.loc = lib)
    library(data.table); library(vctrs); library(collapse)
  })
  data.table::setDTthreads(1L)
  sc <- get0("set_collapse", asNamespace("collapse"))
  if (!is.null(sc)) sc(nthreads = 1L)
  set.seed(1)
  x <- eval(make)
  d <- eval(prepare)
  invisible(gc())
  t <- proc.time()
  r <- eval(call)
  first <- (proc.time() - t)[c("elapsed", "user.self", "sys.self")]
  # Then warm: the median of three more calls in the same process.
  warm <- median(vapply(1:3, function(k) system.time(eval(call))[["elapsed"]], 0))
  c(first, warm = warm)
}

rows <- list()
for (cell in cells) {
  shape <- cell[[1]]; task <- cell[[2]]
  for (tool in names(calls[[task]])) {
    v <- vapply(seq_len(runs), function(k)
      callr::r(oneCall, list(lib, shapes[[shape]], calls[[task]][[tool]][[1]],
                             calls[[task]][[tool]][[2]], cpu)), numeric(4))
    s <- v[1, ]
    cat(sprintf("%s | %s | %s: %.3f (%.3f-%.3f)\n", shape, task, tool, median(s), min(s), max(s)))
    rows[[length(rows) + 1]] <- data.frame(shape = shape, task = task, tool = tool,
                                           seconds = median(s), lo = min(s), hi = max(s),
                                           user = median(v[2, ]), sys = median(v[3, ]),
                                           warm = median(v[4, ]))
  }
}
res <- do.call(rbind, rows)
ours <- ave(ifelse(res$tool == "tolvane", res$seconds, NA), res$shape, res$task,
            FUN = function(v) v[!is.na(v)][1])
res$ratio <- ours / res$seconds
oursWarm <- ave(ifelse(res$tool == "tolvane", res$warm, NA), res$shape, res$task,
                FUN = function(v) v[!is.na(v)][1])
res$warmRatio <- oursWarm / res$warm
md <- c("# First calls", "",
        sprintf("Each figure: the median of %d fresh R processes (callr), range in brackets; %s.", runs,
                if (nzchar(cpu)) sprintf("each pinned to CPU %s", cpu) else "not pinned"),
        "Peers on one thread. \"engine\": the peer's input built before the clock; without it,",
        "the conversion from the matrix is counted. ratio: our time / the tool's. user and",
        "system: the medians of the call's processor time in user space and in the kernel",
        "(mostly the faults of fresh pages, which move from run to run on this VM). warm: the",
        "median of three more calls in the same process, and our warm time / the tool's.", "",
        sprintf("Machine: %s; R %s; data.table %s, vctrs %s, collapse %s.",
                trimws(sub(".*: ", "", grep("model name", readLines("/proc/cpuinfo"), value = TRUE)[1])),
                getRversion(), packageVersion("data.table"), packageVersion("vctrs"),
                packageVersion("collapse")), "",
        "| shape | call | tool | first call s | ratio | user | system | warm s | warm ratio |",
        "|---|---|---|---:|---:|---:|---:|---:|---:|",
        sprintf("| %s | %s | %s | %.3f (%.3f-%.3f) | %.2f | %.3f | %.3f | %.4f | %.2f |", res$shape,
                res$task, res$tool, res$seconds, res$lo, res$hi, res$ratio, res$user, res$sys,
                res$warm, res$warmRatio))
writeLines(md, "bench/FIRST.md")
