# matchRows() and %inrows% against an oracle that compares rows with
# identical() one pair at a time, after bringing both matrices to their
# common type as rbind() does.

oracleMatch <- function(x, table, nomatch = NA_integer_, MARGIN = 1L) {
  both <- if (MARGIN == 1L) rbind(table, x) else cbind(table, x)
  u <- units(both, MARGIN)
  nt <- dim(table)[MARGIN]
  res <- rep(as.integer(nomatch), dim(x)[MARGIN])
  for (i in seq_along(res)) for (j in seq_len(nt))
    if (identical(u[[nt + i]], u[[j]])) { res[i] <- j; break }
  res
}

matchPools <- list(
  logical = c(TRUE, FALSE, NA),
  integer = c(1L, 2L, NA, -7L),
  double = c(0, -0, 1.5, NA, NaN, 0.1 + 0.2, 0.3),
  complex = c(0i, complex(real = -0, imaginary = 0), 1+2i, NA, complex(real = NA, imaginary = 1),
              complex(real = 1, imaginary = NaN)),
  character = c("a", "", NA, "NA", "caf\u00e9"),
  raw = as.raw(c(0, 1, 255)))

pickRows <- function(pool, n, k) matrix(sample(pool, n * k, TRUE), n, k)

test_that("matchRows agrees with the oracle on every type, both margins and any nomatch", {
  set.seed(12)
  # Six columns take the comparison's loop, which steps two strides here
  # (x and the table differ in height); up to five integers it has none.
  for (type in names(matchPools)) for (k in c(1L, 2L, 4L, 5L, 6L)) {
    table <- pickRows(matchPools[[type]], 40, k)
    x <- rbind(pickRows(matchPools[[type]], 20, k), table[sample.int(40, 10), , drop = FALSE])
    for (nomatch in list(NA_integer_, 0L, -1)) {
      label <- sprintf("%s, %d columns, nomatch %s", type, k, deparse(nomatch))
      want <- oracleMatch(x, table, nomatch)
      expect_identical(matchRows(x, table, nomatch = nomatch), want, label = label)
      expect_identical(matchRows(t(x), t(table), nomatch = nomatch, MARGIN = 2), want, label = label)
    }
    expect_identical(x %inrows% table, oracleMatch(x, table, 0L) > 0L)
  }
})

test_that("mixed types are brought to their common type as rbind() would", {
  set.seed(13)
  types <- c("logical", "integer", "double", "complex", "character")
  for (a in types) for (b in types) {
    table <- pickRows(c(TRUE, FALSE, NA, 1L, 0L), 12, 2)
    storage.mode(table) <- b
    x <- pickRows(c(TRUE, FALSE, NA, 1L, 0L), 9, 2)
    storage.mode(x) <- a
    expect_identical(matchRows(x, table), oracleMatch(x, table), label = paste(a, "in", b))
  }
  expect_identical(matchRows(rbind(c(1.5, 2)), rbind(c("1.5", "2"))), 1L)
  expect_identical(matchRows(rbind(c(0.1 + 0.2, 1)), rbind(c(0.3, 1))), NA_integer_)
})

test_that("empty sides, units of no elements and units of one element", {
  t3 <- matrix(1:6, 2)
  expect_identical(matchRows(t3[0, , drop = FALSE], t3), integer())
  expect_identical(matchRows(t3, t3[0, , drop = FALSE]), c(NA_integer_, NA_integer_))
  expect_identical(matchRows(t3, t3[0, , drop = FALSE], nomatch = 0L), c(0L, 0L))
  expect_identical(matchRows(matrix(0, 3, 0), matrix(0, 2, 0)), c(1L, 1L, 1L))
  expect_identical(matchRows(matrix(0, 0, 3), matrix(0, 0, 2), MARGIN = 2), c(1L, 1L, 1L))
  # One column: the same rules as base R's match() on the elements.
  col <- cbind(c(NA, NaN, -0, 2, 3))
  expect_identical(matchRows(col, cbind(c(0, NaN, NA, 2))), c(3L, 2L, 1L, 4L, NA))
  # Complex parts are compared one by one on every shape.
  expect_identical(matchRows(cbind(NA_complex_), cbind(complex(real = NA, imaginary = 0))), NA_integer_)
  expect_identical(matchRows(cbind(NA_complex_), cbind(NA_complex_)), 1L)
})

test_that("matchRows refuses what it cannot compare, with clear errors", {
  m <- matrix(1:6, 2)
  expect_error(matchRows(factor(c("a", "b")), m), "'x' must be an atomic matrix", fixed = TRUE)
  expect_error(matchRows(m, data.frame(a = 1)), "'table' must be an atomic matrix", fixed = TRUE)
  expect_error(matchRows(m, matrix(list(1, 2), 1)), "'table' is a list matrix, which is not supported",
               fixed = TRUE)
  expect_error(matchRows(m, 1:3), "matchRows(): 'table' must be an atomic matrix", fixed = TRUE)
  expect_error(matchRows(1:3, m), "for a vector as one row, pass matrix(x, nrow = 1)", fixed = TRUE)
  expect_error(matchRows(matrix(as.raw(1:6), 2), m),
               "raw matrices match only raw matrices ('x' is raw, 'table' is integer)", fixed = TRUE)
  expect_error(matchRows(m, matrix(1:4, 2)),
               "'x' has 3 columns and 'table' has 2; only rows of the same length can match", fixed = TRUE)
  expect_error(matchRows(m, matrix(1:3, 3), MARGIN = 2),
               "'x' has 2 rows and 'table' has 3; only columns of the same length can match", fixed = TRUE)
  for (MARGIN in list(3, 0, NA, c(1, 2), "1"))
    expect_error(matchRows(m, m, MARGIN = MARGIN), "'MARGIN' must be 1 (rows) or 2 (columns)", fixed = TRUE)
  for (nomatch in list(1.5, c(1L, 2L), "0", integer()))
    expect_error(matchRows(m, m, nomatch = nomatch), "'nomatch' must be a single integer or NA", fixed = TRUE)
  expect_error(matchRows(m, m, nomatchx = 0L), "unused argument")
})

test_that("tables large enough for the look-ahead, of other heights than x, match exactly", {
  # The stacked matrix numbered by the oracle tells where each row of x
  # first appears in the table.
  stackOracle <- function(x, table, margin) {
    both <- if (margin == 1L) rbind(table, x) else cbind(table, x)
    ids <- as.vector(oracleGrp(both, margin, FALSE))
    nt <- dim(table)[margin]
    match(ids[nt + seq_len(length(ids) - nt)], ids[seq_len(nt)])
  }
  bm <- batteryMatrices()
  for (nm in grep("narrow|short rich 2|short rich 4|cols", names(bm), value = TRUE)) {
    m <- bm[[nm]]
    margin <- if (grepl("cols", nm)) 2L else 1L
    n <- dim(m)[margin]
    unitsOf <- function(i) if (margin == 1L) m[i, , drop = FALSE] else m[, i, drop = FALSE]
    table <- unitsOf(seq_len((2 * n) %/% 3))                     # taller than x
    x <- unitsOf(c(sample.int(n, n %/% 3), seq_len(5)))
    expect_identical(matchRows(x, table, MARGIN = margin), stackOracle(x, table, margin), label = nm)
    expect_identical(matchRows(table, x, MARGIN = margin), stackOracle(table, x, margin), label = nm)
  }
})

test_that("one string rule on every shape: text after UTF-8 conversion, bytes only equal bytes", {
  w <- paste0(c("caf", "na", "ol", "cr", "d", "fr", "pr", "s", "t", "v"), "\u00e9")
  wl <- iconv(w, "UTF-8", "latin1")
  b <- rawToChar(as.raw(0xff)); Encoding(b) <- "bytes"
  # Base R's match() compares by reference once a "bytes" string is present.
  expect_identical(matchRows(cbind(wl), cbind(c(b, w))), 2:11)
  expect_identical(matchRows(cbind(wl, "k"), cbind(c(b, w), "k")), 2:11)
  expect_identical(cbind(c(b, wl)) %inrows% cbind(w), c(FALSE, rep(TRUE, 10)))
  # latin1, UTF-8 and "bytes" strings in both matrices, both margins.
  bw <- w
  for (i in seq_along(bw)) Encoding(bw[i]) <- "bytes"         # the UTF-8 bytes, marked bytes
  table <- cbind(c(wl[1:5], w[6:10], bw[1:3]), c(rep("k", 10), rep("b", 3)))
  x <- cbind(c(w[1:5], wl[6:10], bw[1:3], bw[4]), c(rep("k", 10), "b", "b", "k", "b"))
  want <- c(1:10, 11L, 12L, NA, NA)
  expect_identical(matchRows(x, table), want)
  expect_identical(matchRows(t(x), t(table), MARGIN = 2), want)
  expect_identical(matchRows(x[, 1, drop = FALSE], table[, 1, drop = FALSE]), c(1:13, NA))
})

test_that("set operations on rows give unique()'s rows of the result, in order", {
  # The oracle: units keyed by identical(), kept in order of first appearance.
  keep <- function(m, margin, want) {
    u <- units(m, margin)
    k <- vapply(u, unitKey, "")
    sel <- !duplicated(k) & want(k)
    if (margin == 1L) m[sel, , drop = FALSE] else m[, sel, drop = FALSE]
  }
  set.seed(14)
  for (type in names(matchPools)) for (margin in 1:2) {
    x <- pickRows(matchPools[[type]], 30, 2)
    y <- rbind(pickRows(matchPools[[type]], 10, 2), x[c(3, 5, 5, 9), ])
    rownames(x) <- paste0("x", seq_len(nrow(x)))
    if (margin == 2L) { x <- t(x); y <- t(y) }
    ky <- vapply(units(y, margin), unitKey, "")
    label <- sprintf("%s, margin %d", type, margin)
    expect_identical(intersectRows(x, y, MARGIN = margin), keep(x, margin, function(k) k %in% ky),
                     label = label)
    expect_identical(setdiffRows(x, y, MARGIN = margin), keep(x, margin, function(k) !k %in% ky),
                     label = label)
    both <- if (margin == 1L) rbind(x, y) else cbind(x, y)
    expect_identical(unionRows(x, y, MARGIN = margin), keep(both, margin, function(k) TRUE),
                     label = label)
  }
  # Mixed types go by rbind()'s common type; the result keeps x's (and,
  # for the union, rbind()'s) type.
  xi <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3)
  yd <- matrix(c(2, 5, 4, 6), 2)
  expect_identical(intersectRows(xi, yd), xi[2, , drop = FALSE])
  expect_identical(setdiffRows(xi, yd), xi[1, , drop = FALSE])
  expect_identical(unionRows(xi, yd), rbind(xi, yd)[c(1, 2, 5), ])
  expect_identical(unionRows(xi > 1L, xi), rbind(xi > 1L, xi)[c(1, 2, 4, 5), ])
  # Tables large enough for the look-ahead, on both margins.
  big <- matrix(sample.int(400L, 60000L, TRUE), ncol = 2)
  other <- matrix(sample.int(400L, 40000L, TRUE), ncol = 2)
  for (margin in 1:2) {
    b <- if (margin == 1L) big else t(big)
    o <- if (margin == 1L) other else t(other)
    kb <- vapply(units(b, margin), unitKey, "")
    ko <- vapply(units(o, margin), unitKey, "")
    expect_identical(intersectRows(b, o, MARGIN = margin), keep(b, margin, function(k) k %in% ko))
    expect_identical(setdiffRows(b, o, MARGIN = margin), keep(b, margin, function(k) !k %in% ko))
    both <- if (margin == 1L) rbind(b, o) else cbind(b, o)
    expect_identical(unionRows(b, o, MARGIN = margin), keep(both, margin, function(k) TRUE))
  }
  # Zero rows on either side, and the errors of the function called.
  m <- matrix(1:6, 3)
  expect_identical(intersectRows(m, m[0, ]), m[0, ])
  expect_identical(setdiffRows(m[c(1, 1, 2), ], m[0, ]), m[1:2, ])
  expect_identical(unionRows(m[0, ], m[c(2, 2), ]), m[2, , drop = FALSE])
  expect_error(intersectRows(m, matrix(1:3, 1)),
               "intersectRows(): 'x' has 2 columns and 'y' has 3; only rows of the same length can match",
               fixed = TRUE)
  expect_error(unionRows(m, as.raw(1)), "unionRows(): 'y' must be an atomic matrix", fixed = TRUE)
  expect_error(setdiffRows(m, m, MARGIN = 3), "setdiffRows(): 'MARGIN' must be 1 (rows) or 2 (columns)",
               fixed = TRUE)
})
