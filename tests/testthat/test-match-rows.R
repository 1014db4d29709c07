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
  for (type in names(matchPools)) for (k in c(1L, 2L, 4L)) {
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
  # One column: base R's match() on the elements, with the same rules.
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
  expect_error(matchRows(m, matrix(list(1, 2), 1)), "not an object of class 'matrix/array' and type 'list'",
               fixed = TRUE)
  expect_error(matchRows(m, 1:3), "'table' must be an atomic matrix", fixed = TRUE)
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
