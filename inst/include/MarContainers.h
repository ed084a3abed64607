// Simple containers addressed by an index range of the caller's choosing:
// the numeric vector MarVector, the logical vector MarBool, the numeric
// matrix Mar2D and the model-code vector MarSRRVector, with the scalar
// return ReturnDouble and the out-of-bounds sentinels.
//
// An element accessor given an index outside the range, or called on a
// container that holds no storage, does not fail: it resets the sentinel of
// its element type and returns a reference to it. A value stored through that
// reference lasts only until the next such call of any container sharing the
// sentinel.
//
// Ranges are checked in 64 bits: a range whose last index lies outside
// INT_MIN + 1 to INT_MAX - 1, or that has more than INT_MAX elements, is
// refused, so that a loop written `for (int i = first; i <= last; ++i)` ends.
// A container that holds no storage (never filled, or its reading refused)
// gives an empty R vector from Return(): numeric(0), or character(0) for
// MarSRRVector.
//
// A public header: it declares what native code built on MarTide calls.
#ifndef MARTIDE_MARCONTAINERS_H
#define MARTIDE_MARCONTAINERS_H

#include <cstdint>

#include "MarHelpers.h"

namespace mar {
// Stock-recruitment model codes; the code decides the name written to R.
enum MarisConst_SRR : std::int32_t {
  mean = 1,
  bevholt = 2,
  ricker = 3,
  qhstk = 4
};

// The sentinels, zero when the library is loaded.
//
// Code that links MarTide's library (MARTIDE_LINKED: the library itself,
// the standalone MarCoreClasses and its consumers) shares the library's:
// C symbols, the same in mar:: and globally. A package built with
// LinkingTo alone has its own set, one per shared object, under the same
// names. That is sound because a sentinel carries nothing from one call to
// another: every accessor that returns one is inline, so the reference a
// package gets is always to its own set, reset by the accessor it called,
// and the library never hands its own set to a package.
#ifdef MARTIDE_LINKED
extern "C" {
extern double outofbounds_double;  // reset to 0.0
extern bool outofbounds_bool;      // reset to false
extern int outofbounds_int;        // reset to 0
extern MarisConst_SRR outofbounds_MarisConst_SRR;  // reset to 1, "mean"
extern std::int32_t outofbounds_target;            // never reset
}
#else
namespace detail {
// A class template's static members: one per shared object; the names
// below are references to them, of internal linkage in each file.
template <typename Unused = void>
struct Sentinels {
  static double double_value;
  static bool bool_value;
  static int int_value;
  static MarisConst_SRR srr_value;
  static std::int32_t target_value;
};
template <typename Unused>
double Sentinels<Unused>::double_value = 0.0;
template <typename Unused>
bool Sentinels<Unused>::bool_value = false;
template <typename Unused>
int Sentinels<Unused>::int_value = 0;
template <typename Unused>
MarisConst_SRR Sentinels<Unused>::srr_value = static_cast<MarisConst_SRR>(0);
template <typename Unused>
std::int32_t Sentinels<Unused>::target_value = 0;
}  // namespace detail
static constexpr double& outofbounds_double = detail::Sentinels<>::double_value;
static constexpr bool& outofbounds_bool = detail::Sentinels<>::bool_value;
static constexpr int& outofbounds_int = detail::Sentinels<>::int_value;
static constexpr MarisConst_SRR& outofbounds_MarisConst_SRR = detail::Sentinels<>::srr_value;
static constexpr std::int32_t& outofbounds_target = detail::Sentinels<>::target_value;
#endif

// A new, unprotected R numeric vector of length 1 holding x.
SEXP ReturnDouble(double x);
}  // namespace mar

// The global spellings, unless MARTIDE_NO_GLOBAL_NAMES (see MarHelpers.h).
#ifndef MARTIDE_NO_GLOBAL_NAMES
using mar::MarisConst_SRR;
using mar::mean;
using mar::bevholt;
using mar::ricker;
using mar::qhstk;
using mar::outofbounds_double;
using mar::outofbounds_bool;
using mar::outofbounds_int;
using mar::outofbounds_MarisConst_SRR;
using mar::outofbounds_target;
using mar::ReturnDouble;
#endif

// A vector of doubles addressed mindim_ to maxdim_.
class MarVector {
 public:
  MarVector() : initflag_(false) {}
  // Reads an R numeric vector; no class test.
  explicit MarVector(SEXP x) : MarVector() { Init(x); }
  ~MarVector() { unalloc(); }
  MarVector(const MarVector&) = delete;
  MarVector& operator=(const MarVector&) = delete;
  // Moving hands the storage over without a copy: the new (or assigned)
  // container holds what the other held, and the other is left as the
  // default constructor leaves it (no storage, bounds 0). Move assignment
  // releases what the container held.
  MarVector(MarVector&& other) noexcept;
  MarVector& operator=(MarVector&& other) noexcept;

  // Dimensions the vector to first ... last and sets every element to value.
  // A range that is empty or cannot be addressed leaves it unchanged.
  void Init(int first, int last, double value);
  // (Re)fills the vector from an R numeric (double, integer or logical)
  // vector. Names, when present, give the indices and must be consecutive
  // integers (else the vector holds no storage afterwards); an unnamed
  // vector is addressed 1 to n. Anything else leaves it unchanged.
  void Init(SEXP x);
  // A new, unprotected one-dimensional double array whose dimension names
  // are the indices; numeric(0) without storage.
  SEXP Return();

  void alloc();
  void unalloc();

  double& operator()(int i) {
    if (!initflag_ || i < mindim_ || i > maxdim_) {
      mar::outofbounds_double = 0.0;
      return mar::outofbounds_double;
    }
    return data_[i - mindim_];
  }
  // On a const vector: the element's value, 0.0 out of range.
  double operator()(int i) const {
    return initflag_ && i >= mindim_ && i <= maxdim_ ? data_[i - mindim_] : 0.0;
  }

  int mindim_ = 0;
  int maxdim_ = 0;
  bool initflag_;
  double* data_ = nullptr;
};

// A vector of bools addressed mindim_ to maxdim_.
class MarBool {
 public:
  MarBool() : initflag_(false) {}
  explicit MarBool(SEXP x) : MarBool() { Init(x); }
  ~MarBool() { unalloc(); }
  MarBool(const MarBool&) = delete;
  MarBool& operator=(const MarBool&) = delete;
  // Moving hands the storage over without a copy: the new (or assigned)
  // container holds what the other held, and the other is left as the
  // default constructor leaves it (no storage, bounds 0). Move assignment
  // releases what the container held.
  MarBool(MarBool&& other) noexcept;
  MarBool& operator=(MarBool&& other) noexcept;

  // (Re)fills the vector from an R logical vector, named as for MarVector:
  // TRUE gives true, FALSE and NA give false. Anything else leaves it
  // unchanged.
  void Init(SEXP x);
  // A new, unprotected one-dimensional double array of ones and zeros whose
  // dimension names are the indices; numeric(0) without storage.
  SEXP Return();

  void alloc();
  void unalloc();

  bool& operator()(int i) {
    if (!initflag_ || i < mindim_ || i > maxdim_) {
      mar::outofbounds_bool = false;
      return mar::outofbounds_bool;
    }
    return data_[i - mindim_];
  }
  // On a const vector: the element's value, false out of range.
  bool operator()(int i) const {
    return initflag_ && i >= mindim_ && i <= maxdim_ && data_[i - mindim_];
  }

  int mindim_ = 0;
  int maxdim_ = 0;
  bool initflag_;
  bool* data_ = nullptr;
};

// A matrix of doubles: rows mindim1_ to maxdim1_, columns mindim2_ to
// maxdim2_, one block of doubles per row.
class Mar2D {
 public:
  Mar2D() : initflag_(false) {}
  explicit Mar2D(SEXP x) : Mar2D() { Init(x); }
  ~Mar2D() { unalloc(); }
  Mar2D(const Mar2D&) = delete;
  Mar2D& operator=(const Mar2D&) = delete;
  // Moving hands the storage over without a copy: the new (or assigned)
  // container holds what the other held, and the other is left as the
  // default constructor leaves it (no storage, bounds 0). Move assignment
  // releases what the container held.
  Mar2D(Mar2D&& other) noexcept;
  Mar2D& operator=(Mar2D&& other) noexcept;

  // (Re)fills the matrix from an R numeric matrix, counted from 0 unless its
  // first row or column name gives an offset (1 for a name with a letter,
  // else its leading number), or from an R numeric vector, which becomes
  // column 1 with rows from 1 or from the offset of its first name.
  // Anything else, or ranges that cannot be addressed, leave it unchanged.
  void Init(SEXP x);
  // A new, unprotected double matrix whose dimension names are the indices;
  // numeric(0) without storage.
  SEXP Return();

  void alloc();
  void unalloc();

  double& operator()(int row, int col) {
    if (!initflag_ || row < mindim1_ || row > maxdim1_ || col < mindim2_ ||
        col > maxdim2_) {
      mar::outofbounds_double = 0.0;
      return mar::outofbounds_double;
    }
    return data_[row - mindim1_][col - mindim2_];
  }
  // On a const matrix: the element's value, 0.0 out of range.
  double operator()(int row, int col) const {
    if (!initflag_ || row < mindim1_ || row > maxdim1_ || col < mindim2_ ||
        col > maxdim2_)
      return 0.0;
    return data_[row - mindim1_][col - mindim2_];
  }

  // Bounds of dimension 1 (rows) or 2 (columns); 0 for any other number,
  // after resetting outofbounds_int.
  int mindim(int d) {
    if (d == 1) return mindim1_;
    if (d == 2) return mindim2_;
    mar::outofbounds_int = 0;
    return 0;
  }
  int maxdim(int d) {
    if (d == 1) return maxdim1_;
    if (d == 2) return maxdim2_;
    mar::outofbounds_int = 0;
    return 0;
  }
  // On a const matrix: the same bounds, 0 for any other number, with the
  // sentinel left alone.
  int mindim(int d) const { return d == 1 ? mindim1_ : d == 2 ? mindim2_ : 0; }
  int maxdim(int d) const { return d == 1 ? maxdim1_ : d == 2 ? maxdim2_ : 0; }

  bool initflag_;
  int mindim1_ = 0;
  int maxdim1_ = 0;
  int mindim2_ = 0;
  int maxdim2_ = 0;
  double** data_ = nullptr;
};

// A vector of stock-recruitment model codes addressed mindim_ to maxdim_.
class MarSRRVector {
 public:
  MarSRRVector() : initflag_(false) {}
  explicit MarSRRVector(SEXP x) : MarSRRVector() { Init(x); }
  ~MarSRRVector() { unalloc(); }
  MarSRRVector(const MarSRRVector&) = delete;
  MarSRRVector& operator=(const MarSRRVector&) = delete;
  // Moving hands the storage over without a copy: the new (or assigned)
  // container holds what the other held, and the other is left as the
  // default constructor leaves it (no storage, bounds 0). Move assignment
  // releases what the container held.
  MarSRRVector(MarSRRVector&& other) noexcept;
  MarSRRVector& operator=(MarSRRVector&& other) noexcept;

  // (Re)fills the vector from an R character vector of model names, named as
  // for MarVector. The first character decides the code, in either case:
  // b bevholt, r ricker, q or s qhstk, anything else (the empty string and
  // NA included) mean. Anything but a character vector leaves it unchanged.
  void Init(SEXP x);
  // A new, unprotected character vector of the model names ("mean" for a
  // code outside 1 to 4). A range that does not start at 1 is carried as
  // the names, which Init reads back; one from 1 gives no names.
  // character(0) without storage.
  SEXP Return();

  void alloc();
  void unalloc();

  mar::MarisConst_SRR& operator()(int i) {
    if (!initflag_ || i < mindim_ || i > maxdim_) {
      mar::outofbounds_MarisConst_SRR = mar::mean;
      return mar::outofbounds_MarisConst_SRR;
    }
    return data_[i - mindim_];
  }
  // On a const vector: the element's code, mean out of range.
  mar::MarisConst_SRR operator()(int i) const {
    return initflag_ && i >= mindim_ && i <= maxdim_ ? data_[i - mindim_]
                                                      : mar::mean;
  }

  bool initflag_;
  int mindim_ = 0;
  int maxdim_ = 0;
  mar::MarisConst_SRR* data_ = nullptr;
};

// Declarations complete: MarTideApi.h may define what they declare.
#define MARTIDE_DECLARED_CONTAINERS
#include "MarTideApi.h"

#endif  // MARTIDE_MARCONTAINERS_H
