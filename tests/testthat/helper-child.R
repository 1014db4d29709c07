# Runs fn(...) in a fresh R process with the package loaded from lib, by
# default the library under test, so that a crash loses that process, not the test run
# (callr::r() then fails the test). The child then checks that small calls
# still give right answers. Returns list(value = fn's value, after = TRUE
# when those answers were right). fn must be self-contained: it runs in the
# child's global environment. A limit on the child's address space, when
# fn needs one, is set by fn itself through limitAddressSpace().
inChild <- function(fn, ..., env = character(), lib = dirname(find.package("tolvane"))) {
  environment(fn) <- globalenv()
  callr::r(function(lib, fn, args, after) {
    library(tolvane, lib.loc = lib)
    value <- do.call(fn, args)
    list(value = value, after = after())
  }, args = list(lib, fn, list(...), smallCallsRight),
  env = c(callr::rcmd_safe_env(), env))
}

smallCallsRight <- function() {
  m <- matrix(c(1L, 2L, 1L, 3L, 4L, 3L), 3)
  s <- matrix(c("a", "b", "a"), 3)
  identical(.Call("dupVorn", m, 1L, FALSE, PACKAGE = "tolvane"), c(FALSE, FALSE, TRUE)) &&
    identical(.Call("anyDupVorn", s, 1L, FALSE, PACKAGE = "tolvane"), 3L) &&
    identical(.Call("grpDupVorn", m, 2L, TRUE, PACKAGE = "tolvane"), structure(2:1, nlevels = 2L)) &&
    identical(.Call("matchVorn", m[3:1, ], m, 1L, NA_integer_, PACKAGE = "tolvane"), c(1L, 2L, 1L))
}
environment(smallCallsRight) <- globalenv()

# In a child: limits the process's address space to what it maps now plus
# extraMb, through prlimit(1), or (extraMb NULL) lifts that limit again.
# Only the soft limit moves, so that the child can lift it before its
# answer is saved for the parent. Returns FALSE when that cannot be done.
limitAddressSpace <- function(extraMb) {
  if (is.null(extraMb)) {
    # The reserve goes back to the kernel (a block this large is a mapping
    # of its own), which leaves room for prlimit's process to be started.
    rm(list = ".addressReserve", envir = globalenv())
    invisible(gc())
  } else {
    # The stack grows into the address space too: grown before the limit,
    # it need not grow under it once a failed allocation has left the heap
    # full (malloc keeps what it freed).
    deep <- function(n) if (n > 0) deep(n - 1) + 0 else 0
    deep(1500)
    assign(".addressReserve", raw(16e6), envir = globalenv())
  }
  limit <- if (is.null(extraMb)) "unlimited" else {
    status <- readLines("/proc/self/status")
    vsz <- as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmSize", status, value = TRUE)))
    sprintf("%.0f", (vsz + extraMb * 1024) * 1024)
  }
  system2("prlimit", c("--pid", Sys.getpid(), paste0("--as=", limit, ":"))) == 0
}
environment(limitAddressSpace) <- globalenv()
