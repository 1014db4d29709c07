# Rows of one matrix in another: one group-id pass over the two matrices
# stacked, table first, then a match() of the integer ids. Equal rows share
# an id, and ids follow first appearance, so the first row of 'table' with
# an id is where every row of 'x' with that id matches.
matchRows <- function(x, table, nomatch = NA_integer_, MARGIN = 1L) {
  checkMatchArg(x, "x")
  checkMatchArg(table, "table")
  if (!isMargin(MARGIN))
    stop("matchRows(): 'MARGIN' must be 1 (rows) or 2 (columns)", call. = FALSE)
  if (length(nomatch) != 1L || !(is.numeric(nomatch) || is.logical(nomatch)) ||
      (!is.na(nomatch) && nomatch != round(nomatch)))
    stop("matchRows(): 'nomatch' must be a single integer or NA", call. = FALSE)
  nomatch <- as.integer(nomatch)
  if (xor(is.raw(x), is.raw(table)))
    stop(sprintf("matchRows(): raw matrices match only raw matrices ('x' is %s, 'table' is %s)",
                 typeof(x), typeof(table)), call. = FALSE)
  MARGIN <- as.integer(MARGIN)
  other <- 3L - MARGIN
  if (dim(x)[other] != dim(table)[other]) {
    what <- if (MARGIN == 1L) "columns" else "rows"
    stop(sprintf("matchRows(): 'x' has %d %s and 'table' has %d; only %s of the same length can match",
                 dim(x)[other], what, dim(table)[other], if (MARGIN == 1L) "rows" else "columns"),
         call. = FALSE)
  }
  nt <- dim(table)[MARGIN]
  nx <- dim(x)[MARGIN]
  if (nx == 0L) return(integer())
  if (nt == 0L) return(rep.int(nomatch, nx))
  # Units of one element: base R's match() on the elements, which has the
  # same rules except for complex numbers with NA in one part only.
  if (dim(x)[other] == 1L && !is.complex(x) && !is.complex(table))
    return(match(as.vector(x), as.vector(table), nomatch = nomatch))
  both <- if (MARGIN == 1L) rbind(table, x, deparse.level = 0) else cbind(table, x, deparse.level = 0)
  ids <- .Call(grpDupVorn, prepare(both), MARGIN, FALSE)
  attributes(ids) <- NULL
  match(ids[nt + seq_len(nx)], ids[seq_len(nt)], nomatch = nomatch)
}

`%inrows%` <- function(x, table) matchRows(x, table, nomatch = 0L) > 0L

checkMatchArg <- function(m, what) {
  if (!is.matrix(m) || is.object(m) || !typeof(m) %in% hashableTypes)
    stop(sprintf(paste("matchRows(): '%s' must be an atomic matrix (logical, integer, double,",
                       "complex, character or raw), not an object of class '%s' and type '%s'"),
                 what, paste(class(m), collapse = "/"), typeof(m)), call. = FALSE)
}
