grpDuplicated <- function(x, ...) UseMethod("grpDuplicated")

grpDuplicated.matrix <- function(x, MARGIN = 1L, fromLast = FALSE, ...) {
  rejectDots("grpDuplicated", match.call(expand.dots = FALSE)$...)
  if (is.object(x) || !typeof(x) %in% hashableTypes)
    stopNotAccepted("grpDuplicated", "x", x, "an atomic matrix or vector")
  checkMargin("grpDuplicated", MARGIN)
  checkFromLast("grpDuplicated", fromLast)
  .Call(grpDupVorn, prepare(x), as.integer(MARGIN), fromLast)
}

# An atomic vector is taken as a one-column matrix: its elements are the units.
grpDuplicated.default <- function(x, fromLast = FALSE, ...) {
  rejectDots("grpDuplicated", match.call(expand.dots = FALSE)$...)
  checkFromLast("grpDuplicated", fromLast)
  if (is.object(x) && length(dim(x)) <= 1L) return(classedIds(x, fromLast))
  if (is.object(x) || !is.atomic(x) || !typeof(x) %in% hashableTypes || length(dim(x)) > 1L)
    stopNotAccepted("grpDuplicated", "x", x, "an atomic matrix or vector")
  if (length(x) > .Machine$integer.max)
    stopFor("grpDuplicated", "'x' has %.0f elements; a vector of at most %d is taken as a one-column matrix",
            length(x), .Machine$integer.max)
  x <- as.vector(x)
  dim(x) <- c(length(x), 1L)
  grpDuplicated.matrix(x, MARGIN = 1L, fromLast = fromLast)
}

# A vector with a class is numbered by its class's own rules: its storage
# need not compare like its values (a factor's codes do, the doubles that
# hold 64-bit integers do not). unique() dispatches on the class, and
# match() goes through mtfrm(), the hook a class gives match().
classedIds <- function(x, fromLast) {
  if (fromLast) {
    ids <- classedIds(x[rev(seq_along(x))], FALSE)
    return(structure(rev(as.vector(ids)), nlevels = attr(ids, "nlevels")))
  }
  u <- base::unique(x)
  structure(base::match(x, u), nlevels = length(u))
}
