# The R methods against base R's own matrix methods: identical results where
# base R is right, base R's own behaviour where we hand over, and our answer
# on zero-extent margins, where base R is wrong.

outcome <- function(expr) tryCatch(expr, error = function(e) paste("error:", conditionMessage(e)))

withDimnames <- function(x, how) {
  rn <- if (nrow(x)) paste0("r", seq_len(nrow(x)))
  cn <- if (ncol(x)) paste0("c", seq_len(ncol(x)))
  dimnames(x) <- switch(how, none = NULL, both = list(rn, cn), rows = list(rn, NULL),
                        cols = list(NULL, cn), named = list(R = rn, C = cn))
  x
}

shapes <- function(x) list(
  full = x, oneCol = x[, 1, drop = FALSE], oneRow = x[1, , drop = FALSE],
  single = x[1, 1, drop = FALSE], twoRows = x[c(2, 7), , drop = FALSE],
  noRows = x[0, , drop = FALSE], noCols = x[, 0, drop = FALSE], empty = x[0, 0, drop = FALSE]
)

# Base R counts a margin with no other extent as having no units at all.
baseIsWrong <- function(x, MARGIN) dim(x)[MARGIN] > 0 && prod(dim(x)[-MARGIN]) == 0

test_that("duplicated, unique and anyDuplicated are identical to base R's", {
  for (type in names(fixtures)) for (shape in names(shapes(fixtures[[type]]))) {
    for (how in c("none", "both", "rows", "cols", "named")) {
      x <- withDimnames(shapes(fixtures[[type]])[[shape]], how)
      for (MARGIN in list(1L, 2L, 1, 2)) for (fromLast in c(FALSE, TRUE)) {
        if (baseIsWrong(x, MARGIN)) next
        label <- sprintf("%s %s, dimnames %s, MARGIN %s, fromLast %s",
                         type, shape, how, deparse(MARGIN), fromLast)
        expect_identical(duplicated(x, MARGIN = MARGIN, fromLast = fromLast),
                         base::duplicated.matrix(x, MARGIN = MARGIN, fromLast = fromLast),
                         label = label)
        expect_identical(unique(x, MARGIN = MARGIN, fromLast = fromLast),
                         base::unique.matrix(x, MARGIN = MARGIN, fromLast = fromLast),
                         label = label)
        expect_identical(anyDuplicated(x, MARGIN = MARGIN, fromLast = fromLast),
                         base::anyDuplicated.matrix(x, MARGIN = MARGIN, fromLast = fromLast),
                         label = label)
      }
    }
  }
})

test_that("the same text in different declared encodings is one string, as in base R", {
  latin <- "caf\xe9"
  Encoding(latin) <- "latin1"
  utf8 <- "caf\u00e9"
  native <- rawToChar(charToRaw(utf8))   # unmarked, in the native encoding
  x <- matrix(c(latin, utf8, native, "x", "x", "x"), 3)
  expect_identical(as.vector(duplicated(x)), c(FALSE, TRUE, TRUE))
  expect_identical(duplicated(x), base::duplicated.matrix(x))
  expect_identical(unique(x), base::unique.matrix(x))
  expect_identical(anyDuplicated(x[, 1, drop = FALSE]), 2L)
  expect_identical(as.vector(grpDuplicated(x)), c(1L, 1L, 1L))
  # unique() returns the caller's own strings, not converted copies.
  expect_identical(Encoding(unique(x, fromLast = TRUE)[1, 1]), Encoding(native))
})

test_that("a first-duplicate scan gives base R's answer wherever a re-encoded string lies", {
  latin <- "caf\xe9"; Encoding(latin) <- "latin1"
  utf8 <- "caf\u00e9"
  native <- rawToChar(charToRaw(utf8))
  for (pair in list(c(latin, utf8), c(utf8, native), c(native, latin))) {
    # Rows 2 and 3 are the same text in two encodings, and row 5 repeats
    # row 1 by reference: read as they are, the scans find rows 5 and 1.
    spread <- matrix(c("x", pair, "y", "x", "b", "c", "c", "d", "b"), 5)
    # Rows 1 and 2 repeat before the scan reaches a re-encoded string.
    early <- matrix(c("x", "x", pair, "y", "b", "b", "c", "c", "d"), 5)
    for (x in list(spread, early, spread[5:1, ], early[5:1, ], spread[c(2, 1, 3:5), ]))
      for (fromLast in c(FALSE, TRUE)) {
        expect_identical(anyDuplicated(x, fromLast = fromLast),
                         base::anyDuplicated.matrix(x, fromLast = fromLast))
        expect_identical(anyDuplicated(t(x), MARGIN = 2, fromLast = fromLast),
                         base::anyDuplicated.matrix(t(x), MARGIN = 2, fromLast = fromLast))
      }
  }
})

test_that("calls the library does not take are handed to base R unchanged", {
  m <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3)
  # Rows of no elements: the library would call them repeats, base R sees no
  # units, so a call handled here by mistake shows.
  noCols <- matrix(1L, 3, 0)
  cases <- list(
    list(noCols, incomparables = TRUE),
    list(structure(noCols, class = c("special", "matrix"))),
    list(m, incomparables = NA),
    list(m, incomparables = 1L),
    list(m, MARGIN = c(1, 2)),
    list(m, MARGIN = 3),
    list(m, MARGIN = 0),
    list(m, MARGIN = NA),
    list(m, fromLast = NA),
    list(m, fromLast = c(TRUE, FALSE)),
    list(m, fromLast = logical()),
    list(m, fromLast = 1),
    list(m, fromLast = "TRUE"),
    list(matrix(list(1, 2, 1, 3), 2)),
    list(matrix(list(1, "a", 1, "a"), 2), MARGIN = 2),
    list(structure(matrix(1:4, 2), class = c("special", "matrix")))
  )
  for (cs in cases) {
    label <- paste(deparse(cs[-1]), collapse = " ")
    expect_identical(outcome(do.call(duplicated, cs)),
                     outcome(do.call(base::duplicated.matrix, cs)), label = label)
    expect_identical(outcome(do.call(unique, cs)),
                     outcome(do.call(base::unique.matrix, cs)), label = label)
    expect_identical(outcome(do.call(anyDuplicated, cs)),
                     outcome(do.call(base::anyDuplicated.matrix, cs)), label = label)
  }
  expect_error(duplicated(m, fromLast = NA), "'fromLast' must be TRUE or FALSE", fixed = TRUE)
})

test_that("zero-extent margins: empty rows (columns) are equal, unlike in base R", {
  for (type in c("logical", "double", "character")) {
    rows0 <- matrix(vector(type), 3, 0, dimnames = list(c("a", "b", "c"), NULL))
    cols0 <- t(rows0)
    expect_identical(duplicated(rows0), array(c(FALSE, TRUE, TRUE), 3L, list(c("a", "b", "c"))))
    expect_identical(as.vector(duplicated(rows0, fromLast = TRUE)), c(TRUE, TRUE, FALSE))
    expect_identical(unique(rows0), rows0[1, , drop = FALSE])
    expect_identical(unique(rows0, fromLast = TRUE), rows0[3, , drop = FALSE])
    expect_identical(anyDuplicated(rows0), 2L)
    expect_identical(anyDuplicated(rows0, fromLast = TRUE), 2L)
    expect_identical(as.vector(duplicated(cols0, MARGIN = 2)), c(FALSE, TRUE, TRUE))
    expect_identical(dim(unique(cols0, MARGIN = 2)), c(0L, 1L))
    expect_identical(anyDuplicated(cols0, MARGIN = 2), 2L)
    expect_identical(grpDuplicated(rows0), structure(c(1L, 1L, 1L), nlevels = 1L))
    # ... where base R sees no units at all.
    expect_identical(dim(base::duplicated.matrix(rows0)), c(3L, 0L))
    expect_identical(base::anyDuplicated.matrix(rows0), 0L)
  }
  one <- matrix(1L, 1, 0)
  expect_identical(as.vector(duplicated(one)), FALSE)
  expect_identical(dim(unique(one)), c(1L, 0L))
})

test_that("grpDuplicated numbers rows, columns and vector elements", {
  for (type in names(fixtures)) {
    x <- fixtures[[type]]
    for (MARGIN in 1:2) for (fromLast in c(FALSE, TRUE)) {
      expect_identical(grpDuplicated(x, MARGIN = MARGIN, fromLast = fromLast),
                       oracleGrp(x, MARGIN, fromLast))
    }
    v <- as.vector(x)
    expect_identical(grpDuplicated(v), oracleGrp(matrix(v), 1L, FALSE))
    expect_identical(grpDuplicated(v, fromLast = TRUE), oracleGrp(matrix(v), 1L, TRUE))
  }
  expect_identical(grpDuplicated(c(b = 3, a = 1, c = 3)), structure(c(1L, 2L, 1L), nlevels = 2L))
  expect_identical(grpDuplicated(factor(c("x", "y", "x"))), structure(c(1L, 2L, 1L), nlevels = 2L))
  expect_identical(grpDuplicated(integer()), structure(integer(), nlevels = 0L))
  expect_identical(grpDuplicated(matrix(1:6, 2, dimnames = list(c("a", "b"), NULL)), MARGIN = 2),
                   structure(1:3, nlevels = 3L))
})

test_that("grpDuplicated refuses what it cannot number", {
  accepted <- paste("grpDuplicated(): 'x' must be an atomic matrix or vector",
                    "(logical, integer, double, complex, character or raw)")
  for (x in list(list(1, 2), iris, NULL, sum, array(1:8, c(2, 2, 2)))) {
    expect_error(grpDuplicated(x), accepted, fixed = TRUE)
  }
  m <- matrix(1:4, 2)
  for (MARGIN in list(3, 0, NA, c(1, 2), "1")) {
    expect_error(grpDuplicated(m, MARGIN = MARGIN), "grpDuplicated(): 'MARGIN' must be 1 (rows) or 2 (columns)",
                 fixed = TRUE)
  }
  # Misspelt or misplaced arguments are named, not dropped.
  expect_error(grpDuplicated(m, fromlast = TRUE), "grpDuplicated(): unused argument (fromlast = TRUE)",
               fixed = TRUE)
  expect_error(grpDuplicated(1:3, MARGIN = 2), "grpDuplicated(): unused argument (MARGIN = 2)",
               fixed = TRUE)
  expect_error(grpDuplicated(m, 1, FALSE, 3, k = "x"), "grpDuplicated(): unused arguments (3, k = \"x\")",
               fixed = TRUE)
  expect_error(grpDuplicated(1:3, FALSE, 4), "grpDuplicated(): unused argument (4)", fixed = TRUE)
  for (fromLast in list(NA, "yes", c(TRUE, TRUE), NULL)) {
    expect_error(grpDuplicated(m, fromLast = fromLast), "grpDuplicated(): 'fromLast' must be TRUE or FALSE",
                 fixed = TRUE)
    expect_error(grpDuplicated(1:3, fromLast = fromLast), "grpDuplicated(): 'fromLast' must be TRUE or FALSE",
                 fixed = TRUE)
  }
})

# Arrays of each storage type with units repeated along every margin, and
# dimnames with names, so that both the values and the shape can go wrong.
arrayFixture <- function(type, dims, named = TRUE) {
  pool <- switch(type,
    logical = c(TRUE, NA), integer = c(1L, NA), double = c(0, -0, NaN),
    complex = c(1i, NA), character = c("a", NA), raw = as.raw(c(0, 9)))
  x <- array(sample(pool, prod(dims), replace = TRUE), dims)
  if (named) dimnames(x) <- setNames(lapply(seq_along(dims), function(d)
    if (d != 2) paste0(letters[d], seq_len(dims[d]))), LETTERS[seq_along(dims)])
  x
}

test_that("arrays and MARGIN vectors give base R's answers, shape and names", {
  set.seed(11)
  margins <- list(1, 2, 3, c(1, 2), c(2, 3), c(1, 3), c(3, 1), c(2, 1), c(3, 2, 1), 1:3,
                  4, c(2, 4), c(1, 2, 4), c(4, 3))
  for (type in hashableTypes) for (dims in list(c(6, 2, 3), c(3, 2, 2, 4), c(4, 1, 3))) {
    for (named in c(TRUE, FALSE)) {
      x <- arrayFixture(type, dims, named)
      for (MARGIN in margins) for (fromLast in c(FALSE, TRUE)) {
        label <- sprintf("%s %s, MARGIN %s, fromLast %s, named %s", type,
                         paste(dims, collapse = "x"), deparse(MARGIN), fromLast, named)
        expect_identical(outcome(duplicated(x, MARGIN = MARGIN, fromLast = fromLast)),
                         outcome(base::duplicated.array(x, MARGIN = MARGIN, fromLast = fromLast)),
                         label = label)
        expect_identical(outcome(anyDuplicated(x, MARGIN = MARGIN, fromLast = fromLast)),
                         outcome(base::anyDuplicated.array(x, MARGIN = MARGIN, fromLast = fromLast)),
                         label = label)
        expect_identical(outcome(unique(x, MARGIN = MARGIN, fromLast = fromLast)),
                         outcome(base::unique.array(x, MARGIN = MARGIN, fromLast = fromLast)),
                         label = label)
      }
    }
  }
  # A MARGIN vector on a matrix: every unit is one element.
  m <- matrix(c(1, 2, 1, 2, 3, 1), 2)
  expect_identical(duplicated(m, MARGIN = c(1, 2)), base::duplicated.matrix(m, MARGIN = c(1, 2)))
  expect_identical(anyDuplicated(m, MARGIN = c(2, 1)), base::anyDuplicated.matrix(m, MARGIN = c(2, 1)))
})

test_that("unique() of a matrix without repeats is the matrix itself, attributes as base R's", {
  x <- matrix(1:6, 3, dimnames = list(c("a", "b", "c"), NULL))
  expect_identical(unique(x), base::unique.matrix(x))
  expect_identical(unique(x, MARGIN = 2), base::unique.matrix(x, MARGIN = 2))
  expect_identical(unique(array(1:8, c(2, 2, 2)), MARGIN = 3), base::unique.array(array(1:8, c(2, 2, 2)), MARGIN = 3))
  y <- matrix(1:6, 3)
  attr(y, "note") <- "kept by x, dropped by a subset"
  expect_identical(unique(y), base::unique.matrix(y))
  expect_null(attr(unique(y), "note"))
})

test_that("arrays are answered by the library, not handed to base R", {
  # Base R would compare the units through asplit(); the library's answer
  # differs from base R's only where base R counts no units at all.
  x <- array(1:3, c(3, 0, 2))
  expect_identical(as.vector(duplicated(x, MARGIN = 1)), c(FALSE, TRUE, TRUE))
  expect_identical(anyDuplicated(x, MARGIN = 3, fromLast = TRUE), 1L)
  expect_identical(dim(unique(x, MARGIN = 1)), c(1L, 0L, 2L))
  expect_identical(dim(base::duplicated.array(x, MARGIN = 1)), c(3L, 0L, 2L))
})

test_that("units of one element are handed to base R, whose vector rule holds there", {
  # Base R hashes such matrices as plain vectors, where a complex number with
  # NA in one part is NA and equals every other complex NA.
  z <- rbind(cbind(c(NA, 1) + 0i), NA_complex_)
  expect_identical(as.vector(duplicated(z)), c(FALSE, FALSE, TRUE))
  for (x in list(z, t(z), matrix(c(3L, 1L, 3L), 1), array(c(2, 2, NaN, NA), c(1, 4, 1)))) {
    for (MARGIN in seq_along(dim(x))) if (prod(dim(x)[-MARGIN]) == 1) {
      expect_identical(duplicated(x, MARGIN = MARGIN), base::duplicated.array(x, MARGIN = MARGIN))
      expect_identical(unique(x, MARGIN = MARGIN), base::unique.array(x, MARGIN = MARGIN))
      expect_identical(anyDuplicated(x, MARGIN = MARGIN, fromLast = TRUE),
                       base::anyDuplicated.array(x, MARGIN = MARGIN, fromLast = TRUE))
    }
  }
  # grpDuplicated() keeps the library's rule on every shape.
  expect_identical(grpDuplicated(z), structure(1:3, nlevels = 3L))
})

test_that("strings are compared as text in UTF-8; bytes only equal the same bytes", {
  latin <- "caf\xe9"; Encoding(latin) <- "latin1"
  bytes <- "caf\xe9"; Encoding(bytes) <- "bytes"
  bytes2 <- "caf\xe9"; Encoding(bytes2) <- "bytes"
  utf8 <- "caf\u00e9"
  x <- matrix(c(latin, utf8, bytes, bytes2, rep("x", 4)), 4)
  # Base R, with a "bytes" string in the matrix, finds rows 1 and 2 equal
  # only when their hashes collide; ours always does.
  expect_identical(as.vector(duplicated(x)), c(FALSE, TRUE, FALSE, TRUE))
  expect_identical(as.vector(grpDuplicated(x)), c(1L, 1L, 2L, 2L))
  # The same rule as identical().
  expect_true(identical(latin, utf8))
  expect_false(identical(latin, bytes))
  expect_true(identical(bytes, bytes2))
})

test_that("the package's functions take unclassed arrays and leave base R's methods alone", {
  noCols <- matrix(0, 3, 0)
  ours <- c(FALSE, TRUE, TRUE)
  expect_identical(as.vector(duplicated(noCols)), ours)
  expect_identical(as.vector(tolvane::duplicated(noCols)), ours)
  # Code of another namespace finds base R's function, and base R's methods
  # are those dispatch finds.
  inStats <- function(x) c(dim(duplicated(x)), anyDuplicated(x), dim(unique(x)))
  environment(inStats) <- asNamespace("stats")
  expect_identical(inStats(noCols), c(3L, 0L, 0L, 0L, 0L))
  table <- get(".__S3MethodsTable__.", envir = .BaseNamespaceEnv)
  for (m in c("duplicated.matrix", "unique.matrix", "anyDuplicated.matrix",
              "duplicated.array", "unique.array", "anyDuplicated.array"))
    expect_identical(environmentName(environment(get(m, envir = table))), "base", label = m)
  # Everything else goes to base R's generic, whose dispatch picks the method.
  df <- data.frame(a = c(1, 1, 2), b = c("x", "x", "y"))
  expect_identical(duplicated(df), base::duplicated(df))
  expect_identical(unique(df, fromLast = TRUE), base::unique(df, fromLast = TRUE))
  f <- factor(c("b", "a", "b"))
  expect_identical(unique(f), base::unique(f))
  expect_identical(anyDuplicated(c(1, NA, NA), incomparables = NA), 0L)
  lt <- as.POSIXlt(c("2026-01-01", "2026-01-01"), tz = "UTC")
  expect_identical(duplicated(lt), c(FALSE, TRUE))
})

test_that("a data.table goes to data.table's own method", {
  skip_if_not_installed("data.table")
  dt <- data.table::data.table(a = c(1, 1, 2), b = c(1, 2, 3))
  # Only data.table's method knows 'by'.
  expect_identical(duplicated(dt, by = "a"), c(FALSE, TRUE, FALSE))
  expect_identical(anyDuplicated(dt, by = "a"), 2L)
  expect_identical(nrow(unique(dt, by = "a")), 2L)
})

test_that("loading the namespace overwrites no registered method", {
  skip_on_cran()
  res <- inChild(function() {
    lib <- dirname(find.package("tolvane"))
    unloadNamespace("tolvane")
    msgs <- character()
    withCallingHandlers(loadNamespace("tolvane", lib.loc = lib),
                        message = function(m) {
                          msgs <<- c(msgs, conditionMessage(m))
                          invokeRestart("muffleMessage")
                        })
    paste(msgs, collapse = "")
  })
  expect_false(grepl("overwritten", res$value), label = res$value)
})

test_that("grpDuplicated numbers a classed vector by its class's own rules", {
  # Doubles that hold bit patterns, like 64-bit integers: NA's pattern is
  # that of -0, and the negative values are NaNs, so their storage does not
  # compare like their values.
  bits <- function(hex) readBin(as.raw(strtoi(substring(hex, seq(15, 1, -2), seq(16, 2, -2)), 16L)),
                                "double", size = 8L, n = 1L, endian = "little")
  key <- function(x) vapply(unclass(x), function(d) paste(writeBin(d, raw(), endian = "little"), collapse = ""), "")
  # Into base R's table, where base R's generics look (here unique() is ours).
  registerS3method("[", "tvBits", function(x, i) structure(unclass(x)[i], class = "tvBits"),
                   envir = baseenv())
  registerS3method("unique", "tvBits", function(x, incomparables = FALSE, ...)
    x[!base::duplicated(key(x))], envir = baseenv())
  registerS3method("mtfrm", "tvBits", function(x) key(x), envir = baseenv())
  vals <- c(bits("0000000000000000"), bits("8000000000000000"), bits("fff0000000000001"),
            bits("fff0000000000002"), bits("0000000000000000"), bits("fff0000000000002"))
  x <- structure(vals, class = "tvBits")
  expect_identical(grpDuplicated(x), structure(c(1L, 2L, 3L, 4L, 1L, 4L), nlevels = 4L))
  expect_identical(grpDuplicated(x, fromLast = TRUE), structure(c(2L, 4L, 3L, 1L, 2L, 1L), nlevels = 4L))
  # Unclassed, the same doubles are numbered by their values.
  expect_identical(attr(grpDuplicated(vals), "nlevels"), 2L)

  cases <- list(
    factor = factor(c("b", NA, "a", "b"), levels = c("b", "a", "c")),
    Date = as.Date(c(0, 1, 0, NA, NA), origin = "1970-01-01"),
    POSIXct = as.POSIXct(c(0, 0.5, 0, 1), origin = "1970-01-01", tz = "UTC"),
    difftime = as.difftime(c(1, 2, 1, NaN), units = "mins"))
  for (nm in names(cases)) {
    x <- cases[[nm]]
    want <- match(x, base::unique(x))
    expect_identical(grpDuplicated(x), structure(want, nlevels = max(want)), label = nm)
    r <- rev(seq_along(x))
    wantLast <- rev(match(x[r], base::unique(x[r])))
    expect_identical(grpDuplicated(x, fromLast = TRUE), structure(wantLast, nlevels = max(want)), label = nm)
  }
  expect_error(grpDuplicated(structure(matrix(1:4, 2), class = c("special", "matrix"))),
               "grpDuplicated(): 'x' must be an atomic matrix or vector", fixed = TRUE)
})

test_that("the quick test for a matrix read in place decides as the general one", {
  # inPlaceMargin() is the fast path of every method: for a matrix it must
  # pick exactly the calls that handledHere() and asUnits() take in place.
  general <- function(x, incomparables, MARGIN, fromLast) {
    if (!handledHere(x, incomparables, MARGIN, fromLast) || length(dim(x)) != 2L ||
        length(MARGIN) != 1L) return(0L)
    u <- asUnits(x, as.integer(MARGIN))
    if (is.null(u) || !identical(u$x, x)) 0L else u$margin
  }
  xs <- list(matrix(1:6, 2), matrix(1:6, 1), matrix(1:6, 6), matrix(0L, 3, 0), matrix(0L, 0, 3),
             matrix(list(1, 2), 1), structure(matrix(1:4, 2), class = "k"), array(1:8, c(2, 2, 2)),
             matrix(c("a", "b"), 2, 2), array(1:3, 3))
  margins <- list(1, 2, 1L, 2L, 3, 0, NA, c(1, 2), c(2, 1), 1.5, "1", NULL, integer(), -1)
  flags <- list(FALSE, TRUE, NA, c(TRUE, FALSE), 1, "TRUE", logical())
  for (x in xs) for (MARGIN in margins) for (fromLast in flags)
    for (incomparables in list(FALSE, TRUE, NA, 1L, c(FALSE, FALSE))) {
      label <- paste(deparse(list(dim(x), MARGIN, fromLast, incomparables)), collapse = "")
      expect_identical(inPlaceMargin(x, incomparables, MARGIN, fromLast),
                       general(x, incomparables, MARGIN, fromLast), label = label)
    }
})

test_that("classed vectors are numbered by their class's equality, or refused", {
  # Ids agree with the class's duplicated(), "nlevels" is the largest id.
  consistent <- function(x, fromLast = FALSE) {
    ids <- grpDuplicated(x, fromLast = fromLast)
    v <- as.vector(ids)
    # Forwards on the reversed vector: not every class's method takes fromLast.
    back <- function(d) if (fromLast) rev(d) else d
    expect_identical(duplicated(v, fromLast = fromLast),
                     back(as.vector(base::duplicated(x[back(seq_along(x))]))))
    expect_identical(attr(ids, "nlevels"), max(c(0L, v)))
    expect_false(anyNA(v))
    ids
  }
  cases <- list(
    Date = as.Date(c(1, 5, 1, NA, 5, NA), origin = "1970-01-01"),
    POSIXct = as.POSIXct(c(0.1, 0.2, 0.1, 0.1000001), origin = "1970-01-01", tz = "UTC"),
    difftime = as.difftime(c(1, 2, 1, 1.5), units = "mins"),
    factor = factor(c("b", "a", "b", NA)))
  if (requireNamespace("bit64", quietly = TRUE)) {
    cases$int64neg <- bit64::as.integer64(c(-1, -2, -3, -1))
    cases$int64na <- bit64::as.integer64(c("0", NA, "0"))
  }
  for (x in cases) for (fl in c(FALSE, TRUE)) consistent(x, fl)
  skip_if_not_installed("bit64")
  expect_identical(grpDuplicated(bit64::as.integer64(c(-1, -2, -3, -1))),
                   structure(c(1L, 2L, 3L, 1L), nlevels = 3L))
  expect_identical(grpDuplicated(bit64::as.integer64(c("0", NA, "0"))),
                   structure(c(1L, 2L, 1L), nlevels = 2L))
})

test_that("a class whose unique() disagrees with its values is refused, not given NA ids", {
  local({
    mk <- function(v) structure(v, class = "rounded")
    unique.rounded <- function(x, incomparables = FALSE, ...) mk(unique(round(unclass(x))))
    registerS3method("unique", "rounded", unique.rounded, envir = baseenv())
    expect_error(grpDuplicated(mk(c(1.2, 0.8, 2.1))),
                 "grpDuplicated(): the values of class 'rounded' cannot be numbered", fixed = TRUE)
  })
})

test_that("non-arrays reach base R's generic with the caller's arguments, from the caller's frame", {
  local({
    unique.nodots <- function(x) "ok"
    duplicated.nodots <- function(x) "dup ok"
    anyDuplicated.nodots <- function(x) "any ok"
    lfoo <- structure(1, class = "nodots")
    expect_identical(unique(lfoo), "ok")
    expect_identical(duplicated(lfoo), "dup ok")
    expect_identical(anyDuplicated(lfoo), "any ok")
    unique.lfoo <- function(x, incomparables = FALSE, ...) list(incomparables, ...)
    expect_identical(unique(structure(1, class = "lfoo")), list(FALSE))
    expect_identical(unique(structure(1, class = "lfoo"), 3, extra = 4), list(3, extra = 4))
  })
  # Evaluated once, as base R would.
  n <- 0
  f <- function() { n <<- n + 1; c(1, 1, 2) }
  expect_identical(unique(f()), c(1, 2))
  expect_identical(n, 1)
})

test_that("errors say what to pass instead", {
  m <- matrix(1:4, 2)
  err <- tryCatch(matchRows(NULL, m), error = conditionMessage)
  expect_false(grepl("nrow = 1", err, fixed = TRUE))
  expect_match(tryCatch(matchRows(1:2, m), error = conditionMessage), "matrix(x, nrow = 1)", fixed = TRUE)
  expect_error(grpDuplicated(matrix(list(1, 2), 1)),
               "grpDuplicated(): 'x' is a list matrix, which is not supported", fixed = TRUE)
  expect_error(matchRows(matrix(list(1, 2), 1), m), "'x' is a list matrix, which is not supported",
               fixed = TRUE)
})

test_that("the stated R version is one that has what the tests use", {
  dep <- read.dcf(system.file("DESCRIPTION", package = "tolvane"), "Depends")[1, 1]
  need <- package_version(sub(".*>=\\s*([0-9.]+).*", "\\1", dep))
  expect_true(need >= "3.6.0")   # asplit()
})
