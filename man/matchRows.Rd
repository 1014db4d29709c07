\name{matchRows}
\alias{matchRows}
\alias{\%inrows\%}
\title{Find the Rows of One Matrix in Another}
\description{
  For each row (or column) of \code{x}, the position of the first equal row
  (column) of \code{table}: \code{match()} for the rows of matrices, with
  the package's exact equality. \code{\%inrows\%} tells whether each row of
  \code{x} occurs in \code{table}, as \code{\%in\%} does for elements; it
  takes rows only.
}
\usage{
matchRows(x, table, nomatch = NA_integer_, MARGIN = 1L)
x \%inrows\% table
}
\arguments{
  \item{x}{an atomic matrix (logical, integer, double, complex, character
    or raw): the rows to look up.}
  \item{table}{an atomic matrix with as many columns as \code{x} (as many
    rows with \code{MARGIN = 2}): the rows to look in.}
  \item{nomatch}{the value for rows of \code{x} that occur nowhere in
    \code{table}: a single integer or \code{NA}.}
  \item{MARGIN}{1 to match rows, 2 to match columns.}
}
\details{
  Rows are equal under the rules of \code{\link{duplicated}}:
  \code{NA} equals \code{NA}, \code{NaN} equals \code{NaN}, \code{NA}
  differs from \code{NaN}, \code{0} equals \code{-0}, complex numbers are
  compared part by part, and strings are compared as text after conversion
  to UTF-8. Doubles are compared exactly, never through their printed form,
  so \code{0.1 + 0.2} does not match \code{0.3}.

  Matrices of different types are first brought to their common type as
  \code{\link{rbind}()} would (logical < integer < double < complex <
  character); so a double row matches a character row only when the
  character row holds the text that \code{as.character()} gives for the
  doubles. Raw matrices match only raw matrices. Factors and other objects
  with a class are refused.

  The rows of \code{table} go into a hash table in one pass of the
  package's native library, each with the position of its first
  occurrence; the rows of \code{x} are then looked up there in a second
  pass. Both matrices are read in place: only a matrix whose type is
  brought up to the other's is copied, once. Rows of one element take the
  same path, so the string rule holds there as well: with a string marked
  \code{"bytes"} in the table, base R's \code{match()} compares strings by
  reference, and a latin1 and a UTF-8 copy of one word then match only by
  chance.

  A matrix with no rows gives an empty result (for \code{x}) or
  \code{nomatch} everywhere (for \code{table}). Rows of no elements are all
  equal: each row of \code{x} then matches row 1 of \code{table}.
}
\value{
  \code{matchRows()}: an integer vector without attributes, one element per
  row (column) of \code{x}. \code{\%inrows\%}: a logical vector of the same
  length.
}
\seealso{\code{\link{duplicated}}, \code{\link{grpDuplicated}},
  \code{\link{intersectRows}}; base R's \code{\link[base]{match}} and
  \code{\link[base]{\%in\%}} for vectors; for data frames, vctrs'
  \code{vec_match()} and \code{vec_in()}, and a data.table join.}
\examples{
table <- rbind(c(1, 2), c(3, 4), c(NA, 0), c(1, 2))
x <- rbind(c(3, 4), c(1, 2), c(5, 6), c(NA, -0))
matchRows(x, table)
matchRows(x, table, nomatch = 0L)
x \%inrows\% table

## exact: these print alike but are different doubles
matchRows(rbind(c(0.1 + 0.2, 1)), rbind(c(0.3, 1)))

## columns, and mixed types (integer against double)
matchRows(t(x), t(table), MARGIN = 2)
matchRows(matrix(1:4, 2), matrix(c(1, 2, 3, 4), 2))
}
\keyword{manip}
