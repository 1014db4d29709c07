# Protection and the .Call boundary: every routine under gctorture, and a grid
# of malformed arguments in a child process, where a crash shows as a lost
# process.

test_that("every routine on every storage type survives gctorture", {
  skip_on_cran()
  small <- lapply(fixtures, function(x) x[c(1, 2, 7, 3), 1:3])
  expected <- lapply(small, function(x) list(callDup(x, 1L, FALSE), callAny(x, 2L, TRUE),
                                             callGrp(x, 1L, TRUE), callGrp(x, 2L, FALSE),
                                             duplicated(x), unique(x, MARGIN = 2),
                                             grpDuplicated(x)))
  got <- local({
    gctorture(TRUE)
    on.exit(gctorture(FALSE))
    lapply(small, function(x) list(callDup(x, 1L, FALSE), callAny(x, 2L, TRUE),
                                   callGrp(x, 1L, TRUE), callGrp(x, 2L, FALSE),
                                   duplicated(x), unique(x, MARGIN = 2),
                                   grpDuplicated(x)))
  })
  expect_identical(got, expected)
})

test_that("malformed arguments give an error or an answer, never a crash", {
  skip_on_cran()
  # Every routine on every mix of malformed arguments; the child must live
  # through all of them and answer small calls rightly afterwards.
  res <- inChild(function() {
    valid <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3)
    xs <- list(NULL, sum, globalenv(), list(1, 2), 1:6, array(1:8, c(2, 2, 2)),
               structure(c(1, 2, 1, 2), dim = c(2, 2)),   # R stores the dim as integer
               matrix(list(1, 2), 1), quote(a), valid, valid > 1L, valid + 0.5,
               valid + 0i, as.raw(valid), matrix(as.character(valid), 3))
    dim(xs[[length(xs) - 1L]]) <- dim(valid)
    margins <- list(0L, 3L, -1L, NA, NA_real_, .Machine$integer.max, "1", NULL, integer(),
                    1L, 2L, 2.5)
    flags <- list("TRUE", NULL, logical(), 1L, NA, TRUE, FALSE)
    try1 <- function(...) tryCatch(.Call(..., PACKAGE = "tolvane"), error = function(e) NULL)
    for (f in c("dupVorn", "anyDupVorn", "grpDupVorn", "keptVorn"))
      for (x in xs) for (m in margins) for (fl in flags) try1(f, x, m, fl)
    for (found in list(NULL, 0L, 2L, -1L, 99L, NA_integer_, "1"))
      for (x in xs) for (m in margins) for (fl in flags) try1("utf8Needed", x, m, fl, found)
    for (x in c(xs, flags)) try1("keptUnits", x)
    # Pairs of matrices, some of other types or lengths than each other.
    nomatches <- list(NA_integer_, 0L, 1.5, "0", NULL, 1:2)
    for (x in xs) for (table in xs[c(1, 5, 10:15)]) for (m in margins[c(1, 4, 8, 10, 11)])
      for (nm in nomatches) try1("matchVorn", x, table, m, nm)
    for (x in xs) for (y in xs[c(1, 5, 10:15)]) for (m in margins[c(1, 4, 8, 10, 11)])
      for (op in list(1L, 2L, 3L, 0L, 4L, NA_integer_, "1", NULL, 1:2)) try1("setOpVorn", x, y, m, op)
    TRUE
  })
  expect_true(res$value)
  expect_true(res$after)
})
