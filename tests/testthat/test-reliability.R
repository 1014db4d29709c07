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
  lib <- dirname(find.package("tolvane"))
  out <- callr_like(sprintf('
    library(tolvane, lib.loc = "%s")
    valid <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3)
    xs <- list(NULL, sum, globalenv(), list(1, 2), 1:6, array(1:8, c(2, 2, 2)),
               structure(c(1, 2, 1, 2), dim = c(2, 2)),   # R stores the dim as integer
               matrix(list(1, 2), 1), quote(a), valid, valid > 1L, valid + 0.5,
               valid + 0i, as.raw(valid), matrix(as.character(valid), 3))
    dim(xs[[length(xs) - 1L]]) <- dim(valid)
    margins <- list(0L, 3L, -1L, NA, NA_real_, .Machine$integer.max, "1", NULL, integer(),
                    1L, 2L, 2.5)
    flags <- list("TRUE", NULL, logical(), 1L, NA, TRUE, FALSE)
    n <- 0L; errors <- 0L
    for (f in c("dupVorn", "anyDupVorn", "grpDupVorn"))
      for (x in xs) for (m in margins) for (fl in flags) {
        n <- n + 1L
        r <- tryCatch(.Call(f, x, m, fl, PACKAGE = "tolvane"), error = function(e) NULL)
        if (is.null(r)) errors <- errors + 1L
      }
    for (found in list(NULL, 0L, 2L, -1L, 99L, NA_integer_, "1"))
      for (x in xs) for (m in margins) for (fl in flags) {
        n <- n + 1L
        r <- tryCatch(.Call("utf8Needed", x, m, fl, found, PACKAGE = "tolvane"),
                      error = function(e) NULL)
        if (is.null(r)) errors <- errors + 1L
      }
    for (x in c(xs, flags)) {
      n <- n + 1L
      r <- tryCatch(.Call("keptUnits", x, PACKAGE = "tolvane"), error = function(e) NULL)
      if (is.null(r)) errors <- errors + 1L
    }
    cat("CALLS", n, "ERRORS", errors, "\\n")
    ok <- identical(.Call("dupVorn", valid, 1L, FALSE, PACKAGE = "tolvane"), c(FALSE, FALSE, TRUE)) &&
      identical(.Call("anyDupVorn", valid, 2L, FALSE, PACKAGE = "tolvane"), 0L) &&
      identical(.Call("grpDupVorn", valid, 1L, TRUE, PACKAGE = "tolvane"),
                structure(c(1L, 2L, 1L), nlevels = 2L))
    cat("AFTER", ok, "\\n")', lib))
  expect_match(out, "CALLS 12622 ERRORS [0-9]+", label = out)
  expect_match(out, "AFTER TRUE", fixed = TRUE, label = out)
  expect_match(out, "[exit status 0]", fixed = TRUE, label = out)
})
