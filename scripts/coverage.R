# Line coverage of the R code and of the C++ (through gcov) by the testthat
# suite, per file, and the totals. Run with `make coverage`.
suppressPackageStartupMessages(library(covr))
Sys.setenv(NOT_CRAN = "true", TOLVANE_SRC = file.path(getwd(), "src"))
cov <- package_coverage(".", type = "tests", quiet = TRUE)
df <- as.data.frame(cov)
df <- df[!grepl("^tests/", df$filename), ]
lines <- unique(df[, c("filename", "first_line", "last_line", "value")])
byFile <- do.call(rbind, lapply(split(lines, lines$filename), function(d) {
  hit <- tapply(d$value > 0, d$first_line, any)
  data.frame(file = d$filename[1], lines = length(hit), covered = sum(hit))
}))
byFile$percent <- round(100 * byFile$covered / byFile$lines, 1)
byFile$kind <- ifelse(grepl("^R/", byFile$file), "R", "C++")
print(byFile[order(byFile$kind, byFile$file), c("file", "lines", "covered", "percent")],
      row.names = FALSE)
for (k in c("R", "C++")) {
  d <- byFile[byFile$kind == k, ]
  cat(sprintf("%s: %.1f%% of %d lines\n", k, 100 * sum(d$covered) / sum(d$lines), sum(d$lines)))
}
cat(sprintf("total: %.1f%%\n", percent_coverage(cov)))
never <- lines[lines$value == 0, c("filename", "first_line")]
never <- never[!duplicated(never), ]
if (nrow(never)) {
  cat("\nLines the suite never runs:\n")
  for (f in unique(never$filename)) {
    src <- readLines(f)
    for (l in sort(never$first_line[never$filename == f]))
      cat(sprintf("  %s:%d  %s\n", f, l, trimws(src[l])))
  }
}
