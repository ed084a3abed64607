// Iterations of quant array values, copied block by block. The iteration
// dimension varies slowest in R's array order, so the values of one
// iteration are one contiguous block: taking iterations and binding them
// are copies of whole blocks, at the speed of copying the values once.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <R_ext/Utils.h>

#include "MarQuant.h"
#include "../entries.h"

namespace {

// Bytes per element of the vector types a quant array holds; 0 for others.
std::size_t element_size(SEXP x) {
  switch (TYPEOF(x)) {
    case REALSXP:
      return sizeof(double);
    case INTSXP:
    case LGLSXP:
      return sizeof(int);
    default:
      return 0;
  }
}

// A whole number from 0 to the largest vector length, given as one R
// integer or double; -1 for anything else.
R_xlen_t count_of(SEXP x) {
  if (XLENGTH(x) != 1) return -1;
  double value;
  if (TYPEOF(x) == INTSXP) {
    const int v = INTEGER_ELT(x, 0);
    if (v == NA_INTEGER) return -1;
    value = v;
  } else if (TYPEOF(x) == REALSXP) {
    value = REAL_ELT(x, 0);
  } else {
    return -1;
  }
  if (!(value >= 0) || value > static_cast<double>(R_XLEN_T_MAX) ||
      value != std::floor(value))
    return -1;
  return static_cast<R_xlen_t>(value);
}

}  // namespace

extern "C" SEXP quantTakeIters(SEXP values, SEXP block, SEXP index) {
  return mar::guarded_entry([&] {
    const std::size_t size = element_size(values);
    if (size == 0)
      throw std::invalid_argument("iterations are taken from numbers or logicals");
    const R_xlen_t width = count_of(block);
    if (width < 1 || XLENGTH(values) % width != 0)
      throw std::invalid_argument(
          "the iteration block length must be a whole number that divides "
          "the number of values");
    if (TYPEOF(index) != INTSXP)
      throw std::invalid_argument("iteration numbers must be integers");
    const R_xlen_t nblocks = XLENGTH(values) / width;
    const R_xlen_t n = XLENGTH(index);
    if (n > 0 && width > R_XLEN_T_MAX / n)
      throw std::invalid_argument("too many iterations for one vector");
    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(TYPEOF(values), width * n));
    // Read after the allocation: a compact index sequence is expanded here.
    const int* at = mar::int_data(index);
    for (R_xlen_t k = 0; k < n; ++k)
      if (at[k] == NA_INTEGER || at[k] < 1 || at[k] > nblocks)
        throw std::invalid_argument("an iteration number is out of range");
    const char* from = static_cast<const char*>(mar::data_pointer(values));
    char* to = static_cast<char*>(DATAPTR(out));
    const std::size_t bytes = size * static_cast<std::size_t>(width);
    for (R_xlen_t k = 0; k < n; ++k)
      std::memcpy(to + k * bytes, from + (at[k] - 1) * bytes, bytes);
    return out;
  });
}

extern "C" SEXP quantAllocIters(SEXP like, SEXP length) {
  return mar::guarded_entry([&] {
    if (element_size(like) == 0)
      throw std::invalid_argument("iterations are bound into numbers or logicals");
    const R_xlen_t n = count_of(length);
    if (n < 0) throw std::invalid_argument("the length must be a whole number");
    // Left unset: the binding writes every element before anything reads it.
    return mar::alloc_vector(TYPEOF(like), n);
  });
}

extern "C" SEXP quantPutIters(SEXP holder, SEXP name, SEXP offset, SEXP src) {
  return mar::guarded_entry([&] {
    if (TYPEOF(name) != STRSXP || XLENGTH(name) != 1 ||
        mar::string_elt(name, 0) == NA_STRING)
      throw std::invalid_argument("the vector written into is named by one string");
    SEXP dest = mar::frame_value(
        holder, mar::symbol(CHAR(mar::string_elt(name, 0))));
    if (dest == nullptr)
      throw std::invalid_argument(
          "iterations are written into a vector bound in an environment's "
          "own frame, not through a promise or an active binding");
    const std::size_t size = element_size(dest);
    if (size == 0)
      throw std::invalid_argument("iterations are written into a vector of numbers or logicals");
    if (ALTREP(dest))
      throw std::invalid_argument("iterations are written into an ordinary vector, not a compact or wrapped one");
    // Writing in place is sound only while that binding is the vector's one
    // holder: a vector passed as an argument, or an element of a list that
    // was copied, may be seen elsewhere without showing it.
    if (MAYBE_SHARED(dest) || NO_REFERENCES(dest))
      throw std::invalid_argument(
          "the vector written into is referred to from elsewhere than its "
          "binding, so it cannot be written in place");
    if (TYPEOF(src) != TYPEOF(dest))
      throw std::invalid_argument("the values written must be of the type of the vector written into");
    const R_xlen_t first = count_of(offset);
    const R_xlen_t n = XLENGTH(src);
    if (first < 0 || first > XLENGTH(dest) || n > XLENGTH(dest) - first)
      throw std::invalid_argument("the values written do not fit into the vector");
    if (n > 0) {
      const void* from = mar::data_pointer(src);
      char* to = static_cast<char*>(DATAPTR(dest));
      std::memcpy(to + first * size, from, static_cast<std::size_t>(n) * size);
    }
    return R_NilValue;
  });
}

// Writes the values of `values` into the file `path` from element `offset`
// on (counted from 0, in elements of the values' type), creating the file
// if it is not there and keeping what other processes write into other
// parts of it: the worker processes of one call write their blocks of one
// bound array into one file, which the caller then reads at once.
extern "C" SEXP quantWriteBlock(SEXP path, SEXP offset, SEXP values) {
  return mar::guarded_entry([&] {
    const std::size_t size = element_size(values);
    if (size == 0)
      throw std::invalid_argument("blocks are written from numbers or logicals");
    if (TYPEOF(path) != STRSXP || XLENGTH(path) != 1 ||
        mar::string_elt(path, 0) == NA_STRING)
      throw std::invalid_argument("the file is named by one string");
    const R_xlen_t first = count_of(offset);
    if (first < 0) throw std::invalid_argument("the offset must be a whole number");
#ifdef _WIN32
    throw std::runtime_error("blocks are written to files on Unix-alikes only");
#else
    const std::string file = R_ExpandFileName(CHAR(mar::string_elt(path, 0)));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
      throw std::runtime_error("cannot open " + file + ": " + std::strerror(errno));
    const char* from = static_cast<const char*>(mar::data_pointer(values));
    std::size_t left = size * static_cast<std::size_t>(XLENGTH(values));
    off_t at = static_cast<off_t>(first) * static_cast<off_t>(size);
    while (left > 0) {
      const ssize_t written = ::pwrite(fd, from, left, at);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        const int error = written < 0 ? errno : ENOSPC;
        ::close(fd);
        throw std::runtime_error("cannot write " + file + ": " + std::strerror(error));
      }
      from += written;
      at += written;
      left -= static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0)
      throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
    return R_NilValue;
#endif
  });
}

// Gives the memory that the C library holds free back to the system, so
// that forks of this process copy fewer page tables. Does nothing where the
// C library has no such call.
extern "C" SEXP heapTrim() {
  return mar::guarded_entry([&] {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    return R_NilValue;
  });
}
