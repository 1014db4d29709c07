# Base R's list hashing on the same units is the oracle for the routines:
# asplit() gives one list element per row (column), also for zero-extent
# matrices, and duplicated() on a list compares elements as identical() does.
units <- function(x, margin) {
  u <- asplit(x, margin)
  attributes(u) <- NULL
  lapply(u, function(e) { attributes(e) <- NULL; e })
}
oracleDup <- function(x, margin, fromLast)
  duplicated(units(x, margin), fromLast = fromLast)
oracleAny <- function(x, margin, fromLast)
  anyDuplicated(units(x, margin), fromLast = fromLast)
# Group ids by first appearance with equality by identical(), which has the
# library's rules (NA equals NA, NaN equals NaN, NA differs from NaN, 0
# equals -0, strings compare as text). match() on a list would compare
# deparsed text, under which 0.1 + 0.2 and 0.3 are one value. Units are
# grouped by a key that identical units share (doubles with -0, NA and NaN
# normalised, then their bytes; strings as UTF-8 text), and every unit is
# checked with identical() against the first unit of its key.
oracleGrp <- function(x, margin, fromLast) {
  u <- units(x, margin)
  oracleIds(if (fromLast) rev(u) else u, fromLast)
}
unitKey <- function(e) {
  dbl <- function(d) {
    d[!is.na(d) & d == 0] <- 0
    d[is.nan(d)] <- NaN
    d[is.na(d) & !is.nan(d)] <- NA_real_
    paste(writeBin(d, raw()), collapse = "")
  }
  switch(typeof(e),
         double = dbl(e),
         complex = paste(dbl(Re(e)), dbl(Im(e))),
         character = paste(ifelse(is.na(e), "\001", paste0("\002", enc2utf8(e))), collapse = "\003"),
         paste(e, collapse = ","))
}
oracleIds <- function(u, reversed = FALSE) {
  keys <- vapply(u, unitKey, "")
  first <- match(keys, keys)                 # character match is exact
  same <- mapply(identical, u, u[first])
  if (!all(same)) stop("unitKey() puts units that are not identical together")
  ids <- match(first, unique(first))
  structure(if (reversed) rev(ids) else ids, nlevels = length(unique(first)))
}

callDup <- function(x, margin = 1L, fromLast = FALSE)
  .Call("dupVorn", x, margin, fromLast, PACKAGE = "tolvane")
callAny <- function(x, margin = 1L, fromLast = FALSE)
  .Call("anyDupVorn", x, margin, fromLast, PACKAGE = "tolvane")
callGrp <- function(x, margin = 1L, fromLast = FALSE)
  .Call("grpDupVorn", x, margin, fromLast, PACKAGE = "tolvane")
callKept <- function(x, margin = 1L, fromLast = FALSE)
  .Call("keptVorn", x, margin, fromLast, PACKAGE = "tolvane")

# A matrix of each storage type, with repeated rows and repeated columns and
# the values whose equality is easy to get wrong.
fixtures <- local({
  set.seed(20261222)
  pick <- function(pool, nr = 12L, nc = 4L) {
    m <- matrix(sample(pool, nr * nc, replace = TRUE), nr, nc)
    m[c(7, 11), ] <- m[c(2, 3), ]     # repeated rows
    m[, 4] <- m[, 1]                  # a repeated column
    m
  }
  list(
    logical = pick(c(TRUE, FALSE, NA)),
    integer = pick(c(1:3, NA, -1L, .Machine$integer.max)),
    double = pick(c(0, -0, 1.5, NA, NaN, -Inf, Inf, 1e300)),
    complex = pick(c(0+0i, complex(real = -0, imaginary = 0), 1+2i, NA,
                     complex(real = 1, imaginary = NaN), complex(real = NaN, imaginary = 1))),
    character = pick(c("a", "b", "", NA, "NA", "caf\u00e9")),
    raw = pick(as.raw(c(0, 1, 255)))
  )
})
