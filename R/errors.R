# The errors of the exported functions: each starts with the function's
# name, names the offending argument and says what is accepted.
stopFor <- function(fun, fmt, ...)
  stop(sprintf(paste0("%s(): ", fmt), fun, ...), call. = FALSE)

# 'what' is what the argument must be: "an atomic matrix", ...
stopNotAccepted <- function(fun, arg, x, what, hint = "") {
  if (is.list(x) && is.matrix(x))
    stopFor(fun, "'%s' is a list matrix, which is not supported; give an atomic matrix (for example unlist(%s) with its dim), or a data frame to base R's duplicated() and unique()",
            arg, arg)
  stopFor(fun, "'%s' must be %s (logical, integer, double, complex, character or raw), not an object of class '%s' and type '%s'%s",
          arg, what, paste(class(x), collapse = "/"), typeof(x), hint)
}

# A misspelt argument must not be dropped silently: name what is left in
# `...`, as R does for a function without `...`.
rejectDots <- function(fun, dots) {
  if (!length(dots)) return(invisible())
  tags <- names(dots)
  if (is.null(tags)) tags <- character(length(dots))
  shown <- vapply(seq_along(dots), function(i) {
    value <- paste(deparse(dots[[i]]), collapse = " ")
    if (nzchar(tags[i])) paste(tags[i], "=", value) else value
  }, "")
  stopFor(fun, "unused argument%s (%s)", if (length(dots) > 1L) "s" else "",
          paste(shown, collapse = ", "))
}

checkMargin <- function(fun, MARGIN)
  if (!isMargin(MARGIN)) stopFor(fun, "'MARGIN' must be 1 (rows) or 2 (columns)")

checkFromLast <- function(fun, fromLast)
  if (!isFlag(fromLast)) stopFor(fun, "'fromLast' must be TRUE or FALSE")
