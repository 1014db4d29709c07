# Matrices that take the engines through every path they have: tables that
# grow within a call and pass the size where the look-ahead starts, rows
# wide enough to be hashed in blocks, rows of two to five elements on small
# and on growing tables, both margins and directions, all six storage types,
# repeats, NA, NaN and -0, and tiny calls after big ones.
batteryMatrices <- function() {
  set.seed(20261222)
  pool <- list(
    logical = c(TRUE, FALSE, NA),
    integer = c(-3:3, NA, .Machine$integer.max),
    double = c(0, -0, 1.5, NA, NaN, -Inf, 0.1 + 0.2, 0.3, 1e300),
    complex = c(0+0i, complex(real = -0, imaginary = 0), 1+2i, NA,
                complex(real = 1, imaginary = NaN), complex(real = NaN, imaginary = 1)),
    character = c("a", "b", "", NA, "NA", "caf\u00e9", "x"),
    raw = as.raw(c(0, 1, 7, 255)))
  make <- function(p, nr, nc) {
    m <- matrix(sample(p, nr * nc, replace = TRUE), nr, nc)
    m[sample.int(nr, nr %/% 4), ] <- m[sample.int(nr, nr %/% 4), ]   # repeats far apart
    m
  }
  out <- list()
  for (type in names(pool)) {
    p <- pool[[type]]
    out[[paste(type, "narrow")]] <- make(p, 3000, 9 - (type == "logical") * 2)
    out[[paste(type, "wide")]] <- make(p, 1500, 11)        # blocks of 8 rows
    # Units are columns; enough of them that their table passes 4,096
    # entries (aheadMaxEntries), the most at which the look-ahead starts.
    out[[paste(type, "cols")]] <- t(make(p, 6000, 10))
    # Units of two to five elements take a scan compiled for their length.
    for (w in 2:5) out[[paste(type, "short", w)]] <- make(p, 2000, w)
  }
  # Pools wide enough that units of two to five elements pass 4,096
  # distinct entries (aheadMaxEntries, the most at which the look-ahead
  # starts): the look-ahead compiled for their length then runs, and the
  # table rehashes under it. Logical units share the integer engine.
  rich <- list(
    integer = c(pool$integer, 4:120),
    double = c(pool$double, seq(2, 60, by = 0.5)),
    complex = c(pool$complex, complex(real = 1:100, imaginary = -(1:100))),
    character = c(pool$character, paste0("s", 1:120)),
    raw = as.raw(0:255))
  for (type in names(rich))
    for (w in 2:5) out[[paste(type, "short rich", w)]] <- make(rich[[type]], 12000, w)
  out
}

# Every routine, margin and direction on every battery matrix, each big
# call followed by a tiny one; returns the answers in a list.
batteryResults <- function() {
  tiny <- list(matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3), matrix(c(1, NaN, NA, 1, NaN, NA), 3, 2),
               matrix(c("a", NA, "a"), 3))
  res <- list()
  for (nm in names(bm <- batteryMatrices())) {
    x <- bm[[nm]]
    for (margin in 1:2) for (fromLast in c(FALSE, TRUE)) {
      key <- paste(nm, margin, fromLast)
      res[[key]] <- list(
        dup = .Call("dupVorn", x, margin, fromLast, PACKAGE = "tolvane"),
        any = .Call("anyDupVorn", x, margin, fromLast, PACKAGE = "tolvane"),
        grp = .Call("grpDupVorn", x, margin, fromLast, PACKAGE = "tolvane"),
        kept = .Call("keptVorn", x, margin, fromLast, PACKAGE = "tolvane"),
        # x's units looked up among themselves in reverse order, and among
        # the first third of them, a table of another height.
        match = list(
          .Call("matchVorn", x, if (margin == 1L) x[nrow(x):1, , drop = FALSE] else x[, ncol(x):1, drop = FALSE],
                margin, NA_integer_, PACKAGE = "tolvane"),
          .Call("matchVorn", x, if (margin == 1L) x[seq_len(nrow(x) %/% 3), , drop = FALSE]
                                else x[, seq_len(ncol(x) %/% 3), drop = FALSE],
                margin, 0L, PACKAGE = "tolvane")),
        tiny = lapply(tiny, function(s) .Call("grpDupVorn", s, margin, fromLast, PACKAGE = "tolvane")))
    }
  }
  res
}
