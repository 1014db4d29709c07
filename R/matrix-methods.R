# Storage types the native routines take.
hashableTypes <- c("logical", "integer", "double", "complex", "character", "raw")
# The same test by primitives for an x that is not an object (is.integer()
# is FALSE on a factor): every method call asks it, and %in% (a match()
# call) took 30 us of a call with the caches cold.
isHashable <- function(x)
  is.logical(x) || is.integer(x) || is.double(x) || is.complex(x) || is.character(x) || is.raw(x)

isMargin <- function(MARGIN)
  is.numeric(MARGIN) && length(MARGIN) == 1L && !is.na(MARGIN) &&
    (MARGIN == 1 || MARGIN == 2)

isFlag <- function(x) isTRUE(x) || isFALSE(x)

# A MARGIN of whole, distinct dimension numbers of x. Anything else (names,
# repeats, out of range) goes to base R, with its messages.
isArrayMargin <- function(MARGIN, dx)
  is.numeric(MARGIN) && length(MARGIN) >= 1L && !anyNA(MARGIN) &&
    all(MARGIN == round(MARGIN)) && all(MARGIN >= 1 & MARGIN <= length(dx)) &&
    (length(MARGIN) == 1L || !base::anyDuplicated(MARGIN))

# The margin, 1L or 2L, when x is a plain matrix whose rows (columns) the
# library hashes where they are; 0L when the general path below is to
# decide. This is the common call, tested by primitives only: with the
# caches cold each closure a method entered cost about 5 us, and the
# general path's took 40 us of a 160 us call. Its decisions are those of
# handledHere() and asUnits() for a matrix and one MARGIN.
inPlaceMargin <- function(x, incomparables, MARGIN, fromLast) {
  dx <- dim(x)
  if (length(dx) == 2L && !is.object(x) && isHashable(x) &&
      is.logical(incomparables) && length(incomparables) == 1L && !is.na(incomparables) &&
      !incomparables &&
      is.numeric(MARGIN) && length(MARGIN) == 1L && !is.na(MARGIN) && (MARGIN == 1 || MARGIN == 2) &&
      is.logical(fromLast) && length(fromLast) == 1L && !is.na(fromLast) &&
      dx[3L - MARGIN] != 1L && dx[MARGIN] != 0L) as.integer(MARGIN) else 0L
}

# TRUE when the library may answer this call; everything else goes to base
# R, so that its behaviour and its error messages stay base R's.
handledHere <- function(x, incomparables, MARGIN, fromLast)
  isFALSE(incomparables) && is.array(x) && length(dim(x)) >= 2L && !is.object(x) &&
    isHashable(x) && isArrayMargin(MARGIN, dim(x)) && isFlag(fromLast)

# The units of x for MARGIN as the rows (margin 1) or the columns (margin 2)
# of a matrix, in base R's order of the units (the first MARGIN dimension
# varying fastest): an array whose MARGIN is its leading dimensions as a
# matrix of prod(dim[MARGIN]) rows, one whose MARGIN is its trailing
# dimensions as a matrix of that many columns, any other array after one
# aperm(). New dimensions cost R one copy of the array's data, so a matrix
# that inPlaceMargin() can take must not come here. NULL when base R is to
# answer: units of one element, which base R hashes as a plain vector
# faster than rows of one, and no units at all.
asUnits <- function(x, MARGIN) {
  dx <- dim(x)
  nd <- length(dx)
  k <- length(MARGIN)
  nUnits <- prod(dx[MARGIN])
  unitLen <- prod(dx[-MARGIN])
  if (unitLen == 1 || nUnits == 0 || max(nUnits, unitLen) > .Machine$integer.max)
    return(NULL)
  if (identical(MARGIN, seq_len(k)))
    return(list(x = reshaped(x, nUnits, unitLen), margin = 1L))
  if (identical(MARGIN, seq.int(nd - k + 1L, nd)))
    return(list(x = reshaped(x, unitLen, nUnits), margin = 2L))
  y <- aperm(x, c(MARGIN, seq_len(nd)[-MARGIN]))
  list(x = reshaped(y, nUnits, unitLen), margin = 1L)
}

reshaped <- function(x, nr, nc) {
  dim(x) <- as.integer(c(nr, nc))
  x
}

# Strings are compared by their cached reference, so text that is the same
# in different declared encodings must first be given one encoding: x goes
# through enc2utf8() when the library finds a string that it would replace.
# Otherwise x is used as it is.
prepare <- function(x)
  if (is.character(x) && .Call(utf8Needed, x, 1L, FALSE, 0L)) enc2utf8(x) else x

# The first repeat of x's units under that rule. The scan usually stops
# after a few units: so it runs on x as it is, and only when a unit it read
# holds a string that enc2utf8() would replace does it run again on
# enc2utf8(x). Strings in another encoding from the first unit on are
# given one before the scan instead.
anyDupUnits <- function(x, margin, fromLast) {
  if (!is.character(x)) return(.Call(anyDupVorn, x, margin, fromLast))
  if (!.Call(utf8Needed, x, margin, fromLast, NULL)) {
    found <- .Call(anyDupVorn, x, margin, fromLast)
    if (!.Call(utf8Needed, x, margin, fromLast, found)) return(found)
  }
  .Call(anyDupVorn, enc2utf8(x), margin, fromLast)
}

# The three functions that the package exports in place of base R's
# generics. They take unclassed atomic matrices and arrays, and hand
# everything else to base R's own generic unchanged, whose dispatch then
# picks the method of any class (data frames, data.table, factors, ...).
# Nothing of base R's is registered over, so every other package keeps
# base R's behaviour.
duplicated <- function(x, incomparables = FALSE, ...) {
  if (is.array(x) && !is.object(x)) return(dupArray(x, incomparables, ...))
  toBase(base::duplicated, parent.frame(), x, incomparables, !missing(incomparables), ...)
}

unique <- function(x, incomparables = FALSE, ...) {
  if (is.array(x) && !is.object(x)) return(uniqueArray(x, incomparables, ...))
  toBase(base::unique, parent.frame(), x, incomparables, !missing(incomparables), ...)
}

anyDuplicated <- function(x, incomparables = FALSE, ...) {
  if (is.array(x) && !is.object(x)) return(anyDupArray(x, incomparables, ...))
  toBase(base::anyDuplicated, parent.frame(), x, incomparables, !missing(incomparables), ...)
}

# Base R's generic called as from the caller's own frame, so that methods
# defined there are dispatched to, with exactly the arguments the caller
# gave: a method without `incomparables` or `...` still answers.
toBase <- function(generic, frame, x, incomparables, given, ...) {
  args <- if (given) list(x, incomparables = incomparables, ...) else list(x, ...)
  do.call(generic, args, envir = frame)
}

# What base R's array methods take, with their formals; what the library
# does not answer goes to those methods.
dupArray <- function(x, incomparables = FALSE, MARGIN = 1L, fromLast = FALSE, ...) {
  m <- inPlaceMargin(x, incomparables, MARGIN, fromLast)
  u <- if (m) list(x = x, margin = m)
       else if (handledHere(x, incomparables, MARGIN, fromLast)) asUnits(x, as.integer(MARGIN))
  if (is.null(u))
    return(base::duplicated.array(x, incomparables = incomparables,
                                  MARGIN = MARGIN, fromLast = fromLast, ...))
  flags <- .Call(dupVorn, prepare(u$x), u$margin, fromLast)
  # The shape base R gives: an array over the MARGIN dimensions.
  dim(flags) <- dim(x)[MARGIN]
  dn <- dimnames(x)
  if (!is.null(dn)) dimnames(flags) <- dn[MARGIN]
  flags
}

uniqueArray <- function(x, incomparables = FALSE, MARGIN = 1, fromLast = FALSE, ...) {
  m <- inPlaceMargin(x, incomparables, MARGIN, fromLast)
  u <- if (m) list(x = x, margin = m)
       else if (length(MARGIN) == 1L && handledHere(x, incomparables, MARGIN, fromLast))
         asUnits(x, as.integer(MARGIN))
  if (is.null(u))
    return(base::unique.array(x, incomparables = incomparables,
                              MARGIN = MARGIN, fromLast = fromLast, ...))
  keepUnits(x, keptBeforeCopy(u$x, u$margin, fromLast), MARGIN)
}

# The positions of the units that are not repeats, for a function that
# copies those units next. The routine gives them without an R vector of
# flags, which would stay in memory under the copy until a garbage
# collection, and first gives back the node memory that the engines keep
# between calls, which the copy would otherwise come on top of.
keptBeforeCopy <- function(x, margin, fromLast) .Call(keptVorn, prepare(x), margin, fromLast)

# x with only its units at the increasing positions keep: the subset that
# base R's unique() takes with the logical !flags.
keepUnits <- function(x, keep, MARGIN) {
  # Nothing to drop: base R's subset would be a copy identical to x, as long
  # as x carries no attribute but its dimensions and their names.
  if (length(keep) == dim(x)[MARGIN] && all(names(attributes(x)) %in% c("dim", "dimnames")))
    return(x)
  if (length(dim(x)) == 2L)
    return(if (MARGIN == 1) x[keep, , drop = FALSE] else x[, keep, drop = FALSE])
  index <- rep(alist(a = ), length(dim(x)))
  names(index) <- NULL
  index[[MARGIN]] <- keep
  do.call(`[`, c(list(x), index, list(drop = FALSE)))
}

anyDupArray <- function(x, incomparables = FALSE, MARGIN = 1L, fromLast = FALSE, ...) {
  m <- inPlaceMargin(x, incomparables, MARGIN, fromLast)
  if (m) return(anyDupUnits(x, m, fromLast))
  u <- if (handledHere(x, incomparables, MARGIN, fromLast)) asUnits(x, as.integer(MARGIN))
  if (is.null(u))
    return(base::anyDuplicated.array(x, incomparables = incomparables,
                                     MARGIN = MARGIN, fromLast = fromLast, ...))
  anyDupUnits(u$x, u$margin, fromLast)
}

# data.table's methods serve only callers whose namespace knows data.table,
# and take the data-frame method otherwise. The functions above call base
# R's generic on the user's behalf, so this namespace declares itself aware:
# a data.table then gets data.table's method, as from the user's own code.
.datatable.aware <- TRUE
