# The .Call routines against base R's list hashing, then their edge
# cases, their argument checks and the engines' state between calls.

test_that("the routines agree with base R on every type, margin and direction", {
  for (type in names(fixtures)) {
    x <- fixtures[[type]]
    for (margin in 1:2) for (fromLast in c(FALSE, TRUE)) {
      label <- sprintf("%s, margin %d, fromLast %s", type, margin, fromLast)
      expect_identical(callDup(x, margin, fromLast), oracleDup(x, margin, fromLast),
                       label = label)
      expect_identical(callAny(x, margin, fromLast), oracleAny(x, margin, fromLast),
                       label = label)
      expect_identical(callGrp(x, margin, fromLast), oracleGrp(x, margin, fromLast),
                       label = label)
      expect_identical(callKept(x, margin, fromLast), which(!oracleDup(x, margin, fromLast)),
                       label = label)
    }
  }
})

test_that("small fixtures give the documented answers", {
  m <- matrix(c(1L, 3L, 1L, 2L, 4L, 2L), 3)          # rows (1,2) (3,4) (1,2)
  abab <- matrix(c(1L, 2L, 1L, 2L), 4)                # rows A B A B
  aab <- matrix(c(1L, 1L, 2L), 3)                     # rows A A B
  cases <- list(
    list(callDup, m, 1L, FALSE, c(FALSE, FALSE, TRUE)),
    list(callDup, m, 1L, TRUE, c(TRUE, FALSE, FALSE)),
    list(callDup, m, 1L, NA, c(TRUE, FALSE, FALSE)),
    list(callDup, m, 2L, FALSE, c(FALSE, FALSE)),
    list(callDup, m, 2L, TRUE, c(FALSE, FALSE)),
    list(callAny, abab, 1L, FALSE, 3L),
    list(callAny, abab, 1L, TRUE, 2L),
    list(callAny, aab, 1L, FALSE, 2L),
    list(callAny, aab, 1L, TRUE, 1L),
    list(callAny, aab, 1L, NA, 1L),
    list(callAny, matrix(1:6, 3), 1L, FALSE, 0L),
    list(callAny, matrix(1:6, 3), 1L, TRUE, 0L),
    list(callAny, matrix(1L, 1, 1), 1L, FALSE, 0L),
    list(callGrp, aab[3:1, , drop = FALSE], 1L, FALSE, structure(c(1L, 2L, 2L), nlevels = 2L)),
    list(callGrp, aab[3:1, , drop = FALSE], 1L, TRUE, structure(c(2L, 1L, 1L), nlevels = 2L)),
    list(callGrp, aab[3:1, , drop = FALSE], 1L, NA, structure(c(2L, 1L, 1L), nlevels = 2L)),
    list(callGrp, matrix(1:4, 4), 1L, TRUE, structure(4:1, nlevels = 4L)),
    list(callGrp, matrix(7L, 3, 2), 1L, TRUE, structure(c(1L, 1L, 1L), nlevels = 1L)),
    list(callGrp, m, 2L, FALSE, structure(1:2, nlevels = 2L))
  )
  for (k in seq_along(cases)) {
    cs <- cases[[k]]
    expect_identical(cs[[1]](cs[[2]], cs[[3]], cs[[4]]), cs[[5]], label = paste("case", k))
  }
})

test_that("zero-extent matrices: no units, or units that are all empty and equal", {
  cases <- list(
    # x, margin, fromLast, flags, first duplicate, group ids
    list(matrix(integer(), 0, 3), 1L, FALSE, logical(), 0L, integer()),
    list(matrix(integer(), 0, 3), 2L, FALSE, c(FALSE, TRUE, TRUE), 2L, c(1L, 1L, 1L)),
    list(matrix(integer(), 0, 3), 2L, TRUE, c(TRUE, TRUE, FALSE), 2L, c(1L, 1L, 1L)),
    list(matrix(integer(), 3, 0), 1L, FALSE, c(FALSE, TRUE, TRUE), 2L, c(1L, 1L, 1L)),
    list(matrix(integer(), 3, 0), 1L, TRUE, c(TRUE, TRUE, FALSE), 2L, c(1L, 1L, 1L)),
    list(matrix(integer(), 5, 0), 1L, FALSE, c(FALSE, rep(TRUE, 4)), 2L, rep(1L, 5)),
    list(matrix(integer(), 5, 0), 1L, TRUE, c(rep(TRUE, 4), FALSE), 4L, rep(1L, 5)),
    list(matrix(integer(), 1, 0), 1L, TRUE, FALSE, 0L, 1L),
    list(matrix(integer(), 0, 0), 1L, FALSE, logical(), 0L, integer()),
    list(matrix(integer(), 0, 0), 2L, TRUE, logical(), 0L, integer())
  )
  for (cs in cases) for (type in c("integer", "double", "character", "raw", "complex")) {
    x <- cs[[1]]
    storage.mode(x) <- type
    label <- sprintf("%s %dx%d, margin %d, fromLast %s", type, nrow(x), ncol(x), cs[[2]], cs[[3]])
    expect_identical(callDup(x, cs[[2]], cs[[3]]), cs[[4]], label = label)
    expect_identical(callAny(x, cs[[2]], cs[[3]]), cs[[5]], label = label)
    expect_identical(callGrp(x, cs[[2]], cs[[3]]),
                     structure(cs[[6]], nlevels = as.integer(length(cs[[6]]) > 0)),
                     label = label)
    expect_identical(callKept(x, cs[[2]], cs[[3]]), which(!cs[[4]]), label = label)
  }
})

test_that("columns give the same answers as the rows of the transpose", {
  for (type in names(fixtures)) {
    x <- fixtures[[type]]
    for (fromLast in c(FALSE, TRUE)) {
      expect_identical(callDup(x, 2L, fromLast), callDup(t(x), 1L, fromLast))
      expect_identical(callAny(x, 2L, fromLast), callAny(t(x), 1L, fromLast))
      expect_identical(callGrp(x, 2L, fromLast), callGrp(t(x), 1L, fromLast))
    }
  }
})

test_that("the first-duplicate routine reads any margin other than 1 as columns", {
  x <- matrix(c(1L, 1L, 2L, 2L, 1L, 1L), 2)   # rows equal, columns 1 and 3 equal
  expect_identical(callAny(x, 1L), 2L)
  for (margin in list(2L, 0L, NA_integer_, 7L, 2, NA_real_)) {
    expect_identical(callAny(x, margin), 3L, label = deparse(margin))
  }
  expect_identical(callAny(x, 1), 2L)
})

test_that("results are plain vectors: only group ids carry nlevels", {
  x <- fixtures$double
  expect_null(attributes(callDup(x)))
  expect_null(attributes(callAny(x)))
  expect_identical(names(attributes(callGrp(x))), "nlevels")
  expect_type(callAny(x), "integer")
  expect_length(callAny(x), 1L)
})

test_that("unsupported storage types give the fixed messages", {
  bad <- list(list = matrix(list(1, 2, 3, 4), 2),
              expression = structure(expression(1, 2, 3, 4), dim = c(2L, 2L)))
  msgs <- c(dupVorn = "C function 'dupVornHash' only accepts REALSXP, LGLSXP, INTSXP and STRSXP",
            anyDupVorn = "C function 'anyDupVornHash' only accepts REALSXP, LGLSXP, INTSXP and STRSXP",
            grpDupVorn = "C function 'grpDupVornHash' only accepts REALSXP, LGLSXP, INTSXP and STRSXP",
            keptVorn = "C function 'keptVornHash' only accepts REALSXP, LGLSXP, INTSXP and STRSXP")
  for (x in bad) for (name in names(msgs)) {
    expect_error(.Call(name, x, 1L, FALSE, PACKAGE = "tolvane"), msgs[[name]], fixed = TRUE)
  }
})

test_that("arguments outside the contract give clear errors", {
  m <- matrix(1:6, 3)
  notMatrix <- "'x' must be a matrix: a vector with an integer 'dim' attribute of length 2"
  badMargin <- "'margin' must be 1 (rows) or 2 (columns)"
  marginType <- "'margin' must be an integer or double vector of length at least 1"
  badFlag <- "'fromLast' must be a logical vector of length at least 1"
  cases <- list(
    list(NULL, 1L, FALSE, notMatrix),
    list(1:6, 1L, FALSE, notMatrix),
    list(array(1:8, c(2, 2, 2)), 1L, FALSE, notMatrix),
    list(sum, 1L, FALSE, notMatrix),
    list(globalenv(), 1L, FALSE, notMatrix),
    list(m, 3L, FALSE, badMargin),
    list(m, 0L, FALSE, badMargin),
    list(m, NA_integer_, FALSE, badMargin),
    list(m, .Machine$integer.max, FALSE, badMargin),
    list(m, 1.5, FALSE, badMargin),
    list(m, integer(), FALSE, marginType),
    list(m, "1", FALSE, marginType),
    list(m, NULL, FALSE, marginType),
    list(m, 1L, logical(), badFlag),
    list(m, 1L, "TRUE", badFlag),
    list(m, 1L, 1L, badFlag),
    list(m, 1L, NULL, badFlag)
  )
  for (cs in cases) for (name in c("dupVorn", "grpDupVorn", "keptVorn")) {
    expect_error(.Call(name, cs[[1]], cs[[2]], cs[[3]], PACKAGE = "tolvane"), cs[[4]],
                 fixed = TRUE, label = paste(name, deparse(cs[1:3])))
  }
  # The first-duplicate routine takes any numeric margin but checks the rest.
  for (cs in cases[-(6:10)]) {
    expect_error(.Call("anyDupVorn", cs[[1]], cs[[2]], cs[[3]], PACKAGE = "tolvane"),
                 cs[[4]], fixed = TRUE)
  }
})

test_that("engines start every call empty, whatever ran before", {
  a <- matrix(c(1L, 2L, 1L, 5L, 6L, 5L), 3)           # rows 1 and 3 equal
  fresh <- callDup(a)
  big <- matrix(sample.int(5L, 2e4, TRUE), ncol = 2)   # grows the table
  for (before in list(
    function() callAny(matrix(c(1L, 1L, 2L, 3L), 4)),  # stops at the second row
    function() callDup(big),
    function() callGrp(big),
    function() callAny(big, 2L)
  )) {
    before()
    expect_identical(callDup(a), fresh)
    expect_identical(callAny(a), 3L)
    expect_identical(callGrp(a), structure(c(1L, 2L, 1L), nlevels = 2L))
  }
  # Two group-id calls in a row: the second numbers from 1 on its own data.
  expect_identical(callGrp(matrix(5:1, 5)), structure(1:5, nlevels = 5L))
  expect_identical(callGrp(matrix(c(9L, 9L), 2)), structure(c(1L, 1L), nlevels = 1L))
  # A character call that stops early frees its array and leaves the set empty.
  s <- matrix(c("x", "x", "y"), 3)
  expect_identical(callAny(s), 2L)
  expect_identical(callDup(matrix(c("y", "x", "y"), 3)), c(FALSE, FALSE, TRUE))
})

test_that("a large matrix with many distinct rows matches base R", {
  set.seed(7)
  x <- matrix(sample.int(300L, 2e5, TRUE), ncol = 2)   # pairs of small ids
  key <- x[, 1] * 1000L + x[, 2]
  for (fromLast in c(FALSE, TRUE)) {
    expect_identical(callDup(x, 1L, fromLast), duplicated(key, fromLast = fromLast))
    expect_identical(callAny(x, 1L, fromLast), anyDuplicated(key, fromLast = fromLast))
  }
  g <- callGrp(x)
  expect_identical(as.vector(g), match(key, unique(key)))
  expect_identical(attr(g, "nlevels"), length(unique(key)))
})

test_that("the first repeat among strings is found in whichever block of units holds it", {
  # The scan over strings copies blocks of the units it reads first: on 4
  # columns first a block of firstBlockStrings / 4 rows, then one
  # blockGrowth times as large, then all rows (a block past a
  # 1 / wholeFromFraction of the units is all of them). Repeats of the
  # scan's first unit at the last and first positions of each block, at the
  # very end, and none; by rows and by columns, from either end.
  const <- codeConstants()
  first <- as.integer(const[["firstBlockStrings"]] / 4)
  second <- as.integer(first * const[["blockGrowth"]])
  nr <- as.integer(const[["wholeFromFraction"]] * second + second)
  base <- cbind(as.character(seq_len(nr)), "k", NA, "\u00e9")
  for (at in c(2L, first, first + 1L, second, second + 1L, nr, NA)) for (fromLast in c(FALSE, TRUE)) {
    x <- base
    if (!is.na(at)) {
      if (fromLast) x[nr + 1L - at, ] <- x[nr, ] else x[at, ] <- x[1L, ]
    }
    want <- if (is.na(at)) 0L else if (fromLast) nr + 1L - at else at
    label <- sprintf("repeat at scan position %s, fromLast %s", at, fromLast)
    expect_identical(callAny(x, 1L, fromLast), want, label = label)
    expect_identical(callAny(t(x), 2L, fromLast), want, label = label)
  }
  # Units longer than the first block: it holds one of them.
  wide <- matrix(as.character(seq_len((const[["firstBlockStrings"]] + 1000) * 40L)), ncol = 40L)
  for (at in c(2L, 40L, NA)) for (fromLast in c(FALSE, TRUE)) {
    x <- wide
    if (!is.na(at)) {
      if (fromLast) x[, 41L - at] <- x[, 40L] else x[, at] <- x[, 1L]
    }
    want <- if (is.na(at)) 0L else if (fromLast) 41L - at else at
    expect_identical(callAny(x, 2L, fromLast), want,
                     label = sprintf("wide, repeat at %s, fromLast %s", at, fromLast))
  }
})

test_that("the encoding check reads the units a scan read, for the strings enc2utf8() replaces", {
  needed <- function(x, margin, fromLast, found)
    .Call("utf8Needed", x, margin, fromLast, found, PACKAGE = "tolvane")
  # The portable build translates every character matrix before its scan.
  late <- !needed(matrix("a"), 1L, FALSE, NULL)
  latin <- "caf\xe9"; Encoding(latin) <- "latin1"
  native <- rawToChar(charToRaw("caf\u00e9"))   # unmarked, not ASCII
  bytes <- "caf\xe9"; Encoding(bytes) <- "bytes"
  kept <- matrix(c("a", NA, "caf\u00e9", bytes, "a", "b", "c", "d", "e", "b"), 5)
  expect_identical(needed(kept, 1L, FALSE, 0L), !late)
  for (foreign in list(latin, native)) for (j in 1:5) {
    x <- kept
    x[j, 2] <- foreign
    for (fromLast in c(FALSE, TRUE)) {
      label <- sprintf("%s at unit %d, fromLast %s", Encoding(foreign), j, fromLast)
      expect_identical(needed(x, 1L, fromLast, NULL), !late || j == if (fromLast) 5L else 1L,
                       label = label)
      for (k in 0:5) {
        read <- if (k == 0L) 1:5 else if (fromLast) k:5 else 1:k
        expect_identical(needed(x, 1L, fromLast, k), !late || j %in% read, label = label)
        expect_identical(needed(t(x), 2L, fromLast, k), !late || j %in% read, label = label)
      }
    }
  }
  expect_false(needed(matrix(1:4, 2), 1L, FALSE, 0L))
  expect_identical(needed(matrix(character(), 0, 2), 1L, FALSE, NULL), !late)
  for (found in list(-1L, 6L, NA_integer_, 1, c(1L, 2L), "1"))
    expect_error(needed(kept, 1L, FALSE, found),
                 "'found' must be NULL or a unit number of 'x', 0 for none", fixed = TRUE)
  expect_error(needed(letters, 1L, FALSE, 0L), "'x' must be a matrix", fixed = TRUE)
})

test_that("deferred string conversions are read as their strings", {
  # as.character() of a number vector defers the conversion (an ALTREP
  # vector) until its strings are asked for; each call gets a fresh one, so
  # that the routine is the first to ask.
  deferred <- function(v) { s <- as.character(v); dim(s) <- c(6L, 2L); s }
  for (v in list(rep(1:3, 4), c(1.5, 2)[rep(1:2, 6)])) {
    plain <- matrix(as.character(v), 6)   # a copy: plain strings
    for (margin in 1:2) {
      expect_identical(callDup(deferred(v), margin), oracleDup(plain, margin, FALSE))
      expect_identical(callAny(deferred(v), margin, TRUE), oracleAny(plain, margin, TRUE))
      expect_identical(callGrp(deferred(v), margin), oracleGrp(plain, margin, FALSE))
    }
    expect_identical(unique(deferred(v)), unique(plain))
  }
})

test_that("group ids tell apart doubles that print alike", {
  eps <- .Machine$double.eps
  x <- rbind(c(0.1 + 0.2, 1), c(0.3, 1), c(1, 2), c(1 + eps, 2), c(0.3, 1), c(-0, 2), c(0, 2))
  want <- structure(c(1L, 2L, 3L, 4L, 2L, 5L, 5L), nlevels = 5L)
  expect_identical(callGrp(x), want)
  expect_identical(oracleGrp(x, 1L, FALSE), want)
  expect_identical(callGrp(t(x), 2L, TRUE), oracleGrp(x, 1L, TRUE))
})

test_that("the kept positions are those of the FALSE flags, NA not among them", {
  kept <- function(f) .Call("keptUnits", f, PACKAGE = "tolvane")
  set.seed(3)
  flags <- list(logical(), FALSE, TRUE, c(TRUE, TRUE, FALSE), c(FALSE, NA, TRUE, FALSE, NA),
                structure(c(a = FALSE, b = TRUE, c = FALSE), dim = 3L),
                rep(FALSE, 1e5),   # more positions than the prefault's least size
                sample(c(TRUE, FALSE), 2e5, TRUE), sample(c(TRUE, FALSE, NA), 1e4, TRUE))
  for (f in flags)
    expect_identical(kept(f), unname(which(!f)), label = paste(head(f), collapse = " "))
  for (f in list(NULL, 0:1, c(0, 1), "FALSE", list(FALSE), as.raw(0)))
    expect_error(kept(f), "'flags' must be a logical vector", fixed = TRUE)
})
