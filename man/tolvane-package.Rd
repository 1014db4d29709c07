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

  Loading the package replaces base R's \code{duplicated()},
  \code{unique()} and \code{anyDuplicated()} methods for matrices and
  arrays by exact, faster ones (see \code{\link{duplicated.matrix}}); R
  notes this when the package is attached, and unloading the package puts
  base R's methods back. \code{\link{grpDuplicated}} gives group ids of
  rows, columns or vector elements, and \code{\link{matchRows}} finds the
  rows of one matrix in another.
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
  \code{\link{duplicated.matrix}}, \code{\link{grpDuplicated}}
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
