# Unloading the namespace also unloads the shared library, so the engines are
# destroyed and a later load builds fresh ones.
.onUnload <- function(libpath) library.dynam.unload("tolvane", libpath)
