\name{tolvane-package}
\alias{tolvane-package}
\alias{tolvane}
\docType{package}
\title{Fast Exact Duplicate Rows and Columns of Matrices}
\description{
  \pkg{tolvane} finds repeated rows or columns of atomic matrices (logical,
  integer, double, complex, character and raw). Its native library hashes
  whole rows (columns) as views into the matrix's own storage, never copying
  them, and compares them element by element.

  The package exports exact, faster \code{\link{duplicated}()},
  \code{unique()} and \code{anyDuplicated()} for matrices and arrays,
  which hand every other object to base R's own functions; attaching the
  package masks base R's three for the user's code, and no method of base
  R's is replaced, so other packages keep base R's behaviour.
  \code{\link{grpDuplicated}} gives group ids of rows, columns or vector
  elements, \code{\link{matchRows}} finds the rows of one matrix in
  another, and \code{\link{intersectRows}}, \code{\link{setdiffRows}} and
  \code{\link{unionRows}} are set operations on rows.
}
\section{Equality}{
  Two rows (columns) are equal when all their elements are equal:
  \itemize{
    \item \code{NA} equals \code{NA}, and \code{NaN} equals \code{NaN}
      whatever its sign or payload bits, but \code{NA} never equals
      \code{NaN};
    \item \code{0} equals \code{-0};
    \item complex numbers are compared part by part with these rules;
    \item strings are equal when they are the same text: character matrices
      are first brought to UTF-8 (\code{\link{enc2utf8}}), so the same text
      declared in different encodings is one string, as in base R, and
      \code{NA_character_} differs from \code{"NA"};
    \item logical and integer matrices holding the same values give the
      same answers.
  }
}
\section{Kept tables}{
  The hash tables are process-wide and keep their bucket array from one
  call to the next, so that repeated calls do not grow it again; the memory
  of their entries is given back at the end of every call. A small call
  after a very large one empties only the buckets it used, so it costs what
  it costs in a fresh session. The package is not re-entrant: it is used
  from R's main thread, one call at a time.
}
\seealso{
  \code{\link{duplicated}}, \code{\link{grpDuplicated}},
  \code{\link{matchRows}}
}
\examples{
x <- as.matrix(iris[, 1:4])
which(duplicated(x))      # row 143 repeats row 102
anyDuplicated(x)
dim(unique(x))
g <- grpDuplicated(x)
attr(g, "nlevels")
}
\keyword{package}
