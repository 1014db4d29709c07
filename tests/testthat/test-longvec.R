# Matrices of more than 2^31 - 1 elements whose dimensions each fit in an
# int: a 3 x 800,000,000 raw matrix (2.4 GB, and up to 3.2 GB per result).
# Opt in with TOLVANE_LONG_TESTS=true (make longvec); it needs about 12 GB.

test_that("a 3 x 8e8 raw matrix gives right answers by rows and by columns", {
  skip_if_not(identical(Sys.getenv("TOLVANE_LONG_TESTS"), "true"),
              "set TOLVANE_LONG_TESTS=true to run the long-vector test")
  K <- 1000L                     # distinct columns, repeated in order
  n <- 8e8L
  j <- 0:(K - 1L)
  block <- as.raw(rbind(j %% 256L, j %/% 256L, j %% 256L))   # row 3 equals row 1
  x <- rep(block, n %/% K)
  dim(x) <- c(3L, n)
  expect_gt(length(x), .Machine$integer.max)

  # By rows: three rows of 8e8 elements each, rows 1 and 3 equal.
  expect_identical(callDup(x, 1L, FALSE), c(FALSE, FALSE, TRUE))
  expect_identical(callDup(x, 1L, TRUE), c(TRUE, FALSE, FALSE))
  expect_identical(callAny(x, 1L, FALSE), 3L)
  expect_identical(callAny(x, 1L, TRUE), 1L)
  expect_identical(callGrp(x, 1L, FALSE), structure(c(1L, 2L, 1L), nlevels = 2L))

  # By columns: the first K are new, every later one repeats.
  idx <- sort(c(1:(2 * K), sample.int(n, 1e5), (n - 2 * K):n))
  d <- callDup(x, 2L, FALSE)
  expect_identical(sum(d), n - K)
  expect_identical(d[idx], idx > K)
  rm(d)
  d <- callDup(x, 2L, TRUE)
  expect_identical(sum(d), n - K)
  expect_identical(d[idx], idx <= n - K)
  rm(d)
  expect_identical(callAny(x, 2L, FALSE), K + 1L)
  expect_identical(callAny(x, 2L, TRUE), n - K)
  g <- callGrp(x, 2L, FALSE)
  expect_identical(attr(g, "nlevels"), K)
  expect_identical(as.vector(g[idx]), (idx - 1L) %% K + 1L)
  rm(g)
  g <- callGrp(x, 2L, TRUE)
  expect_identical(attr(g, "nlevels"), K)
  expect_identical(as.vector(g[idx]), K - (idx - 1L) %% K)
})

test_that("a scan of 2^31 - 1 units whose table passes the look-ahead's start at its end", {
  skip_if_not(identical(Sys.getenv("TOLVANE_LONG_TESTS"), "true"),
              "set TOLVANE_LONG_TESTS=true to run the long-vector test")
  # Rows of two bytes: every row but the last K is (0, 0), so the table
  # holds one entry until the distinct rows come, and reaches the entries
  # where the look-ahead starts (for rows of two lines, read from the code)
  # 17 rows before the end. The last two rows repeat earlier distinct ones.
  # The positions there plus the look-ahead's distances pass 2^31 - 1.
  n <- .Machine$integer.max
  K <- as.integer(codeConstants()[["aheadFromTwoLines"]]) + 16L
  ids <- c(seq_len(K - 2L), 7L, K - 2L)          # distinct, then two repeats
  x <- raw(2 * n)
  tail <- seq.int(n - K + 1L, n)
  x[tail] <- as.raw(ids %/% 256L)
  x[n + as.numeric(tail)] <- as.raw(ids %% 256L)
  dim(x) <- c(n, 2L)

  d <- callDup(x, 1L, FALSE)
  expect_identical(sum(d), n - K - 1L + 2L)
  expect_identical(d[c(1L, 2L, n - K, tail)], c(FALSE, TRUE, TRUE, rep(FALSE, K - 2L), TRUE, TRUE))
  rm(d)
  expect_identical(callAny(x, 1L, FALSE), 2L)
  g <- callGrp(x, 1L, FALSE)
  expect_identical(attr(g, "nlevels"), K - 1L)
  expect_identical(as.vector(g[c(1L, n - K, tail)]), c(1L, 1L, ids + 1L))
})
