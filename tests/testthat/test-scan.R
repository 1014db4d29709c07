# The scan with its look-ahead: answers against the exact oracle on tables
# that grow within a call, wide rows hashed in blocks, both margins and
# directions, tiny calls after big ones; and the same answers, byte for byte,
# from the build with every memory technique turned off.

test_that("the look-ahead scan agrees with the oracle on every type, margin and direction", {
  bm <- batteryMatrices()
  for (nm in names(bm)) {
    x <- bm[[nm]]
    for (margin in 1:2) for (fromLast in c(FALSE, TRUE)) {
      label <- sprintf("%s, margin %d, fromLast %s", nm, margin, fromLast)
      d <- callDup(x, margin, fromLast)
      expect_identical(d, oracleDup(x, margin, fromLast), label = label)
      expect_identical(callAny(x, margin, fromLast), oracleAny(x, margin, fromLast), label = label)
      expect_identical(callGrp(x, margin, fromLast), oracleGrp(x, margin, fromLast), label = label)
      expect_identical(callKept(x, margin, fromLast), which(!d), label = label)
      # A tiny call right after: the emptied table holds nothing of the big one.
      s <- x[c(1, 2, 1), , drop = FALSE]
      expect_identical(callDup(s, 1L, fromLast), oracleDup(s, 1L, fromLast), label = label)
    }
  }
})

test_that("repeats around the switches from plain inserts to the look-ahead are found", {
  # The scan inserts plainly until the table holds as many entries as the
  # level 2 cache holds with their units (here rows of two lines), then
  # hands over its position; where nearly every unit so far was new and
  # the table is set to end within the cache counted that way, it goes on
  # to kAllNew entries first. Repeats just before, at and after each
  # hand-over, in both directions. Rows are made from ids, the oracle.
  const <- codeConstants()
  k <- as.integer(const[["aheadFromTwoLines"]])
  kAllNew <- as.integer(const[["aheadFromTwoLinesAllNew"]])
  asRows <- function(id) cbind(id, 7L)
  # All new and longer than kAllNew: the hand-over at k.
  n <- max(k, kAllNew) + 76L
  # One in nine of the first units repeats, then all new: past k, and the
  # hand-over at kAllNew.
  r <- k %/% 8L
  lead <- c(seq_len(k - 1L), rep(1L, r), k)
  tail <- k + seq_len(kAllNew - k + 76L)
  cases <- list(atFirst = list(id = seq_len(n), at = k),
                atSecond = list(id = c(lead, tail), at = r + kAllNew))
  for (cs in names(cases)) for (d in -1:2) for (fromLast in c(FALSE, TRUE)) {
    id <- cases[[cs]]$id
    at <- cases[[cs]]$at + d
    m <- length(id)
    if (fromLast) id[m + 1L - at] <- id[m] else id[at] <- id[1L]
    x <- asRows(id)
    label <- sprintf("%s, repeat at scan position %d, fromLast %s", cs, at, fromLast)
    expect_identical(callDup(x, 1L, fromLast), duplicated(id, fromLast = fromLast), label = label)
    expect_identical(callAny(x, 1L, fromLast), anyDuplicated(id, fromLast = fromLast), label = label)
    expect_identical(as.vector(callGrp(x, 1L, fromLast)), as.vector(oracleGrp(x, 1L, fromLast)),
                     label = label)
  }
})

test_that("calls that start on a long bucket array left by an earlier call stay exact", {
  # After a call that grew the bucket array past coldBuckets(), the first
  # coldUnits units of a call take the look-ahead whatever the table's
  # size; then a table still small goes on with plain inserts, and back to
  # the look-ahead once it grows past the size where it pays, which is
  # aheadMinEntries to aheadMaxEntries by the units. Units are rows made
  # from ids, so that the ids are the oracle.
  const <- codeConstants()
  cold <- as.integer(const[["coldUnits"]])
  k <- as.integer(const[["aheadMinEntries"]])
  kMax <- as.integer(const[["aheadMaxEntries"]])
  asRows <- list(
    integer = function(id) cbind(id, 7L),
    raw = function(id) cbind(as.raw(id %/% 65536L), as.raw(id %/% 256L %% 256L), as.raw(id %% 256L),
                             as.raw(1)),
    wide = function(id) cbind(id, matrix(-1L, length(id), 8)),     # blocks of 8 rows
    character = function(id) cbind(as.character(id), "k", NA))
  set.seed(11)
  few <- sample.int(k %/% 3L, cold, TRUE)
  cases <- list(
    # small when the cold start ends, in both directions, and past
    # aheadMinEntries entries later, with repeats around the hand-overs
    smallThenGrowing = c(few, 1000L + seq_len(3L * kMax), few[1:5], (cold - 8L):(cold + 2L) + 1000L,
                         rev(few)),
    # past aheadMinEntries entries before the cold start ends
    growing = c(1000L + seq_len(3L * kMax), sample.int(3L * kMax, 200L) + 1000L),
    # the first repeat early, as for anyDuplicated()
    earlyRepeat = c(1000L + seq_len(784L), 1001L, seq_len(50L)),
    shorterThanTheColdStart = c(seq_len(cold %/% 3L), 3L))
  # Bucket arrays well past coldBuckets().
  bigUnits <- as.integer(4 * const[["coldBuckets"]])
  for (type in names(asRows)) for (fromLast in c(FALSE, TRUE)) {
    big <- asRows[[type]](seq_len(bigUnits))                   # the long bucket arrays
    callDup(big)
    callGrp(big)
    for (cs in names(cases)) {
      id <- cases[[cs]]
      x <- asRows[[type]](id)
      label <- sprintf("%s, %s, fromLast %s", type, cs, fromLast)
      expect_identical(callDup(x, 1L, fromLast), duplicated(id, fromLast = fromLast), label = label)
      expect_identical(callAny(x, 1L, fromLast), anyDuplicated(id, fromLast = fromLast), label = label)
      expect_identical(as.vector(callGrp(x, 1L, fromLast)),
                       as.vector(oracleGrp(x, 1L, fromLast)), label = label)
    }
  }
})

test_that("a table that grows past a million entries within a call stays exact", {
  skip_on_cran()
  set.seed(3)
  n <- 1.2e6
  x <- matrix(sample.int(2e6L, 2 * n, TRUE), ncol = 2)
  x[seq(n - 1e5 + 1, n), ] <- x[sample.int(1e5), ]           # repeats of early rows at the end
  key <- x[, 1] * 2e6 + x[, 2]                           # exact in a double
  for (fromLast in c(FALSE, TRUE)) {
    expect_identical(callDup(x, 1L, fromLast), duplicated(key, fromLast = fromLast))
    expect_identical(callAny(x, 1L, fromLast), anyDuplicated(key, fromLast = fromLast))
  }
  g <- callGrp(x)
  expect_identical(as.vector(g), match(key, unique(key)))
  expect_identical(callDup(t(x), 2L), duplicated(key))
  # And a 10-row call after it, against the fresh answer.
  s <- x[c(1:5, 1:5), ]
  expect_identical(callGrp(s), structure(c(1:5, 1:5), nlevels = 5L))
})

test_that("the full build and the portable build give identical answers", {
  other <- Sys.getenv("TOLVANE_OTHER_LIB")
  skip_if(!nzchar(other), "no second build to compare with (set TOLVANE_OTHER_LIB)")
  # Named but missing is a broken set-up, not a reason to skip.
  expect_true(dir.exists(file.path(other, "tolvane")), label = other)
  helper <- normalizePath(test_path("helper-battery.R"))
  theirs <- inChild(function(helper) {
    source(helper, local = TRUE)
    batteryResults()
  }, helper, lib = other)$value
  ours <- batteryResults()
  expect_identical(names(ours), names(theirs))
  for (k in names(ours)) expect_identical(ours[[k]], theirs[[k]], label = k)
})
