# The answers of each single-opt-out build (loaded as a second copy of the
# library, its routines called through their symbols) against the
# installed full build's, on the battery of the tests. Prints one line per
# build and "N passed, N failed" last; exits non-zero on a difference.
# Usage: Rscript optouts.R DIR NAME ...
args <- commandArgs(trailingOnly = TRUE)
dir <- args[1]
names <- args[-1]
suppressPackageStartupMessages(library(tolvane))
source("tests/testthat/helper-battery.R")

answers <- function(call) {
  res <- list()
  for (nm in names(bm)) {
    x <- bm[[nm]]
    if (is.character(x)) x <- enc2utf8(x)
    for (margin in 1:2) for (fromLast in c(FALSE, TRUE)) {
      rev <- if (margin == 1L) x[nrow(x):1, , drop = FALSE] else x[, ncol(x):1, drop = FALSE]
      res[[paste(nm, margin, fromLast)]] <- list(
        call("dupVornHash", x, margin, fromLast), call("anyDupVornHash", x, margin, fromLast),
        call("grpDupVornHash", x, margin, fromLast), call("matchVornHash", x, rev, margin, NA_integer_))
    }
  }
  res
}
bm <- batteryMatrices()
full <- answers(function(f, ...) .Call(f, ..., PACKAGE = "tolvane"))
passed <- 0L
failed <- 0L
for (name in names) {
  so <- file.path(dir, name, "tolvane", "libs", paste0("tolvane", .Platform$dynlib.ext))
  d <- dyn.load(so)
  same <- identical(answers(function(f, ...) .Call(getNativeSymbolInfo(f, PACKAGE = d), ...)), full)
  cat(sprintf("without %-11s %s\n", name, if (same) "same answers" else "DIFFERENT ANSWERS"))
  if (same) passed <- passed + 1L else failed <- failed + 1L
}
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed) 1L else 0L)
