# Element equality as the routines see it: pairs of rows that must be found
# equal, or must not be. Then the hash itself, through a small C++ program.

dblBits <- function(hex) readBin(as.raw(strtoi(substring(hex, seq(15, 1, -2), seq(16, 2, -2)), 16L)),
                                 "double", size = 8L, endian = "little")

test_that("element equality follows the NA, NaN, -0 and string rules", {
  naSign <- dblBits("fff00000000007a2")      # NA with other bits set
  naQuiet <- dblBits("7ff80000000007a2")
  nanNeg <- dblBits("fff8000000000000")      # NaN with the sign bit
  nanPay <- dblBits("7ff8000000000123")      # NaN with a payload
  cases <- list(
    # row a, row b, equal?
    list(c(1, -0), c(1, 0), TRUE),
    list(c(NA, 1), c(NA, 1), TRUE),
    list(c(NA, 1), c(NaN, 1), FALSE),
    list(c(NaN, 1), c(nanNeg, 1), TRUE),
    list(c(nanPay, 1), c(NaN, 1), TRUE),
    list(c(NA, 1), c(naSign, 1), TRUE),
    list(c(naQuiet, 2), c(NA, 2), TRUE),
    list(c(1, 2), c(1, 2 + 2^-50), FALSE),
    list(c(0.1 + 0.2, 1), c(0.3, 1), FALSE),
    list(c(Inf, -Inf), c(Inf, -Inf), TRUE),
    list(c(complex(real = NA, imaginary = 0), 1i), c(complex(real = NA, imaginary = 0), 1i), TRUE),
    list(c(complex(real = 1, imaginary = NaN), 0i), c(complex(real = 1, imaginary = NA), 0i), FALSE),
    list(c(complex(real = -0, imaginary = 0), 1i), c(0i, 1i), TRUE),
    list(c(NA_integer_, 3L), c(NA_integer_, 3L), TRUE),
    list(c(NA_integer_, 3L), c(0L, 3L), FALSE),
    list(c(NA, TRUE), c(NA, TRUE), TRUE),
    list(c(NA, "a"), c(NA, "a"), TRUE),
    list(c(NA, "a"), c("NA", "a"), FALSE),
    list(c("", "a"), c("", "a"), TRUE),
    list(as.raw(c(0, 255)), as.raw(c(0, 255)), TRUE),
    list(as.raw(c(0, 255)), as.raw(c(0, 254)), FALSE)
  )
  for (cs in cases) {
    x <- rbind(cs[[1]], cs[[2]])
    label <- paste(deparse(cs[1:2]), collapse = "")
    for (fromLast in c(FALSE, TRUE)) {
      expect_identical(callAny(x, 1L, fromLast), if (cs[[3]]) if (fromLast) 1L else 2L else 0L,
                       label = label)
      expect_identical(callAny(t(x), 2L, fromLast), callAny(x, 1L, fromLast), label = label)
    }
    expect_identical(attr(callGrp(x), "nlevels"), if (cs[[3]]) 1L else 2L, label = label)
  }
})

test_that("doubles and complex numbers compare by the same rules at every place of short and long rows", {
  # Rows of one to five elements are compared by their bits first, longer
  # ones element by element: each pair of elements at each place of a row
  # of 1 to 6 elements, the other places equal. Unequal rows reach the
  # comparison only when their hashes collide, so hash_props checks it
  # directly as well.
  pairs <- list(
    list(0, -0, TRUE), list(NaN, dblBits("7ff8000000000123"), TRUE),
    list(NA_real_, dblBits("fff00000000007a2"), TRUE), list(NA_real_, NaN, FALSE),
    list(1, 1 + 2^-52, FALSE), list(2.5, 2.5, TRUE),
    list(complex(real = -0, imaginary = NaN), complex(real = 0, imaginary = -NaN), TRUE),
    list(complex(real = 1, imaginary = NA), complex(real = 1, imaginary = NaN), FALSE),
    list(complex(real = 1, imaginary = 2), complex(real = 1, imaginary = 3), FALSE))
  for (pr in pairs) for (len in 1:6) for (at in seq_len(len)) {
    v <- rep(pr[[1]], len)
    v[-at] <- 7
    x <- matrix(c(v, v), 2, byrow = TRUE)
    x[2, at] <- pr[[2]]
    label <- sprintf("%s at %d of %d", paste(deparse(pr[1:2]), collapse = ""), at, len)
    expect_identical(callAny(x, 1L, FALSE), if (pr[[3]]) 2L else 0L, label = label)
    expect_identical(attr(callGrp(t(x), 2L), "nlevels"), if (pr[[3]]) 1L else 2L, label = label)
  }
})

test_that("logical and integer matrices with the same values give the same answers", {
  l <- fixtures$logical
  i <- l
  storage.mode(i) <- "integer"
  for (margin in 1:2) for (fromLast in c(FALSE, TRUE)) {
    expect_identical(callDup(l, margin, fromLast), callDup(i, margin, fromLast))
    expect_identical(callAny(l, margin, fromLast), callAny(i, margin, fromLast))
    expect_identical(callGrp(l, margin, fromLast), callGrp(i, margin, fromLast))
  }
})

test_that("the view hash keeps equal views together and unequal ones apart", {
  out <- runCppProgram("hash_props", opt = "-O1")
  expect_identical(failedChecks(out), character(), label = out)
  expect_match(out, "hash-props-ok: 0 failures", fixed = TRUE)
})
