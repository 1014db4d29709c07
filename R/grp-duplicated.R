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
# hold 64-bit integers do not). The class's duplicated() and unique(),
# dispatched, say which values are equal (and match(), where the class
# gives it a hook); the ids are taken from the storage, compared by value,
# or failing that by its bytes (exact for a class that keeps one bit
# pattern per value), whichever gives as many groups as unique() and
# agrees with duplicated() or with match() into unique(). A class neither agrees with is refused, never given
# ids that contradict it.
classedIds <- function(x, fromLast) {
  # Checked scanning forwards: not every class's duplicated() takes fromLast.
  dup <- as.vector(base::duplicated(x))
  u <- base::unique(x)
  # Where the class gives match() a hook (mtfrm()), its ids into unique().
  m <- base::match(x, u)
  viaMatch <- if (!anyNA(m)) match(m, base::unique(m))
  storage <- unclass(x)
  attributes(storage) <- NULL
  for (bytes in c(FALSE, TRUE)) {
    ids <- storageIds(storage, bytes, FALSE)
    if (!is.null(ids) && attr(ids, "nlevels") == length(u) &&
        (identical(duplicated(as.vector(ids)), dup) || identical(as.vector(ids), viaMatch)))
      return(if (fromLast) storageIds(storage, bytes, TRUE) else ids)
  }
  stopFor("grpDuplicated", "the values of class '%s' cannot be numbered consistently with their duplicated() and unique(); number unclass(x), or as.character(x), instead",
          paste(class(x), collapse = "/"))
}

# Ids of an atomic storage vector: its elements as units, by value, or by
# the bytes of each element (doubles only); NULL when not applicable.
storageIds <- function(v, bytes, fromLast) {
  if (!bytes) {
    if (!typeof(v) %in% hashableTypes) return(NULL)
    return(.Call(grpDupVorn, prepare(matrix(v, ncol = 1L)), 1L, fromLast))
  }
  if (!is.double(v)) return(NULL)
  raw <- writeBin(v, raw())
  dim(raw) <- c(8L, length(v))
  .Call(grpDupVorn, raw, 2L, fromLast)
}
