# Demo on real data: the four numeric columns of iris, where row 143 repeats
# row 102, then a timing against base R on a larger matrix.
library(tolvane)

cat("dbl_dig:", .Call("dbl_dig", PACKAGE = "tolvane"), "digits in a double\n\n")

x <- as.matrix(iris[, 1:4])
cat("iris[, 1:4] is a", nrow(x), "x", ncol(x), "double matrix\n")
cat("duplicated rows:       ", which(duplicated(x)), "\n")
cat("... scanning from last:", which(duplicated(x, fromLast = TRUE)), "\n")
cat("anyDuplicated:         ", anyDuplicated(x), "\n")
cat("unique rows:           ", nrow(unique(x)), "of", nrow(x), "\n")
g <- grpDuplicated(x)
cat("grpDuplicated: ", attr(g, "nlevels"), " groups; rows 102 and 143 share id ",
    g[102], " (", g[143], ")\n", sep = "")
cat("identical to base R:   ",
    identical(duplicated(x), base::duplicated.matrix(x)) &&
      identical(unique(x), base::unique.matrix(x)) &&
      identical(anyDuplicated(x), base::anyDuplicated.matrix(x)), "\n\n")
print(x[c(102, 143), ])

set.seed(42)
n <- 1e6
big <- matrix(sample.int(50L, 5 * n, replace = TRUE), ncol = 5)
cat("\nduplicated() on a", n, "x 5 integer matrix of values up to 50:\n")
t_ours <- system.time(d_ours <- duplicated(big))[["elapsed"]]
t_base <- system.time(d_base <- base::duplicated.matrix(big))[["elapsed"]]
cat(sprintf("  tolvane %.3f s, base R %.3f s (%.0fx), same answer: %s\n",
            t_ours, t_base, t_base / max(t_ours, 1e-3), identical(d_ours, d_base)))
