# Storage types the native routines take.
hashableTypes <- c("logical", "integer", "double", "complex", "character", "raw")

isMargin <- function(MARGIN)
  is.numeric(MARGIN) && length(MARGIN) == 1L && !is.na(MARGIN) &&
    (MARGIN == 1 || MARGIN == 2)

isFlag <- function(x) isTRUE(x) || isFALSE(x)

# TRUE when the library answers this call; everything else goes to base R, so
# that its behaviour and its error messages stay base R's.
handledHere <- function(x, incomparables, MARGIN, fromLast)
  isFALSE(incomparables) && is.matrix(x) && !is.object(x) &&
    typeof(x) %in% hashableTypes && isMargin(MARGIN) && isFlag(fromLast)

# Strings are compared by their cached reference, so text that is the same
# in different declared encodings must first be given one encoding. All-ASCII
# vectors are returned as they are.
prepare <- function(x) if (is.character(x)) enc2utf8(x) else x

# Gives the flags the shape base R gives them: a 1-d array over the margin
# when the other extent is not 1, the matrix's own shape when it is 1, and
# base's empty shape when there is nothing at all to flag.
shapeFlags <- function(flags, x, MARGIN) {
  dx <- dim(x)
  other <- dx[-MARGIN]
  if (other == 1L || (other == 0L && dx[MARGIN] == 0L)) {
    dim(flags) <- dx
    dimnames(flags) <- dimnames(x)
  } else {
    dim(flags) <- dx[MARGIN]
    dn <- dimnames(x)
    if (!is.null(dn)) dimnames(flags) <- dn[MARGIN]
  }
  flags
}

duplicated.matrix <- function(x, incomparables = FALSE, MARGIN = 1L,
                              fromLast = FALSE, ...) {
  if (!handledHere(x, incomparables, MARGIN, fromLast))
    return(base::duplicated.matrix(x, incomparables = incomparables,
                                   MARGIN = MARGIN, fromLast = fromLast, ...))
  MARGIN <- as.integer(MARGIN)
  flags <- .Call(dupVorn, prepare(x), MARGIN, fromLast)
  shapeFlags(flags, x, MARGIN)
}

unique.matrix <- function(x, incomparables = FALSE, MARGIN = 1,
                          fromLast = FALSE, ...) {
  if (!handledHere(x, incomparables, MARGIN, fromLast))
    return(base::unique.matrix(x, incomparables = incomparables,
                               MARGIN = MARGIN, fromLast = fromLast, ...))
  keep <- !.Call(dupVorn, prepare(x), as.integer(MARGIN), fromLast)
  if (MARGIN == 1) x[keep, , drop = FALSE] else x[, keep, drop = FALSE]
}

anyDuplicated.matrix <- function(x, incomparables = FALSE, MARGIN = 1L,
                                 fromLast = FALSE, ...) {
  if (!handledHere(x, incomparables, MARGIN, fromLast))
    return(base::anyDuplicated.matrix(x, incomparables = incomparables,
                                      MARGIN = MARGIN, fromLast = fromLast, ...))
  .Call(anyDupVorn, prepare(x), as.integer(MARGIN), fromLast)
}
