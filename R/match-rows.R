# Rows of one matrix in another, by the native matching routine: the rows
# of 'table' go into a table first, each with the number of its first row,
# then each row of 'x' is looked up there, never inserted, so that time and
# memory follow the table. Both are read in place.
matchRows <- function(x, table, nomatch = NA_integer_, MARGIN = 1L) {
  checkMargin("matchRows", MARGIN)
  if (length(nomatch) != 1L || !(is.numeric(nomatch) || is.logical(nomatch)) ||
      (!is.na(nomatch) && nomatch != round(nomatch)))
    stopFor("matchRows", "'nomatch' must be a single integer or NA")
  matchUnits("matchRows", x, table, as.integer(MARGIN), as.integer(nomatch))
}

`%inrows%` <- function(x, table) matchUnits("%inrows%", x, table, 1L, 0L) > 0L

# The types in the order in which rbind() brings them together.
typeOrder <- c("logical", "integer", "double", "complex", "character")

# Checks both matrices for fun(), brings them to their common type as
# rbind() would (a copy of the lower one only), and matches. Logical and
# integer data share one engine, so neither is copied for the other.
matchUnits <- function(fun, x, table, MARGIN, nomatch, xName = "x", tableName = "table") {
  p <- commonPair(fun, x, table, MARGIN, xName, tableName)
  .Call(matchVorn, p[[1L]], p[[2L]], MARGIN, nomatch)
}

commonPair <- function(fun, x, table, MARGIN, xName, tableName) {
  checkPair(fun, x, table, MARGIN, xName, tableName)
  tx <- match(typeof(x), typeOrder)
  tt <- match(typeof(table), typeOrder)
  if (!is.na(tx) && tx != tt && max(tx, tt) > 2L) {
    if (tx < tt) storage.mode(x) <- typeOrder[tt] else storage.mode(table) <- typeOrder[tx]
  }
  list(prepare(x), prepare(table))
}

# Two matrices whose units can be compared by MARGIN.
checkPair <- function(fun, x, table, MARGIN, xName, tableName) {
  checkMatchArg(fun, x, xName)
  checkMatchArg(fun, table, tableName)
  if (xor(is.raw(x), is.raw(table)))
    stopFor(fun, "raw matrices match only raw matrices ('%s' is %s, '%s' is %s)",
            xName, typeof(x), tableName, typeof(table))
  other <- 3L - MARGIN
  if (dim(x)[other] != dim(table)[other]) {
    what <- if (MARGIN == 1L) "columns" else "rows"
    stopFor(fun, "'%s' has %d %s and '%s' has %d; only %s of the same length can match",
            xName, dim(x)[other], what, tableName, dim(table)[other],
            if (MARGIN == 1L) "rows" else "columns")
  }
}

checkMatchArg <- function(fun, m, what) {
  if (!is.matrix(m) || is.object(m) || !typeof(m) %in% hashableTypes) {
    hint <- if (is.atomic(m) && !is.null(m) && is.null(dim(m)) && !is.object(m))
      sprintf("; for a vector as one row, pass matrix(%s, nrow = 1)", what) else ""
    stopNotAccepted(fun, what, m, "an atomic matrix", hint)
  }
}

# Set operations on the rows (MARGIN = 1) or columns (MARGIN = 2) of two
# matrices. Each returns distinct units in order of first appearance, as
# unique() would give them: those of x that are in y, those of x that are
# not, and those of x, then of y.
intersectRows <- function(x, y, MARGIN = 1L) setOp("intersectRows", x, y, MARGIN, 1L)

setdiffRows <- function(x, y, MARGIN = 1L) setOp("setdiffRows", x, y, MARGIN, 2L)

# x and y are read in place; the kept units of each are copied once, into
# the result, as rbind() (cbind()) of the two would give them.
unionRows <- function(x, y, MARGIN = 1L) {
  keep <- setOp("unionRows", x, y, MARGIN, 3L)
  MARGIN <- as.integer(MARGIN)
  nx <- dim(x)[MARGIN]
  bind <- if (MARGIN == 1L) rbind else cbind
  if (length(keep) == nx + dim(y)[MARGIN]) return(bind(x, y))
  fromX <- keep <= nx
  bind(keepUnits(x, keep[fromX], MARGIN), keepUnits(y, keep[!fromX] - nx, MARGIN))
}

# One routine call: the positions kept, which intersectRows() and
# setdiffRows() take from x and unionRows() from x and y.
setOp <- function(fun, x, y, MARGIN, op) {
  checkMargin(fun, MARGIN)
  MARGIN <- as.integer(MARGIN)
  p <- commonPair(fun, x, y, MARGIN, "x", "y")
  keep <- .Call(setOpVorn, p[[1L]], p[[2L]], MARGIN, op)
  if (op == 3L) keep else keepUnits(x, keep, MARGIN)
}
