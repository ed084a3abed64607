# Runs code under gctorture and turns torture off however the code ends: a
# failing call that left it on would make the rest of the run crawl.
under_torture <- function(code) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  code
}
