grpDuplicated <- function(x, ...) UseMethod("grpDuplicated")

grpDuplicated.matrix <- function(x, MARGIN = 1L, fromLast = FALSE, ...) {
  if (!typeof(x) %in% hashableTypes)
    stop(notAccepted(x), call. = FALSE)
  if (!isMargin(MARGIN))
    stop("'MARGIN' must be 1 (rows) or 2 (columns)", call. = FALSE)
  if (!isFlag(fromLast))
    stop("'fromLast' must be TRUE or FALSE", call. = FALSE)
  .Call(grpDupVorn, prepare(x), as.integer(MARGIN), fromLast)
}

# An atomic vector is taken as a one-column matrix: its elements are the units.
grpDuplicated.default <- function(x, fromLast = FALSE, ...) {
  if (!is.atomic(x) || !typeof(x) %in% hashableTypes || length(dim(x)) > 1L)
    stop(notAccepted(x), call. = FALSE)
  if (!isFlag(fromLast))
    stop("'fromLast' must be TRUE or FALSE", call. = FALSE)
  if (length(x) > .Machine$integer.max)
    stop("'x' is too long to be taken as a one-column matrix", call. = FALSE)
  x <- as.vector(unclass(x))
  dim(x) <- c(length(x), 1L)
  grpDuplicated.matrix(x, MARGIN = 1L, fromLast = fromLast)
}

notAccepted <- function(x)
  sprintf(paste("grpDuplicated() accepts atomic matrices and atomic vectors",
                "(logical, integer, double, complex, character or raw),",
                "not an object of class '%s' and type '%s'"),
          paste(class(x), collapse = "/"), typeof(x))
