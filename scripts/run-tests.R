# Runs the testthat suite against the installed package and prints testthat's
# counts as the last line. Exit status 1 when anything failed.
library(testthat)
Sys.setenv(NOT_CRAN = "true")
res <- test_dir("tests/testthat", package = "tolvane", load_package = "installed",
                reporter = "summary", stop_on_failure = FALSE)
df <- as.data.frame(res)
failed <- sum(df$failed) + sum(df$error)
# CI reads the last line, which is the plain "N passed, N failed".
cat(sprintf("%d skipped\n", sum(df$skipped)))
cat(sprintf("%d passed, %d failed\n", sum(df$passed), failed))
quit(status = if (failed > 0) 1L else 0L)
