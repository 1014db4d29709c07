# Instructions, branch mispredictions and cache misses a row, for ours,
# collapse::group and the container's floor, on the shapes of
# bench/PROFILE.md's instruction counts. The machines here give no hardware
# counters, so callgrind simulates them: its branch predictor and its two
# cache levels (level 1 and the last level, set to this CPU's sizes; no
# level 2) are models, good for comparing the tools on one input rather
# than for the machine's own figures.
#
# A warm call is the difference between a process that makes one call and
# one that makes two, each counting only inside the tool's C entry point;
# the floor's scans are counted the same way (its rounds, the other work
# between them left out). Run with `make simulate`; writes bench/SIMULATE.md.

args <- commandArgs(TRUE)
valgrind <- Sys.which("valgrind")
if (!nzchar(valgrind)) stop("valgrind is not installed")
floorBin <- Sys.getenv("BENCH_FLOOR")
if (!nzchar(floorBin) || !file.exists(floorBin)) stop("BENCH_FLOOR must name the built floor")
out <- if (length(args)) args[1] else "bench/SIMULATE.md"

# Integer matrices, their elements drawn from `values` (NULL: any integer).
shapes <- list(
  list(name = "int 1e4 x 2, values 1..50", rows = 1e4, cols = 2, values = 1:50),
  list(name = "int 1e5 x 2, random", rows = 1e5, cols = 2, values = NULL),
  list(name = "int 1e6 x 4, values 0..15", rows = 1e6, cols = 4, values = 0:15),
  list(name = "int 1e5 x 50, values 1..3", rows = 1e5, cols = 50, values = 1:3)
)

makeMatrix <- function(s) {
  set.seed(1)
  n <- s$rows * s$cols
  v <- if (is.null(s$values)) sample.int(.Machine$integer.max, n, TRUE) else
    sample(s$values, n, TRUE)
  matrix(as.integer(v), s$rows, s$cols)
}

cacheArgs <- c("--cache-sim=yes", "--branch-sim=yes",
               "--I1=32768,8,64", "--D1=49152,12,64", "--LL=33554432,16,64")

# Totals of every event in a callgrind output file.
readTotals <- function(file) {
  lines <- readLines(file)
  events <- strsplit(sub("^events: ", "", grep("^events: ", lines, value = TRUE)[1]), " ")[[1]]
  total <- grep("^(summary|totals): ", lines, value = TRUE)[1]
  v <- as.numeric(strsplit(sub("^(summary|totals): ", "", total), " ")[[1]])
  setNames(c(v, rep(0, length(events) - length(v))), events)
}

dir <- tempfile("simulate")
dir.create(dir)

# One R process under callgrind, counting inside `fn` only, making `calls`
# calls of the tool on the matrix in `file`.
runR <- function(tool, file, calls) {
  fn <- if (tool == "ours") "dupVornHash" else "groupVec"
  script <- file.path(dir, "child.R")
  writeLines(c(
    sprintf('x <- readRDS("%s")', file),
    if (tool == "ours") c('invisible(loadNamespace("tolvane"))', 'f <- getNativeSymbolInfo("dupVorn", "tolvane")',
                          'go <- function() .Call(f, x, 1L, FALSE)')
    else c('suppressMessages(library(collapse))', 'd <- as.data.frame(x)',
           'go <- function() collapse::group(d)'),
    sprintf('for (k in seq_len(%d)) { gc(FALSE); invisible(go()) }', calls)
  ), script)
  cg <- file.path(dir, sprintf("cg.%s.%d", tool, calls))
  vg <- paste(c(valgrind, "--tool=callgrind", cacheArgs, "--collect-atstart=no",
                paste0("--toggle-collect=", fn), paste0("--callgrind-out-file=", cg)),
              collapse = " ")
  log <- paste0(cg, ".log")
  status <- system2(file.path(R.home("bin"), "R"),
                    c("-d", shQuote(vg), "--vanilla", "--no-echo", "-f", script),
                    stdout = log, stderr = log)
  if (status != 0 || !file.exists(cg))
    stop("callgrind run failed: ", tool, " ", calls, "\n", paste(tail(readLines(log), 10), collapse = "\n"))
  readTotals(cg)
}

# The floor on the same rows, its bucket array first grown by the shape's
# distinct rows (ours has held them since its first call); `rounds` rounds
# of each kind, the other work between them not counted.
runFloor <- function(s, file, distinct, rounds) {
  cg <- file.path(dir, sprintf("cg.floor.%d", rounds))
  status <- system2(valgrind, c("--tool=callgrind", cacheArgs, "--collect-atstart=no",
                                shQuote("--toggle-collect=*scan<*"), shQuote("--toggle-collect=*otherWork*"),
                                paste0("--callgrind-out-file=", cg), floorBin, "int",
                                as.integer(c(s$rows, s$cols, 0, rounds)), file, as.integer(distinct)),
                    stdout = FALSE, stderr = paste0(cg, ".log"))
  if (status != 0 || !file.exists(cg))
    stop("callgrind run of the floor failed\n", paste(tail(readLines(paste0(cg, ".log")), 10), collapse = "\n"))
  readTotals(cg)
}

perRow <- function(t, rows) c(
  instructions = t[["Ir"]] / rows,
  `branches mispredicted` = (t[["Bcm"]] + t[["Bim"]]) / rows,
  `L1 data misses` = (t[["D1mr"]] + t[["D1mw"]]) / rows,
  `last-level misses` = (t[["DLmr"]] + t[["DLmw"]]) / rows
)

rows <- list()
for (s in shapes) {
  x <- makeMatrix(s)
  distinct <- sum(!duplicated(x))
  rds <- file.path(dir, "x.rds")
  bin <- file.path(dir, "x.bin")
  saveRDS(x, rds, compress = FALSE)
  writeBin(as.vector(x), bin)
  for (tool in c("ours", "collapse")) {
    warm <- runR(tool, rds, 2) - runR(tool, rds, 1)
    rows[[length(rows) + 1]] <- c(list(shape = s$name, distinct = distinct, tool = tool),
                                  as.list(perRow(warm, s$rows)))
  }
  # Rounds r make 2r + 1 scans; three against one, four scans.
  scans <- runFloor(s, bin, distinct, 3) - runFloor(s, bin, distinct, 1)
  rows[[length(rows) + 1]] <- c(list(shape = s$name, distinct = distinct, tool = "floor"),
                                as.list(perRow(scans / 4, s$rows)))
  cat("done:", s$name, "\n")
}

tab <- do.call(rbind, lapply(rows, as.data.frame, check.names = FALSE))
fmt <- function(v) vapply(v, function(e) formatC(e, format = "f", digits = if (e < 10) 2 else 1), "")
md <- c(
  "# Simulated counts a row: instructions, mispredictions, cache misses",
  "",
  sprintf("Made by `make simulate` (bench/simulate.R) on %s, %s, valgrind %s.",
          format(Sys.Date()), R.version.string,
          sub("^valgrind-", "", system2(valgrind, "--version", stdout = TRUE))),
  "callgrind's models, not the machine's counters (which this VM does not give):",
  "a level 1 data cache of 48 KB (12 ways), a last level of 32 MB (16 ways), no",
  "level 2, and a simple branch predictor. A warm call of `duplicated()`'s routine",
  "(ours) and of `collapse::group()` on a data frame built beforehand (its",
  "`groupVec`), the floor's scan of the same rows in a table grown as ours is.",
  "Ours and collapse have a garbage collection before each call, the floor only",
  "a sort of 64 KB between its rounds, which leaves its data in the last level.",
  "Under valgrind the system reports a level 2 cache of 256 KB, so ours takes its",
  "look-ahead from smaller tables than on the machine (the first shape's among them).",
  "",
  "| shape | distinct | tool | instructions | branches mispredicted | L1 data misses | last-level misses |",
  "|---|---:|---|---:|---:|---:|---:|",
  sprintf("| %s | %s | %s | %s | %s | %s | %s |", tab$shape,
          format(tab$distinct, big.mark = ","), tab$tool, fmt(tab$instructions),
          fmt(tab$`branches mispredicted`), fmt(tab$`L1 data misses`),
          fmt(tab$`last-level misses`))
)
writeLines(md, out)
cat(md, sep = "\n")
