\name{survive}
\alias{survive}
\title{Survivors of natural mortality}
\description{Numbers at age after a year of natural mortality.}
\usage{survive(n, m)}
\arguments{
  \item{n}{a "MarQuant" of numbers at age.}
  \item{m}{a "MarQuant" of natural mortality.}
}
\value{n * exp(-m), shaped and named like n; NA where m has no value.}
\examples{
n <- MarTide::MarQuant(matrix(c(100, 60, 30), 3, 2), units = "1000",
                       dimnames = list(age = 1:3, year = 2021:2022))
m <- MarTide::MarQuant(matrix(0.2, 3, 2), dimnames = dimnames(n))
survive(n, m)
}
