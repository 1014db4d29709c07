# Out of memory inside an engine: a child R limits its own address space to
# what it maps once the input is built, plus room for the result but not
# for the hash table (or the temporary string array). The call must fail
# with an R error, and the same process must then answer small calls
# correctly.

# Under AddressSanitizer the address space holds terabytes of shadow memory,
# so a limit on it means nothing; the sanitizer run skips these tests.
skipUnlessLimitable <- function() {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/status"), "needs Linux /proc")
  skip_if(nzchar(Sys.getenv("TOLVANE_SANITIZE")), "address-space limits do not work under ASan")
  skip_if(!nzchar(Sys.which("prlimit")), "needs prlimit(1) to limit the child's address space")
}

# make() builds the input in the child, call() then runs under the limit;
# returns the error message of call(), or "no error".
underLimit <- function(make, call, extraMb) inChild(function(make, call, extraMb, limit) {
  input <- make()
  invisible(gc())
  if (!limit(extraMb)) return("the limit could not be set")
  res <- tryCatch({ call(input); "no error" }, error = function(e) conditionMessage(e))
  # Lifted before the checks after the call and the answer's return, which
  # need memory of their own; malloc may keep what the call freed.
  if (!limit(NULL)) return("the limit could not be lifted")
  res
}, make, call, extraMb, limitAddressSpace)

test_that("a hash table that cannot grow gives an R error, and the process goes on", {
  skipUnlessLimitable()
  # 2e7 distinct rows: the result needs 80 MB, the set's nodes and buckets
  # about 1.1 GB; 400 MB are allowed beyond what the child already holds.
  make <- function() matrix(c(2L, seq_len(2e7 - 1)), ncol = 1)
  for (routine in c("dupVorn", "grpDupVorn", "keptVorn")) {
    call <- eval(bquote(function(x) .Call(.(routine), x, 1L, FALSE, PACKAGE = "tolvane")))
    environment(call) <- globalenv()
    res <- underLimit(make, call, 400)
    expect_identical(res$value, sprintf("%sHash: out of memory while allocating the hash %s (20000000 rows x 1 columns, by rows)",
                                        routine, if (routine == "grpDupVorn") "map of groups" else "set of rows or columns"))
    expect_true(res$after)
  }
})

test_that("unique()'s duplicate flags that cannot be had give an R error", {
  skipUnlessLimitable()
  # 3e7 rows: their flags need 120 MB outside R's heap; 60 MB are allowed.
  make <- function() matrix(seq_len(6e7), ncol = 2)
  res <- underLimit(make, function(x) unique(x), 60)
  expect_identical(res$value, "keptVornHash: out of memory while allocating the duplicate flags (30000000 rows x 2 columns, by rows)")
  expect_true(res$after)
})

test_that("a temporary string array that cannot be had gives an R error", {
  skipUnlessLimitable()
  # 3e7 references need 240 MB; 100 MB are allowed. The flags copy all of
  # the strings at once; the first repeat copies a block of at least one
  # unit, here the one column that holds them all.
  make <- function() { x <- rep("a", 3e7); dim(x) <- c(3e7, 1L); x }
  calls <- list(function(x) .Call("dupVorn", x, 2L, FALSE, PACKAGE = "tolvane"),
                function(x) .Call("anyDupVorn", x, 2L, FALSE, PACKAGE = "tolvane"),
                function(x) matchRows(x[1:2, , drop = FALSE], x))
  for (call in calls) {
    res <- underLimit(make, call, 100)
    expect_match(res$value, "out of memory while allocating the temporary array of string references",
                 fixed = TRUE)
    expect_true(res$after)
  }
})

test_that("matching a few rows in a large table costs no copy of the table", {
  skipUnlessLimitable()
  # A 4e7 x 2 table of few distinct rows is 320 MB: stacking x on it would
  # need as much again. The room given is what duplicated() of the table
  # needs, its 160 MB of flags and a little more.
  make <- function() matrix(rep_len(1:50, 8e7), ncol = 2)
  res <- underLimit(make, function(table) duplicated(table), 250)
  expect_identical(res$value, "no error")
  res <- underLimit(make, function(table) {
    got <- matchRows(table[c(1:5, 1:5), ], table)
    stopifnot(identical(got, c(1:5, 1:5)))
  }, 250)
  expect_identical(res$value, "no error")
  expect_true(res$after)
  # Out of memory in the match itself names the function users call.
  res <- underLimit(function() matrix(seq_len(4e7), ncol = 2), function(table) matchRows(table, table), 150)
  expect_match(res$value, "^matchRows\\(\\): out of memory while allocating the hash map")
  expect_true(res$after)
})

test_that("rows of x are looked up, not inserted: a small table costs only the result", {
  skipUnlessLimitable()
  # 1e7 distinct rows against a 10-row table: the answer is 40 MB; the
  # table of x's own rows that duplicated(x) builds needs about 500 MB, so
  # under the same room it must fail while matching does not.
  make <- function() matrix(seq_len(2e7), ncol = 2)
  res <- underLimit(make, function(x) duplicated(x), 120)
  expect_match(res$value, "out of memory while allocating the hash set")
  res <- underLimit(make, function(x) {
    tb <- x[c(5, 1e7, 3, 5), ]
    got <- matchRows(x, tb)
    stopifnot(identical(which(!is.na(got)), c(3L, 5L, 10000000L)), identical(got[5], 1L),
              sum(x %inrows% tb) == 3L)
    rm(got)
    invisible(gc())
    got <- intersectRows(x, tb)
    stopifnot(identical(got, x[c(3, 5, 1e7), ]))
  }, 120)
  expect_identical(res$value, "no error")
  expect_true(res$after)
})
