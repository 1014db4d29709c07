\name{grpDuplicated}
\alias{grpDuplicated}
\alias{grpDuplicated.matrix}
\alias{grpDuplicated.default}
\title{Group Ids of Rows, Columns or Elements}
\description{
  Gives every row (or column) of an atomic matrix, or every element of an
  atomic vector, a group id: equal rows share one id, and ids are numbered
  1, 2, \dots in the order in which the scan first meets each group.
}
\usage{
grpDuplicated(x, \dots)
\method{grpDuplicated}{matrix}(x, MARGIN = 1L, fromLast = FALSE, \dots)
\method{grpDuplicated}{default}(x, fromLast = FALSE, \dots)
}
\arguments{
  \item{x}{a logical, integer, double, complex, character or raw matrix, or
    an atomic vector of one of these types, whose elements are then the
    units; or a vector with a class (a factor, \code{Date}, \dots), numbered
    by its class's own rules.}
  \item{MARGIN}{1 to number rows, 2 to number columns.}
  \item{fromLast}{\code{TRUE} to scan from the last row (column) to the
    first: the last row then gets id 1.}
  \item{\dots}{must be empty: any other argument is an error that names
    it, so that a misspelt \code{fromlast} is not silently dropped.}
}
\details{
  Rows are equal under the rules of \code{\link{duplicated}}:
  \code{NA} equals \code{NA}, \code{NaN} equals \code{NaN}, \code{NA}
  differs from \code{NaN}, \code{0} equals \code{-0}, and strings are
  compared as text after conversion to UTF-8. On zero-extent margins every
  row (column) is empty, so all share id 1.

  These rules hold on every shape. The \code{duplicated()} methods hand
  units of one element (an n x 1 matrix by rows, and vectors) to base R,
  whose vector rule counts a complex number with \code{NA} in either part
  as \code{NA}; \code{grpDuplicated()} does not, and compares the two parts
  of a complex number one by one there too.

  A vector with a class is numbered through its class's own methods, as
  \code{match(x, unique(x))}, since its storage need not compare like its
  values: the doubles of a 64-bit integer class, say, hold bit patterns
  under which \code{NA} is \code{-0}. \code{\link{unique}()} dispatches on
  the class, and \code{\link{match}()} goes through \code{mtfrm()}, the
  method a class gives it. A matrix with a class is refused.

  Counting rows: \code{tabulate(grpDuplicated(x))} gives the number of
  rows in each group, in the order of the groups' first rows.
}
\value{
  An integer vector of group ids with the attribute \code{"nlevels"}, the
  number of groups, which is the largest id (0 when there are no units).
  It has one id per row (column, element), indexed like the rows (columns,
  elements).
}
\seealso{\code{\link{duplicated}}, \code{\link{matchRows}}; base R's
  \code{\link[base]{match}} with \code{\link[base]{unique}}, and
  \code{\link[base]{interaction}}; for data frames, vctrs'
  \code{vec_group_id()}, collapse's \code{group()} and data.table's
  \code{rleidv()} (consecutive runs only) or \code{.GRP}.}
\examples{
x <- rbind(c(1, 2), c(3, 4), c(1, 2), c(NA, 0), c(NA, -0))
grpDuplicated(x)
grpDuplicated(x, fromLast = TRUE)
grpDuplicated(x, MARGIN = 2)
grpDuplicated(c("b", "a", "b", NA, NA))
grpDuplicated(as.Date(c("2026-01-02", "2026-01-01", "2026-01-02")))

## how many rows each group has, and which row opens it
g <- grpDuplicated(x)
tabulate(g, attr(g, "nlevels"))
which(!duplicated(x))

## group ids of the iris measurements
g <- grpDuplicated(as.matrix(iris[, 1:4]))
attr(g, "nlevels")
which(g == g[143])
}
\keyword{manip}
