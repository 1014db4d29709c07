\name{duplicated}
\alias{duplicated}
\alias{unique}
\alias{anyDuplicated}
\title{Duplicate Rows, Columns or Slices of a Matrix or Array}
\description{
  Exact and fast \code{duplicated()}, \code{unique()} and
  \code{anyDuplicated()} for atomic matrices and arrays. They take base R's
  arguments, answer for matrices and arrays without a class, and hand every
  other call to base R's own \code{\link[base]{duplicated}},
  \code{\link[base]{unique}} or \code{\link[base]{anyDuplicated}}, whose
  dispatch then picks the method of any class. They return what base R
  returns, except on zero-extent margins and for strings in different
  declared encodings next to \code{"bytes"} strings (below).
}
\usage{
duplicated(x, incomparables = FALSE, \dots)
unique(x, incomparables = FALSE, \dots)
anyDuplicated(x, incomparables = FALSE, \dots)
}
\arguments{
  \item{x}{a matrix or an array; anything else is handed to base R.}
  \item{incomparables}{must be \code{FALSE}; other values are handed to base
    R, which does not support them.}
  \item{\dots}{for a matrix or an array, as for base R's methods:
    \code{MARGIN}, the dimensions whose slices are compared (1 for rows, the
    default, 2 for columns, or several dimensions; \code{unique()} takes a
    single one, as base R's does), and \code{fromLast}, \code{TRUE} to scan
    from the last row (column, slice) to the first, so that the last of
    equal ones counts as the original. Everything in \code{\dots} is passed
    on when the call is handed to base R.}
}
\details{
  The package exports these three functions rather than registering
  methods for base R's generics: a registered method would replace base
  R's for every package in the session. Attaching the package masks base
  R's three functions for the user's own code, and R says so; a package
  that imports them gets them too; every other package keeps base R's.

  Logical, integer, double, complex, character and raw matrices and arrays
  are hashed unit by unit in the package's native library, a unit being a
  row, a column or, for an array, the slice at one combination of the
  \code{MARGIN} indices. A matrix is read in place. An array whose
  \code{MARGIN} is its leading (trailing) dimensions is read as a matrix of
  that many rows (columns), which costs R one copy of its data; any other
  \code{MARGIN} costs one \code{\link{aperm}()} first.

  Handed to base R's own method unchanged, so that its behaviour and its
  error messages stay base R's: \code{incomparables} other than
  \code{FALSE}; a \code{MARGIN} that is not whole, distinct dimension
  numbers of \code{x}; a \code{fromLast} that is not a single \code{TRUE}
  or \code{FALSE}; list matrices and arrays; calls with no units at all.
  Objects with a class attribute and everything that is not an array go
  to base R's generic. Also handed to base R are units of
  a single element (an n x 1 matrix by rows, a 1 x n matrix by columns, a
  \code{MARGIN} covering every dimension): base R then hashes the elements
  as a plain vector, faster than any comparison of rows, and its vector
  rule holds there, under which a complex number with \code{NA} in either
  part is \code{NA} and equals every other complex \code{NA}.

  Everywhere else the equality rules are the package's, which are base R's
  for rows: \code{NA} equals \code{NA}, \code{NaN} equals \code{NaN},
  \code{NA} differs from \code{NaN}, \code{0} equals \code{-0}, and
  complex numbers are compared part by part.
}
\section{Strings}{
  Character data are compared as text after conversion to UTF-8 (a no-op
  for ASCII text), so that the same text in different declared encodings
  compares equal; \code{unique()} still returns the original strings. A
  string marked \code{"bytes"} is not converted and equals only the same
  bytes marked \code{"bytes"}, which is the rule of \code{\link{identical}()}.

  Once a matrix also holds a string marked \code{"bytes"}, base R compares
  its strings by reference, and for rows of two or more columns finds the
  same text in different declared encodings equal only when the hashes
  happen to collide, so its answer varies from string to string; the
  package's answer is the same every time.
}
\section{Zero-extent margins}{
  A 3 x 0 matrix has three rows, all empty and so all equal. Here
  \code{duplicated()} gives \code{FALSE, TRUE, TRUE} (a one-dimensional
  array, like any row-wise result), \code{unique()} a 1 x 0 matrix and
  \code{anyDuplicated()} 2. Base R sees no rows at all and returns a 3 x 0
  logical matrix, a 0 x 0 matrix and 0. The same holds by columns for a
  0 x n matrix with \code{MARGIN = 2}, and for the slices of an array with
  an extent of 0 outside \code{MARGIN}.
}
\value{
  As base R: \code{duplicated()} a logical array over the \code{MARGIN}
  dimensions, carrying their dimnames (for units of one element, a logical
  array shaped like \code{x}); \code{unique()} \code{x} without its
  duplicated rows (columns, slices); \code{anyDuplicated()} the integer
  position of the first duplicated unit, counted over the \code{MARGIN}
  dimensions with the first varying fastest, or 0.
}
\seealso{\code{\link{grpDuplicated}}, \code{\link{matchRows}},
  \code{\link{intersectRows}}; base R's \code{\link[base]{duplicated}},
  \code{\link[base]{unique}} and \code{\link[base]{anyDuplicated}}; for
  data frames, data.table's \code{duplicated()} and \code{unique()}
  methods, vctrs' \code{vec_duplicate_detect()} and \code{vec_unique()},
  collapse's \code{fduplicated()} and \code{funique()}.}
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

## slices of an array, and several margins
a <- array(c(1, 2, 3, 4, 1, 2, 3, 4), c(2, 2, 2))   # two equal 2 x 2 slices
duplicated(a, MARGIN = 3)
duplicated(a, MARGIN = c(1, 3))

## zero-extent margins
duplicated(matrix(0, 3, 0))

## anything else is base R's
duplicated(c(1, 2, 1))
unique(data.frame(a = c(1, 1), b = c(2, 2)))
}
\keyword{manip}
