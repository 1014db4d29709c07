# Out of memory inside an engine: the child R runs under a limit on its
# address space that leaves room for the matrix and the result but not for
# the hash table (or the temporary string array). The call must fail with an
# R error, and the same process must then answer small calls correctly.

oomScript <- function(lib, make, call) sprintf('
  library(tolvane, lib.loc = "%s")
  %s
  invisible(gc())
  vsz <- as.numeric(sub("[^0-9]*([0-9]+).*", "\\\\1",
                        grep("^VmSize", readLines("/proc/self/status"), value = TRUE)))
  if (nzchar(Sys.getenv("OOM_PROBE"))) { cat("VSZ", vsz, "\\n"); quit() }
  r <- tryCatch({ %s; "no error" }, error = function(e) conditionMessage(e))
  cat("RESULT:", r, "\\n")
  m <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3)
  s <- matrix(c("a", "b", "a"), 3)
  ok <- identical(.Call("dupVorn", m, 1L, FALSE, PACKAGE = "tolvane"), c(FALSE, FALSE, TRUE)) &&
    identical(.Call("anyDupVorn", s, 1L, FALSE, PACKAGE = "tolvane"), 3L) &&
    identical(.Call("grpDupVorn", m, 2L, TRUE, PACKAGE = "tolvane"), structure(2:1, nlevels = 2L))
  cat("AFTER:", ok, "\\n")', lib, make, call)

# Under AddressSanitizer the address space holds terabytes of shadow memory,
# so a limit on it means nothing; the sanitizer run skips these tests.
skipUnlessLimitable <- function() {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/status"), "needs Linux /proc")
  skip_if(nzchar(Sys.getenv("TOLVANE_SANITIZE")), "address-space limits do not work under ASan")
}

runUnderLimit <- function(make, call, extraKb) {
  lib <- dirname(find.package("tolvane"))
  code <- oomScript(lib, make, call)
  probe <- callr_like(code, prefix = "OOM_PROBE=1 ")
  vsz <- as.numeric(sub(".*VSZ ([0-9]+).*", "\\1", probe))
  expect_false(is.na(vsz), label = probe)
  callr_like(code, prefix = sprintf("ulimit -v %.0f; ", vsz + extraKb))
}

test_that("a hash table that cannot grow gives an R error, and the process goes on", {
  skipUnlessLimitable()
  # 2e7 distinct rows: the result needs 80 MB, the set's nodes and buckets
  # about 1.1 GB; 400 MB are allowed beyond what the child already holds.
  for (routine in c("dupVorn", "grpDupVorn")) {
    out <- runUnderLimit("x <- matrix(c(2L, seq_len(2e7 - 1)), ncol = 1)",
                         sprintf('.Call("%s", x, 1L, FALSE, PACKAGE = "tolvane")', routine),
                         4e5)
    expect_match(out, sprintf("RESULT: %sHash: out of memory while allocating the hash %s",
                              routine, if (routine == "grpDupVorn") "map" else "set"),
                 fixed = TRUE)
    expect_match(out, "AFTER: TRUE", fixed = TRUE)
  }
})

test_that("a temporary string array that cannot be had gives an R error", {
  skipUnlessLimitable()
  # 3e7 references need 240 MB; 100 MB are allowed. The flags copy all of
  # the strings at once; the first repeat copies a block of at least one
  # unit, here the one column that holds them all.
  for (call in c('.Call("dupVorn", x, 2L, FALSE, PACKAGE = "tolvane")',
                 '.Call("anyDupVorn", x, 2L, FALSE, PACKAGE = "tolvane")')) {
    out <- runUnderLimit('x <- rep("a", 3e7); dim(x) <- c(3e7, 1L)', call, 1e5)
    expect_match(out, "out of memory while allocating the temporary array of string references",
                 fixed = TRUE, label = call)
    expect_match(out, "AFTER: TRUE", fixed = TRUE, label = call)
  }
})
