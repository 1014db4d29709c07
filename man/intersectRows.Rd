\name{intersectRows}
\alias{intersectRows}
\alias{setdiffRows}
\alias{unionRows}
\title{Set Operations on the Rows of Matrices}
\description{
  \code{intersect()}, \code{setdiff()} and \code{union()} for the rows (or
  columns) of two atomic matrices, with the package's exact equality.
}
\usage{
intersectRows(x, y, MARGIN = 1L)
setdiffRows(x, y, MARGIN = 1L)
unionRows(x, y, MARGIN = 1L)
}
\arguments{
  \item{x, y}{atomic matrices (logical, integer, double, complex, character
    or raw) with rows of the same length (columns, with \code{MARGIN = 2}).}
  \item{MARGIN}{1 for rows, 2 for columns.}
}
\details{
  Rows are equal under the rules of \code{\link{matchRows}}, and matrices
  of different types are compared in their common type, as
  \code{\link{rbind}()} would bring them to it; raw matrices go only with
  raw matrices.

  Each result holds distinct rows, in order of first appearance:
  \code{intersectRows()} the rows of \code{x} that occur in \code{y},
  \code{setdiffRows()} those that do not, both as rows of \code{x}; and
  \code{unionRows()} the rows of \code{x} and then those of \code{y}, in
  the type and with the dimnames that \code{rbind(x, y)} gives. Rows are
  compared by the package's rule on every shape, so the union is the rows
  that this package's \code{unique()} keeps of \code{rbind(x, y)}; it can
  differ from base R's \code{unique()}, which this package leaves to
  one-column matrices, where base R compares a complex \code{NA} or
  strings marked \code{"bytes"} otherwise.
}
\value{A matrix of the kept rows (columns).}
\seealso{\code{\link{matchRows}}, \code{\link{unique}},
  \code{\link{grpDuplicated}}; base R's \code{\link[base]{intersect}},
  \code{\link[base]{setdiff}} and \code{\link[base]{union}} for vectors;
  for data frames, data.table's \code{fintersect()}, \code{fsetdiff()} and
  \code{funion()}, and vctrs' \code{vec_set_intersect()},
  \code{vec_set_difference()} and \code{vec_set_union()}.}
\examples{
x <- rbind(c(1, 2), c(3, 4), c(1, 2), c(NA, 0))
y <- rbind(c(3, 4), c(5, 6), c(NA, -0))
intersectRows(x, y)
setdiffRows(x, y)
unionRows(x, y)
intersectRows(t(x), t(y), MARGIN = 2)
}
\keyword{manip}
