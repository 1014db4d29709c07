\name{duplicated.matrix}
\alias{duplicated.matrix}
\alias{unique.matrix}
\alias{anyDuplicated.matrix}
\title{Duplicate Rows or Columns of a Matrix}
\description{
  Exact and fast methods for \code{\link{duplicated}}, \code{\link{unique}}
  and \code{\link{anyDuplicated}} on atomic matrices. They replace base R's
  methods while the package is loaded and return what base R returns,
  except on zero-extent margins (below).
}
\usage{
\method{duplicated}{matrix}(x, incomparables = FALSE, MARGIN = 1L,
           fromLast = FALSE, \dots)
\method{unique}{matrix}(x, incomparables = FALSE, MARGIN = 1,
       fromLast = FALSE, \dots)
\method{anyDuplicated}{matrix}(x, incomparables = FALSE, MARGIN = 1L,
              fromLast = FALSE, \dots)
}
\arguments{
  \item{x}{a matrix.}
  \item{incomparables}{must be \code{FALSE}; other values are handed to base
    R, which does not support them.}
  \item{MARGIN}{1 to compare rows, 2 to compare columns.}
  \item{fromLast}{\code{TRUE} to scan from the last row (column) to the
    first, so that the last of equal rows counts as the original.}
  \item{\dots}{ignored by the library; passed on when the call is handed to
    base R.}
}
\details{
  Logical, integer, double, complex, character and raw matrices are hashed
  row by row (column by column) in the package's native library. Anything
  else is handed to base R's own method unchanged, so that its behaviour and
  its error messages stay base R's: \code{incomparables} other than
  \code{FALSE}, a \code{MARGIN} other than a single 1 or 2, a
  \code{fromLast} that is not a single \code{TRUE} or \code{FALSE}, list
  matrices, and matrices with a class attribute.

  The equality rules are those of base R: \code{NA} equals \code{NA},
  \code{NaN} equals \code{NaN}, \code{NA} differs from \code{NaN}, and
  \code{0} equals \code{-0}. Character matrices are converted to UTF-8
  before hashing (a no-op for ASCII text), so that the same text in
  different declared encodings compares equal; \code{unique()} still
  returns the original strings.

  The hash tables are kept between calls: after a very large call, later
  calls pay for clearing the grown bucket array (see
  \code{\link{tolvane-package}}).
}
\section{Zero-extent margins}{
  A 3 x 0 matrix has three rows, all empty and so all equal. Here
  \code{duplicated()} gives \code{FALSE, TRUE, TRUE} (a one-dimensional
  array, like any row-wise result), \code{unique()} a 1 x 0 matrix and
  \code{anyDuplicated()} 2. Base R sees no rows at all and returns a 3 x 0
  logical matrix, a 0 x 0 matrix and 0. The same holds by columns for a
  0 x n matrix with \code{MARGIN = 2}.
}
\value{
  As base R: \code{duplicated()} a logical vector, or a one-dimensional
  logical array carrying the margin's dimnames, or for a one-column
  (one-row) matrix a logical matrix of the same shape; \code{unique()} the
  matrix without its duplicated rows (columns); \code{anyDuplicated()} the
  integer position of the first duplicated row (column), or 0.
}
\seealso{\code{\link{grpDuplicated}}; base R's \code{\link[base]{duplicated}}.}
\examples{
x <- matrix(c(1, 2, 1, NA, 3, 0, 3, NA, 5, -0, 5, NA), ncol = 3)
x
duplicated(x)
duplicated(x, fromLast = TRUE)
unique(x)
anyDuplicated(x)
duplicated(x, MARGIN = 2)

## rows that differ only in NA against NaN are different
y <- rbind(c(1, NA), c(1, NaN))
anyDuplicated(y)

## zero-extent margins
duplicated(matrix(0, 3, 0))
}
\keyword{manip}
