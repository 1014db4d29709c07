# The base-generic methods this package registers in place of base R's.
baseMethods <- c("duplicated.matrix", "unique.matrix", "anyDuplicated.matrix",
                 "duplicated.array", "unique.array", "anyDuplicated.array")

# Unloading the namespace also unloads the shared library, so the engines are
# destroyed and a later load builds fresh ones. R leaves registered methods
# in base's table when a namespace goes, where they would call a library
# that is gone; base R's own methods are put back first.
.onUnload <- function(libpath) {
  for (m in baseMethods) {
    dot <- regexpr(".", m, fixed = TRUE)
    registerS3method(substr(m, 1L, dot - 1L), substring(m, dot + 1L),
                     get(m, envir = .BaseNamespaceEnv), envir = .BaseNamespaceEnv)
  }
  library.dynam.unload("tolvane", libpath)
}
