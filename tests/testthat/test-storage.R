# The engines' memory: the C++ checks of the arena, of the state each call
# leaves behind and of failing block allocations; then, through R, the
# memory a large call leaves behind and unloading with engines that have
# been used.

test_that("arena, emptied tables and failing allocations hold up", {
  out <- runCppProgram("engine_props", defines = "-DTOLVANE_TESTING")
  expect_identical(failedChecks(out), character(), label = out)
  expect_match(out, "engine-props-ok: 0 failures", fixed = TRUE, label = out)
  expect_match(out, "failed in turn, every kind among them", fixed = TRUE, label = out)
  # The look-ahead must be on wherever its guard admits the standard
  # library (libstdc++ 11 to 14, release containers) and the build does not
  # opt out, and off everywhere else; the library itself must agree.
  lib <- regmatches(out, regexec("standard library: (\\S+) (\\d+) (\\S+)", out))[[1]]
  expect_length(lib, 4L)
  admitted <- lib[2] == "libstdc++" && as.integer(lib[3]) %in% 11:14 && lib[4] == "release" &&
    !grepl("TOLVANE_NO_LOOKAHEAD", Sys.getenv("TOLVANE_TEST_CPPFLAGS"))
  expect_match(out, sprintf("look-ahead scan: %s", if (admitted) "on" else "off"), fixed = TRUE,
               label = out)
  # Populating pages needs Linux 5.14 or later; the portable build never does.
  kernel <- if (Sys.info()[["sysname"]] == "Linux")
    numeric_version(sub("^([0-9]+\\.[0-9]+).*", "\\1", Sys.info()[["release"]]))
  prefaults <- !is.null(kernel) && kernel >= "5.14" &&
    !grepl("TOLVANE_NO_PREFAULT", Sys.getenv("TOLVANE_TEST_CPPFLAGS"))
  if (!is.null(kernel))
    expect_match(out, sprintf("prefault: %s", if (prefaults) "on" else "off"), fixed = TRUE)
  # A result's whole huge pages come as huge ones where the kernel gives
  # them on advice.
  thp <- "/sys/kernel/mm/transparent_hugepage/enabled"
  onAdvice <- file.exists(thp) && isTRUE(grepl("[madvise]", readLines(thp, 1L), fixed = TRUE))
  hugeResult <- prefaults && onAdvice &&
    !grepl("TOLVANE_NO_HUGERESULT", Sys.getenv("TOLVANE_TEST_CPPFLAGS"))
  if (!is.null(kernel))
    expect_match(out, sprintf("huge result pages: %s", if (hugeResult) "on" else "off"),
                 fixed = TRUE, label = out)
  if (nzchar(Sys.getenv("TOLVANE_SANITIZE")))
    expect_match(out, "sanitizer sees stale arena reads: yes", fixed = TRUE, label = out)
  # Large chunks are kept on Linux, but never under the sanitizer.
  keeps <- !is.null(kernel) && !nzchar(Sys.getenv("TOLVANE_SANITIZE")) &&
    !grepl("TOLVANE_NO_KEEPCHUNKS", Sys.getenv("TOLVANE_TEST_CPPFLAGS"))
  expect_match(out, if (keeps) "large chunks kept: [1-9][0-9]*, reused" else "large chunks kept: 0",
               label = out)
})

test_that("the installed library is the build the tests take it for", {
  info <- .Call("buildInfo", PACKAGE = "tolvane")
  flags <- Sys.getenv("TOLVANE_TEST_CPPFLAGS")
  sanitized <- nzchar(Sys.getenv("TOLVANE_SANITIZE"))
  expect_identical(names(info), c("lookahead", "arena", "arenaPoisoned", "keepChunks", "relink"))
  if (grepl("TOLVANE_NO_LOOKAHEAD|_GLIBCXX_DEBUG", flags)) expect_false(info[["lookahead"]])
  if (grepl("TOLVANE_NO_RELINK|TOLVANE_NO_ARENA|_GLIBCXX_DEBUG", flags)) expect_false(info[["relink"]])
  if (grepl("TOLVANE_NO_ARENA", flags)) expect_false(info[["arena"]])
  expect_identical(info[["arenaPoisoned"]], sanitized && info[["arena"]])
  expect_identical(info[["keepChunks"]], info[["arena"]] && !sanitized &&
                     Sys.info()[["sysname"]] == "Linux" &&
                     !grepl("TOLVANE_NO_KEEPCHUNKS|TOLVANE_VALGRIND", flags))
})

test_that("a read of a released arena chunk is reported by AddressSanitizer", {
  skip_if(!nzchar(Sys.getenv("TOLVANE_SANITIZE")), "sanitizer builds only (make sanitize)")
  skip_if(grepl("TOLVANE_NO_ARENA", Sys.getenv("TOLVANE_TEST_CPPFLAGS")), "no arena in this build")
  err <- tempfile()
  on.exit(unlink(err))
  lib <- dirname(find.package("tolvane"))
  # The child dies of the report; its output goes to a file of its own, so
  # that the sanitizer run's count of reports does not see it.
  res <- tryCatch(callr::r(function(lib) {
    library(tolvane, lib.loc = lib)
    .Call("staleArenaRead", PACKAGE = "tolvane")
  }, args = list(lib), stdout = err, stderr = "2>&1"), error = function(e) e)
  report <- paste(readLines(err), collapse = "\n")
  expect_s3_class(res, "error")
  expect_match(report, "AddressSanitizer: heap-use-after-free", fixed = TRUE, label = report)
  expect_match(report, "staleArenaRead", fixed = TRUE, label = report)
})

test_that("a large call leaves only its bucket array behind, and the next one finds its chunks", {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/smaps_rollup"), "needs Linux /proc (4.14 or later)")
  skip_if(nzchar(Sys.getenv("TOLVANE_SANITIZE")), "ASan keeps freed memory in quarantine")
  skip_if(grepl("TOLVANE_NO_ARENA", Sys.getenv("TOLVANE_TEST_CPPFLAGS")),
          "without the arena, malloc keeps the freed nodes")
  res <- inChild(function() {
    mb <- function(key) as.numeric(sub("[^0-9]*([0-9]+).*", "\\1",
      grep(key, readLines("/proc/self/smaps_rollup"), value = TRUE))) / 1024
    lazy <- function() mb("^LazyFree:")
    # Resident memory that the kernel cannot take back: pages given back
    # lazily count as resident until it does.
    held <- function() mb("^Rss:") - lazy()
    faults <- function() as.numeric(strsplit(readLines("/proc/self/stat"), " ")[[1]][10])
    x <- matrix(sample.int(1e9L, 8e6, TRUE), ncol = 2)   # 4e6 distinct rows
    invisible(gc()); before <- held()
    f0 <- faults()
    first <- .Call("grpDupVorn", x, 1L, FALSE, PACKAGE = "tolvane")
    f1 <- faults()
    again <- .Call("grpDupVorn", x, 1L, FALSE, PACKAGE = "tolvane")
    f2 <- faults()
    invisible(gc())
    h <- held()
    lazyAfterCalls <- lazy()
    # unique() gives the kept chunks back before it copies the rows kept.
    u <- unique(x)
    list(held = h - before, first = f1 - f0, again = f2 - f1, same = identical(first, again),
         lazyAfterCalls = lazyAfterCalls, lazyAfterUnique = lazy(),
         keep = .Call("buildInfo", PACKAGE = "tolvane")[["keepChunks"]])
  }, env = c(MALLOC_MMAP_THRESHOLD_ = "65536"))
  v <- res$value
  # Nodes of 4e6 groups take about 200 MB; the bucket array at most 64 MB.
  expect_lt(v$held, 64 + 50)
  expect_true(v$same)
  # The first call faults in its nodes' pages (50,000 of them), its bucket
  # arrays and its result; the second writes into kept chunks (all but the
  # first 40 MB of nodes) and a kept bucket array: 20,000 faults here,
  # against 50,000 when nothing is kept.
  if (v$keep) expect_lt(v$again, v$first / 2) else expect_gt(v$again, v$first / 2)
  # The kept chunks hold some 160 MB; after unique() none is left.
  if (v$keep) expect_gt(v$lazyAfterCalls, 100)
  expect_lt(v$lazyAfterUnique, 5)
  expect_true(res$after)
})

test_that("results and string arrays that are fresh mappings come out exact", {
  skip_on_cran()
  # With this threshold every array of 64 KB or more is a mapping of its
  # own, so each call's result (and string array) has pages never touched:
  # below, at and well past the size from which they are asked for at once.
  res <- inChild(function() {
    set.seed(2)
    ok <- TRUE
    call <- function(f, ...) .Call(f, ..., PACKAGE = "tolvane")
    for (n in c(65535L, 65536L, 65600L, 600001L)) {
      x <- matrix(sample.int(300L, 2 * n, TRUE), ncol = 2)
      key <- x[, 1] * 1000L + x[, 2]
      s <- matrix(c(state.name, NA)[x %% 51L + 1L], ncol = 2)
      skey <- paste(s[, 1], s[, 2], sep = "\r")
      for (fromLast in c(FALSE, TRUE)) ok <- ok &&
        identical(call("dupVorn", x, 1L, fromLast), duplicated(key, fromLast = fromLast)) &&
        identical(call("dupVorn", s, 1L, fromLast), duplicated(skey, fromLast = fromLast)) &&
        identical(call("anyDupVorn", s, 1L, fromLast), anyDuplicated(skey, fromLast = fromLast))
      ok <- ok && identical(as.vector(call("grpDupVorn", x, 1L, FALSE)), match(key, unique(key))) &&
        identical(as.vector(call("grpDupVorn", s, 1L, FALSE)), match(skey, unique(skey))) &&
        identical(call("matchVorn", s, s[n:1, ], 1L, NA_integer_), match(skey, rev(skey)))
    }
    ok
  }, env = c(MALLOC_MMAP_THRESHOLD_ = "65536"))
  expect_true(res$value)
  expect_true(res$after)
})

test_that("unloading really unloads, with engines that have been used", {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/maps"), "needs Linux /proc")
  skip_if(identical(Sys.getenv("R_COVR"), "true"), "gcov keeps an instrumented library mapped")
  # libstdc++'s checked containers bring GNU-unique symbols of their own
  # (its error formatter), which keep any library that has them mapped.
  skip_if(grepl("_GLIBCXX_DEBUG", Sys.getenv("TOLVANE_TEST_CPPFLAGS")),
          "libstdc++'s debug mode keeps the library mapped")
  res <- inChild(function() {
    lib <- dirname(find.package("tolvane"))
    so <- getLoadedDLLs()[["tolvane"]][["path"]]
    big <- matrix(sample.int(1e9L, 1e6, TRUE), ncol = 2)
    small <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3)
    want <- .Call("grpDupVorn", big, 1L, TRUE, PACKAGE = "tolvane")
    for (f in c("dupVorn", "anyDupVorn", "grpDupVorn"))
      for (x in list(big, big + 0, matrix(as.character(big[1:1000, ]), ncol = 2)))
        invisible(.Call(f, x, 1L, FALSE, PACKAGE = "tolvane"))
    invisible(.Call("matchVorn", big, big, 1L, 0L, PACKAGE = "tolvane"))
    unloadNamespace("tolvane")
    mapped <- any(grepl(so, readLines("/proc/self/maps"), fixed = TRUE))
    library(tolvane, lib.loc = lib)
    list(mapped = mapped,
         ok = identical(.Call("grpDupVorn", big, 1L, TRUE, PACKAGE = "tolvane"), want) &&
           identical(.Call("dupVorn", small, 1L, FALSE, PACKAGE = "tolvane"), c(FALSE, FALSE, TRUE)))
  })
  expect_false(res$value$mapped)
  expect_true(res$value$ok)
  expect_true(res$after)
})

test_that("tables grown from nothing, through many rehashes, give the oracle's answers", {
  skip_on_cran()
  # Each table relinks its nodes before each rehash (where the build does):
  # a fresh process, so that every table grows from its first bucket array;
  # then a larger call that grows them further, and the first again on the
  # grown tables. Repeats are frequent, so that lookups meet relinked nodes.
  set.seed(20270104)
  n <- 60000L
  withRepeats <- function(m) m[c(seq_len(nrow(m)), sample.int(nrow(m), nrow(m) %/% 4)), , drop = FALSE]
  pool <- function(v, nc) withRepeats(matrix(sample(v, n * nc, TRUE), ncol = nc))
  strs <- c(NA, sprintf("s%d", 1:400))
  xs <- list(
    logical = pool(c(TRUE, FALSE, NA), 12),
    integer = pool(c(NA, -3e4:3e4), 2),
    double = pool(c(NA, NaN, -0, round(rnorm(2000), 2)), 2),
    complex = pool(complex(real = c(NA, 1:300), imaginary = c(NaN, -0, 1:299)), 2),
    character = pool(strs, 2),
    raw = pool(as.raw(0:255), 3))
  bigger <- lapply(xs, function(x) rbind(x, x[, ncol(x):1, drop = FALSE], x[sample.int(nrow(x)), ]))
  res <- inChild(function(xs, bigger) {
    calls <- function(x) list(.Call("grpDupVorn", x, 1L, FALSE, PACKAGE = "tolvane"),
                              .Call("dupVorn", x, 1L, FALSE, PACKAGE = "tolvane"),
                              .Call("dupVorn", x, 1L, TRUE, PACKAGE = "tolvane"),
                              .Call("anyDupVorn", x, 1L, FALSE, PACKAGE = "tolvane"),
                              .Call("grpDupVorn", t(x), 2L, FALSE, PACKAGE = "tolvane"))
    first <- lapply(xs, calls)
    list(first = first, bigger = lapply(bigger, calls), again = lapply(xs, calls),
         relink = .Call("buildInfo", PACKAGE = "tolvane")[["relink"]])
  }, xs = xs, bigger = bigger)
  expect_true(res$after)
  info <- .Call("buildInfo", PACKAGE = "tolvane")
  expect_identical(res$value$relink, info[["relink"]])
  # The flags and the first repeat follow from exact group ids.
  oracle <- function(x) {
    ids <- oracleGrp(x, 1L, FALSE)
    v <- as.vector(ids)
    list(ids, duplicated(v), duplicated(v, fromLast = TRUE), anyDuplicated(v), ids)
  }
  for (type in names(xs)) {
    want <- oracle(xs[[type]])
    expect_identical(res$value$first[[type]], want, label = paste(type, "first call"))
    expect_identical(res$value$again[[type]], want, label = paste(type, "on grown tables"))
    expect_identical(res$value$bigger[[type]], oracle(bigger[[type]]), label = paste(type, "larger call"))
  }
})
