grpDuplicated <- function(x, ...) UseMethod("grpDuplicated")

grpDuplicated.matrix <- function(x, MARGIN = 1L, fromLast = FALSE, ...) {
  rejectDots(match.call(expand.dots = FALSE)$...)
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
  rejectDots(match.call(expand.dots = FALSE)$...)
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

# A misspelt argument must not be dropped silently: name what is left in
# `...`, as R does for a function without `...`.
rejectDots <- function(dots) {
  if (!length(dots)) return(invisible())
  tags <- names(dots)
  if (is.null(tags)) tags <- character(length(dots))
  shown <- vapply(seq_along(dots), function(i) {
    value <- paste(deparse(dots[[i]]), collapse = " ")
    if (nzchar(tags[i])) paste(tags[i], "=", value) else value
  }, "")
  stop(sprintf("grpDuplicated(): unused argument%s (%s)", if (length(dots) > 1L) "s" else "",
               paste(shown, collapse = ", ")), call. = FALSE)
}
