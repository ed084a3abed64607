# R_MAKEVARS_USER for the clang++ build of `make clang`: R's C++ compiler
# and flags replaced by clang++ with the warnings that MarTide's own code
# must not raise, and the strict link of tools/strict-link.mk.
CXX = clang++ -std=gnu++14
CXX11 = clang++
CXX14 = clang++
CXX17 = clang++
CXX20 = clang++
CXXFLAGS = -g -O2 -Wall -Wextra -pedantic
CXX11FLAGS = $(CXXFLAGS)
CXX14FLAGS = $(CXXFLAGS)
CXX17FLAGS = $(CXXFLAGS)
CXX20FLAGS = $(CXXFLAGS)
LDFLAGS += -Wl,-z,defs
