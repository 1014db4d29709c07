\name{matchRows}
\alias{matchRows}
\alias{\%inrows\%}
\title{Find the Rows of One Matrix in Another}
\description{
  For each row (or column) of \code{x}, the position of the first equal row
  (column) of \code{table}: \code{match()} for the rows of matrices, with
  the package's exact equality. \code{\%inrows\%} tells whether each row of
  \code{x} occurs in \code{table}, as \code{\%in\%} does for elements.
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
  Rows are equal under the rules of \code{\link{duplicated.matrix}}:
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

  Both matrices are stacked, \code{table} first, and the rows of the stack
  get group ids in one pass of the package's native library; the ids of
  \code{x} are then matched against those of \code{table}. Rows of one
  element are matched by base R's \code{\link{match}()} on the elements,
  which has the same rules (complex numbers aside, which are always
  compared part by part).

  A matrix with no rows gives an empty result (for \code{x}) or
  \code{nomatch} everywhere (for \code{table}). Rows of no elements are all
  equal: each row of \code{x} then matches row 1 of \code{table}.
}
\value{
  \code{matchRows()}: an integer vector without attributes, one element per
  row (column) of \code{x}. \code{\%inrows\%}: a logical vector of the same
  length.
}
\seealso{\code{\link{match}}, \code{\link{duplicated.matrix}},
  \code{\link{grpDuplicated}}}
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
