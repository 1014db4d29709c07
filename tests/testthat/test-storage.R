# The engines' memory: the C++ checks of the arena, of the state each call
# leaves behind and of failing block allocations; then, through R, the
# memory a large call leaves behind and unloading with engines that have
# been used.

test_that("arena, emptied tables and failing allocations hold up", {
  out <- runCppProgram("engine_props", defines = "-DTOLVANE_TESTING")
  expect_match(out, "engine-props-ok: 0 failures", fixed = TRUE, label = out)
  expect_match(out, "failed in turn, every kind among them", fixed = TRUE, label = out)
  # The full build must really take the look-ahead and arena paths, and the
  # portable one must not.
  portable <- grepl("TOLVANE_NO_LOOKAHEAD", Sys.getenv("TOLVANE_TEST_CPPFLAGS"))
  expect_match(out, sprintf("look-ahead scan: %s", if (portable) "off" else "on"), fixed = TRUE)
  # Populating pages needs Linux 5.14 or later; the portable build never does.
  kernel <- if (Sys.info()[["sysname"]] == "Linux")
    numeric_version(sub("^([0-9]+\\.[0-9]+).*", "\\1", Sys.info()[["release"]]))
  prefaults <- !is.null(kernel) && kernel >= "5.14" &&
    !grepl("TOLVANE_NO_PREFAULT", Sys.getenv("TOLVANE_TEST_CPPFLAGS"))
  if (!is.null(kernel))
    expect_match(out, sprintf("prefault: %s", if (prefaults) "on" else "off"), fixed = TRUE)
  if (nzchar(Sys.getenv("TOLVANE_SANITIZE")))
    expect_match(out, "sanitizer sees stale arena reads: yes", fixed = TRUE, label = out)
})

test_that("a large call leaves only its bucket array behind", {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/status"), "needs Linux /proc")
  skip_if(nzchar(Sys.getenv("TOLVANE_SANITIZE")), "ASan keeps freed memory in quarantine")
  skip_if(grepl("TOLVANE_NO_ARENA", Sys.getenv("TOLVANE_TEST_CPPFLAGS")),
          "without the arena, malloc keeps the freed nodes")
  lib <- dirname(find.package("tolvane"))
  out <- callr_like(sprintf('
    library(tolvane, lib.loc = "%s")
    rss <- function() as.numeric(sub("[^0-9]*([0-9]+).*", "\\\\1",
      grep("^VmRSS", readLines("/proc/self/status"), value = TRUE))) / 1024
    x <- matrix(sample.int(1e9L, 4e6, TRUE), ncol = 2)   # 2e6 distinct rows
    invisible(gc()); before <- rss()
    invisible(.Call("grpDupVorn", x, 1L, FALSE, PACKAGE = "tolvane"))
    invisible(gc())
    cat("KEPT", rss() - before, "\\n")', lib), prefix = "MALLOC_MMAP_THRESHOLD_=65536 ")
  kept <- as.numeric(sub(".*KEPT ([-0-9.e+]+).*", "\\1", out))
  # Nodes of 2e6 groups take about 100 MB; the bucket array about 30 MB.
  expect_lt(kept, 30 + 50, label = out)
})

test_that("results and string arrays that are fresh mappings come out exact", {
  skip_on_cran()
  lib <- dirname(find.package("tolvane"))
  # With this threshold every array of 64 KB or more is a mapping of its
  # own, so each call's result (and string array) has pages never touched:
  # below, at and well past the size from which they are asked for at once.
  out <- callr_like(sprintf('
    library(tolvane, lib.loc = "%s")
    set.seed(2)
    ok <- TRUE
    for (n in c(65535L, 65536L, 65600L, 600001L)) {
      x <- matrix(sample.int(300L, 2 * n, TRUE), ncol = 2)
      key <- x[, 1] * 1000L + x[, 2]
      s <- matrix(c(state.name, NA)[x %%%% 51L + 1L], ncol = 2)
      skey <- paste(s[, 1], s[, 2], sep = "\\r")
      for (fromLast in c(FALSE, TRUE)) ok <- ok &&
        identical(.Call("dupVorn", x, 1L, fromLast, PACKAGE = "tolvane"), duplicated(key, fromLast = fromLast)) &&
        identical(.Call("dupVorn", s, 1L, fromLast, PACKAGE = "tolvane"), duplicated(skey, fromLast = fromLast)) &&
        identical(.Call("anyDupVorn", s, 1L, fromLast, PACKAGE = "tolvane"), anyDuplicated(skey, fromLast = fromLast))
      ok <- ok && identical(as.vector(.Call("grpDupVorn", x, 1L, FALSE, PACKAGE = "tolvane")), match(key, unique(key))) &&
        identical(as.vector(.Call("grpDupVorn", s, 1L, FALSE, PACKAGE = "tolvane")), match(skey, unique(skey)))
    }
    cat("EXACT", ok, "\\n")', lib), prefix = "MALLOC_MMAP_THRESHOLD_=65536 ")
  expect_match(out, "EXACT TRUE", fixed = TRUE, label = out)
})

test_that("unloading really unloads, with engines that have been used", {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/maps"), "needs Linux /proc")
  skip_if(identical(Sys.getenv("R_COVR"), "true"), "gcov keeps an instrumented library mapped")
  lib <- dirname(find.package("tolvane"))
  out <- callr_like(sprintf('
    library(tolvane, lib.loc = "%s")
    so <- getLoadedDLLs()[["tolvane"]][["path"]]
    big <- matrix(sample.int(1e9L, 1e6, TRUE), ncol = 2)
    small <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3)
    want <- .Call("grpDupVorn", big, 1L, TRUE, PACKAGE = "tolvane")
    for (f in c("dupVorn", "anyDupVorn", "grpDupVorn")) for (x in list(big, big + 0, as.character(big[1:1000, ])))
      invisible(.Call(f, if (is.null(dim(x))) matrix(x, ncol = 2) else x, 1L, FALSE, PACKAGE = "tolvane"))
    unloadNamespace("tolvane")
    mapped <- any(grepl(so, readLines("/proc/self/maps"), fixed = TRUE))
    library(tolvane, lib.loc = "%s")
    ok <- identical(.Call("grpDupVorn", big, 1L, TRUE, PACKAGE = "tolvane"), want) &&
      identical(.Call("dupVorn", small, 1L, FALSE, PACKAGE = "tolvane"), c(FALSE, FALSE, TRUE))
    cat("MAPPED", mapped, "OK", ok, "\\n")', lib, lib))
  expect_match(out, "MAPPED FALSE OK TRUE", fixed = TRUE, label = out)
})
