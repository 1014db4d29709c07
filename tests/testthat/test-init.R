test_that("dbl_dig answers 15", {
  expect_identical(.Call("dbl_dig", PACKAGE = "tolvane"), 15L)
})

test_that("R refuses calls with the wrong number of arguments", {
  m <- matrix(1:4, 2)
  expect_error(.Call("dbl_dig", 1, PACKAGE = "tolvane"),
               "Incorrect number of arguments (1), expecting 0 for 'dbl_dig'", fixed = TRUE)
  for (name in c("dupVorn", "anyDupVorn", "grpDupVorn", "keptVorn")) {
    expect_error(.Call(name, m, 1L, PACKAGE = "tolvane"),
                 sprintf("Incorrect number of arguments (2), expecting 3 for '%s'", name),
                 fixed = TRUE)
  }
  expect_error(.Call("utf8Needed", m, 1L, FALSE, PACKAGE = "tolvane"),
               "Incorrect number of arguments (3), expecting 4 for 'utf8Needed'", fixed = TRUE)
  expect_error(.Call("keptUnits", PACKAGE = "tolvane"),
               "Incorrect number of arguments (0), expecting 1 for 'keptUnits'", fixed = TRUE)
  expect_error(.Call("matchVorn", m, m, 1L, PACKAGE = "tolvane"),
               "Incorrect number of arguments (3), expecting 4 for 'matchVorn'", fixed = TRUE)
})

test_that("the registered names and the symbol names both resolve", {
  dll <- getLoadedDLLs()[["tolvane"]]
  registered <- names(getDLLRegisteredRoutines(dll)$.Call)
  # Sanitizer builds also register a routine that reads freed memory.
  sanitized <- .Call("buildInfo", PACKAGE = "tolvane")[["arenaPoisoned"]]
  expect_setequal(registered, c("dupVorn", "anyDupVorn", "grpDupVorn", "keptVorn", "utf8Needed",
                                "keptUnits", "dropKept", "matchVorn", "setOpVorn", "buildInfo", "dbl_dig",
                                if (sanitized) "staleArenaRead"))
  m <- matrix(c(1L, 3L, 1L, 2L, 4L, 2L), 3)
  for (sym in c("dupVornHash", "anyDupVornHash", "grpDupVornHash")) {
    expect_true(is.loaded(sym, PACKAGE = "tolvane"))
  }
  expect_identical(.Call("dupVornHash", m, 1L, FALSE, PACKAGE = "tolvane"),
                   c(FALSE, FALSE, TRUE))
  expect_identical(.Call("anyDupVornHash", m, 1L, FALSE, PACKAGE = "tolvane"), 3L)
})

test_that("the library exports its routines, engines and parameters, and none of its own helpers", {
  # An exported variable is reached through the global offset table even
  # from inside the library, and a GNU-unique one keeps it from unloading;
  # an exported function is called through the procedure linkage table,
  # whose entry the process binds at its first call.
  # Only the package's own names: libstdc++'s debug mode brings unique ones
  # of its own.
  nmTool <- Sys.which("nm")
  skip_if(!nzchar(nmTool), "no nm")
  syms <- system2(nmTool, c("-D", "--defined-only", shQuote(getLoadedDLLs()[["tolvane"]][["path"]])),
                  stdout = TRUE)
  fields <- strsplit(trimws(syms), " +")
  name <- vapply(fields, function(f) f[length(f)], "")
  engines <- paste0(rep(c("int", "double", "charsexp", "cmplx", "raw"), 2),
                    rep(c("VecSetHash", "VecMapHash"), each = 5))
  exported <- c("R_init_tolvane", "dupVornHash", "anyDupVornHash", "grpDupVornHash", "dbl_dig",
                "initHash", "lshift", "rshift", engines,
                "_ZN10vecSetHashIiE13duplicatedMatEPKiS2_S2_Pibb",
                "_ZN10vecSetHashIiE16anyDuplicatedMatEPKiS2_S2_Pibb",
                "_ZN10vecMapHashIiE16grpDuplicatedMatEPKiS2_S2_Pibb")
  expect_identical(setdiff(exported, name), character())
  # Functions and variables of the package's namespace, static ones of its
  # functions and their guards; not the library's types' typeinfo.
  expect_identical(grep("^_Z(GV)?Z?NK?7tolvane", name, value = TRUE), character())
})

test_that("unloading and loading again gives fresh, working engines", {
  skip_on_cran()
  res <- inChild(function() {
    lib <- dirname(find.package("tolvane"))
    m <- matrix(c(1L, 3L, 1L, 2L, 4L, 2L), 3)
    a <- .Call("grpDupVorn", m, 1L, FALSE, PACKAGE = "tolvane")
    unloadNamespace("tolvane")
    gone <- !"tolvane" %in% names(getLoadedDLLs())
    library(tolvane, lib.loc = lib)
    b <- .Call("grpDupVorn", m, 1L, FALSE, PACKAGE = "tolvane")
    gone && identical(a, b) && identical(a, structure(c(1L, 2L, 1L), nlevels = 2L))
  })
  expect_true(res$value)
  expect_true(res$after)
})
