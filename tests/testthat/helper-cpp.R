# Builds one of the C++ test programs in tests/cpp against the package's
# sources (TOLVANE_SRC), R's headers and libR, and runs it. The build takes
# the flags of the library under test: TOLVANE_TEST_CPPFLAGS (the opt-outs
# of the portable build) and TOLVANE_TEST_CXXFLAGS (the sanitizers); and
# its compiler, TOLVANE_TEST_CXX, when that is not R's own. The programs
# call the engines, not the routines: routines.cpp and the routine table
# that names its functions are left out, which saves the build of the
# library's largest file (minutes under the sanitizers) for each program.
# Returns the program's output as one string.
runCppProgram <- function(name, defines = character(), opt = "-O2") {
  src <- Sys.getenv("TOLVANE_SRC")
  skip_if(!nzchar(src) || !file.exists(file.path(src, "hashing.h")),
          "package sources not available (set TOLVANE_SRC)")
  prog <- test_path("..", "cpp", paste0(name, ".cpp"))
  bin <- tempfile(name)
  on.exit(unlink(bin))
  rcmd <- function(...) system2(file.path(R.home("bin"), "R"), c("CMD", "config", ...),
                                stdout = TRUE)
  cxx <- Sys.getenv("TOLVANE_TEST_CXX", paste(rcmd("CXX17"), rcmd("CXX17STD")))
  extra <- paste(Sys.getenv("TOLVANE_TEST_CPPFLAGS"), Sys.getenv("TOLVANE_TEST_CXXFLAGS"))
  cmd <- paste(cxx, rcmd("--cppflags"), paste0("-I", shQuote(src)), opt, extra,
               paste(defines, collapse = " "), "-o", shQuote(bin), shQuote(prog),
               paste(shQuote(engineSources(src)), collapse = " "),
               rcmd("--ldflags"), "2>&1")
  build <- suppressWarnings(system(cmd, intern = TRUE))
  expect_null(attr(build, "status"), label = paste(c(cmd, build), collapse = "\n"))
  out <- suppressWarnings(system2(bin, stdout = TRUE, stderr = TRUE,
                                  env = c(paste0("R_HOME=", R.home()),
                                          paste0("LD_LIBRARY_PATH=", file.path(R.home(), "lib")))))
  paste(out, collapse = "\n")
}

engineSources <- function(src) {
  all <- Sys.glob(file.path(src, "*.cpp"))
  all[!basename(all) %in% c("routines.cpp", "init.cpp")]
}

# The engines' constants, read once per test run from a program built
# against the sources; NULL (and the test skipped) without them.
codeConstants <- local({
  known <- NULL
  function() {
    if (is.null(known)) {
      out <- strsplit(strsplit(runCppProgram("constants"), "\n")[[1]], " ")
      known <<- setNames(as.numeric(vapply(out, `[`, "", 2L)), vapply(out, `[`, "", 1L))
    }
    known
  }
})

# The names of the groups of checks that failed in a program's output.
failedChecks <- function(out) {
  lines <- strsplit(out, "\n", fixed = TRUE)[[1]]
  unique(sub("^FAIL \\[([^]]*)\\].*", "\\1", grep("^FAIL \\[", lines, value = TRUE)))
}
