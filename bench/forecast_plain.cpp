// The reference that the example package's forecasts are timed against:
// the same catch-target forecast written as plain C++ on R's own arrays,
// through REAL() pointers, the way a modeller would write it without any
// class library. It gives the same numbers as MarTideForecast::forecast()
// and returns the same list (the five written slots, the spawning stock
// biomass and the multipliers as quant arrays with their names and units),
// so that both go through the same R code around the call.
//
// Its input is what MarTideForecast's checks pass: every slot at age with
// the ages and years of stock.n, the totals with one age, one unit, season
// and area, one iteration or as many as the forecast, double values.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

namespace {

const double kTolerance = 1e-10;
const int kMaxSteps = 100;

// Iterations forecast together: the loops over ages run over a group's
// iterations innermost, so that their exp() and expm1() calls, which do
// not depend on each other, overlap in the processor. Each iteration gets
// the operations it would get on its own, in the same order, and so the
// same numbers.
const int kLanes = 32;

int iterations(SEXP x) {
  SEXP dim = Rf_getAttrib(x, R_DimSymbol);
  return Rf_length(dim) >= 6 ? INTEGER(dim)[5] : 1;
}

// The first name of dimension k as a number.
int first_index(SEXP x, int k) {
  SEXP names = VECTOR_ELT(Rf_getAttrib(x, R_DimNamesSymbol), k);
  return std::atoi(CHAR(STRING_ELT(names, 0)));
}

// A new quant array like x (its names and attributes) with niters
// iterations, its dimension names those of x with iterations `iter_names`.
SEXP like(SEXP x, int niters, SEXP iter_names) {
  SEXP in_dim = Rf_getAttrib(x, R_DimSymbol);
  const int ndims = niters > 1 ? 6 : 5;
  SEXP dim = PROTECT(Rf_allocVector(INTSXP, ndims));
  R_xlen_t length = niters;
  for (int k = 0; k < 5; ++k) {
    INTEGER(dim)[k] = INTEGER(in_dim)[k];
    length *= INTEGER(in_dim)[k];
  }
  if (ndims == 6) INTEGER(dim)[5] = niters;
  SEXP out = PROTECT(Rf_allocVector(REALSXP, length));
  Rf_copyMostAttrib(x, out);
  Rf_setAttrib(out, R_DimSymbol, dim);
  SEXP in_names = Rf_getAttrib(x, R_DimNamesSymbol);
  SEXP names = PROTECT(Rf_allocVector(VECSXP, ndims));
  SEXP labels = PROTECT(Rf_allocVector(STRSXP, ndims));
  SEXP in_labels = Rf_getAttrib(in_names, R_NamesSymbol);
  for (int k = 0; k < 5; ++k) {
    SET_VECTOR_ELT(names, k, VECTOR_ELT(in_names, k));
    SET_STRING_ELT(labels, k, STRING_ELT(in_labels, k));
  }
  if (ndims == 6) {
    SET_VECTOR_ELT(names, 5, iter_names);
    SET_STRING_ELT(labels, 5, Rf_mkChar("iter"));
  }
  Rf_setAttrib(names, R_NamesSymbol, labels);
  Rf_setAttrib(out, R_DimNamesSymbol, names);
  UNPROTECT(4);
  return out;
}

// Copies x into out, each iteration of out from x's own or its only one.
void widen(SEXP x, SEXP out, int niters) {
  const R_xlen_t per = XLENGTH(x) / iterations(x);
  for (int i = 0; i < niters; ++i)
    std::memcpy(REAL(out) + i * per, REAL(x) + (iterations(x) == 1 ? 0 : i * per),
                per * sizeof(double));
}

// The values of iteration i of x (its only one if it has one).
const double* at(SEXP x, int i, R_xlen_t per) {
  return REAL(x) + (iterations(x) == 1 ? 0 : i * per);
}

// The values of age a of one iteration are element a * kLanes of the
// work arrays, which hold a group's iterations side by side.
void catch_weight(int na, const double* bw, const double* h, const double* m,
                  double x, double* w, double* dw) {
  double sum = 0, slope_sum = 0;
  for (int a = 0; a < na; ++a) {
    const int k = a * kLanes;
    const double f = h[k] * x, z = f + m[k], s = -std::expm1(-z);
    double ratio = 0, slope = h[k];
    if (z != 0) {
      const double inv = 1 / z;
      ratio = f * inv;
      slope = h[k] * (m[k] * inv * inv * s + ratio * (1 - s));
    }
    sum += bw[k] * ratio * s;
    slope_sum += bw[k] * slope;
  }
  *w = sum;
  *dw = slope_sum;
}

double solve(int na, const double* bw, const double* h, const double* m,
             double t, double cap, double previous) {
  if (t == 0) return 0;
  if (!(t > 0) || std::isnan(cap)) return NA_REAL;
  double x = previous > 0 && previous < cap ? previous : std::fmin(1.0, cap / 2);
  double lo = 0, hi = cap;
  bool cap_tried = false;
  for (int step = 0; step < kMaxSteps; ++step) {
    double w, dw;
    catch_weight(na, bw, h, m, x, &w, &dw);
    const double r = w - t;
    if (std::isnan(r)) return NA_REAL;
    bool done = std::fabs(r) <= kTolerance * t;
    if (r > 0) hi = x;
    else { lo = x; done = done || x == cap; }
    double next = x - r / dw;
    if (!(next > lo && next < hi)) {
      if (next >= hi && hi == cap && !cap_tried) { next = cap; cap_tried = true; }
      else next = (lo + hi) / 2;
    }
    done = done || hi - lo <= 4 * DBL_EPSILON * hi;
    if (done) return x;
    x = next;
  }
  return x;
}

}  // namespace

extern "C" SEXP plain_forecast(SEXP stock, SEXP target, SEXP max_f) {
  const char* slot_names[] = {"stock.n", "harvest", "catch.n", "catch", "stock",
                              "catch.wt", "stock.wt", "m", "mat", "harvest.spwn",
                              "m.spwn"};
  SEXP in[11];
  for (int k = 0; k < 11; ++k) in[k] = R_do_slot(stock, Rf_install(slot_names[k]));
  SEXP n_in = in[0], h_in = in[1], cw = in[5], sw = in[6], m = in[7], mat = in[8],
       hs = in[9], ms = in[10];
  SEXP range = R_do_slot(stock, Rf_install("range"));

  SEXP dim = Rf_getAttrib(n_in, R_DimSymbol);
  const int na = INTEGER(dim)[0], ny = INTEGER(dim)[1];
  const R_xlen_t per = static_cast<R_xlen_t>(na) * ny;
  int niters = iterations(target);
  for (int k = 0; k < 11; ++k) niters = std::max(niters, iterations(in[k]));
  const int minage = first_index(n_in, 0), maxage = minage + na - 1;
  const int first_year = first_index(n_in, 1);
  const int f0 = first_index(target, 1) - first_year;
  const int nf = INTEGER(Rf_getAttrib(target, R_DimSymbol))[1];
  const bool plusgroup = !ISNAN(REAL(range)[2]) && REAL(range)[2] == maxage;
  const double maxF = REAL(max_f)[0];

  // Iteration names, shared by every result.
  SEXP iter_names = PROTECT(Rf_allocVector(STRSXP, niters));
  for (int i = 0; i < niters; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", i + 1);
    SET_STRING_ELT(iter_names, i, Rf_mkChar(name));
  }
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 7));
  for (int k = 0; k < 5; ++k) {
    SET_VECTOR_ELT(out, k, like(in[k], niters, iter_names));
    widen(in[k], VECTOR_ELT(out, k), niters);
  }
  for (int k = 5; k < 7; ++k) {
    SET_VECTOR_ELT(out, k, like(target, niters, iter_names));
    double* v = REAL(VECTOR_ELT(out, k));
    for (R_xlen_t j = 0; j < XLENGTH(VECTOR_ELT(out, k)); ++j) v[j] = NA_REAL;
  }
  const char* out_names[] = {"stock.n", "harvest", "catch.n", "catch", "stock",
                             "ssb", "multiplier"};
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 7));
  for (int k = 0; k < 7; ++k) SET_STRING_ELT(names, k, Rf_mkChar(out_names[k]));
  Rf_setAttrib(out, R_NamesSymbol, names);

  const std::size_t work = static_cast<std::size_t>(na) * kLanes;
  std::vector<double> h(work), n(work), c_w(work), mm(work), bw(work), e(work);
  for (int i0 = 0; i0 < niters; i0 += kLanes) {
    const int lanes = std::min(kLanes, niters - i0);
    double *N[kLanes], *F[kLanes], *C[kLanes], *catch_total[kLanes], *stock_total[kLanes],
        *ssb[kLanes], *mult[kLanes];
    const double *CW[kLanes], *SW[kLanes], *M[kLanes], *MAT[kLanes], *HS[kLanes], *MS[kLanes],
        *T[kLanes];
    double cap[kLanes], x[kLanes];
    for (int l = 0; l < lanes; ++l) {
      const int i = i0 + l;
      N[l] = REAL(VECTOR_ELT(out, 0)) + i * per;
      F[l] = REAL(VECTOR_ELT(out, 1)) + i * per;
      C[l] = REAL(VECTOR_ELT(out, 2)) + i * per;
      catch_total[l] = REAL(VECTOR_ELT(out, 3)) + i * ny;
      stock_total[l] = REAL(VECTOR_ELT(out, 4)) + i * ny;
      ssb[l] = REAL(VECTOR_ELT(out, 5)) + i * nf;
      mult[l] = REAL(VECTOR_ELT(out, 6)) + i * nf;
      CW[l] = at(cw, i, per), SW[l] = at(sw, i, per), M[l] = at(m, i, per);
      MAT[l] = at(mat, i, per), HS[l] = at(hs, i, per), MS[l] = at(ms, i, per);
      T[l] = at(target, i, nf);
      const double* pattern = at(h_in, i, per) + f0 * na;
      double top = 0;
      for (int a = 0; a < na; ++a) {
        const double v = pattern[a];
        h[a * kLanes + l] = v;
        if (std::isnan(v) || std::isnan(top)) top = NA_REAL;
        else if (v > top) top = v;
      }
      cap[l] = std::isnan(top) ? NA_REAL : top > 0 ? maxF / top : 0;
      x[l] = NA_REAL;
    }
    for (int k = 0; k < nf; ++k) {
      const int y = f0 + k;
      const R_xlen_t at_y = static_cast<R_xlen_t>(y) * na;
      for (int a = 0; a < na; ++a)
        for (int l = 0; l < lanes; ++l) {
          const int w = a * kLanes + l;
          n[w] = N[l][at_y + a];
          c_w[w] = CW[l][at_y + a];
          mm[w] = M[l][at_y + a];
          bw[w] = n[w] * c_w[w];
        }
      for (int l = 0; l < lanes; ++l) {
        x[l] = solve(na, &bw[l], &h[l], &mm[l], T[l][k], cap[l], x[l]);
        mult[l][k] = x[l];
      }
      double total[kLanes] = {}, spawning[kLanes] = {}, biomass[kLanes] = {};
      for (int a = 0; a < na; ++a)
        for (int l = 0; l < lanes; ++l) {
          const int w = a * kLanes + l;
          const double f = h[w] * x[l], z = f + mm[w];
          const double ratio = z == 0 ? 0 : f / z, s = -std::expm1(-z);
          e[w] = 1 - s;
          const double c = n[w] * ratio * s;
          F[l][at_y + a] = f;
          C[l][at_y + a] = c;
          total[l] += c * c_w[w];
          spawning[l] += n[w] * SW[l][at_y + a] * MAT[l][at_y + a] *
                         std::exp(-(HS[l][at_y + a] * f + MS[l][at_y + a] * mm[w]));
        }
      for (int a = 0; a < na; ++a)
        for (int l = 0; l < lanes; ++l) biomass[l] += N[l][at_y + a] * SW[l][at_y + a];
      for (int l = 0; l < lanes; ++l) {
        catch_total[l][y] = total[l];
        ssb[l][k] = spawning[l];
        stock_total[l][y] = biomass[l];
      }
      if (y + 1 < ny)
        for (int l = 0; l < lanes; ++l) {
          double* next = N[l] + at_y + na;
          for (int a = 0; a + 1 < na; ++a) next[a + 1] = n[a * kLanes + l] * e[a * kLanes + l];
          if (plusgroup) next[na - 1] += n[(na - 1) * kLanes + l] * e[(na - 1) * kLanes + l];
        }
    }
    const int after = f0 + nf;
    if (after < ny)
      for (int l = 0; l < lanes; ++l) {
        double biomass = 0;
        const R_xlen_t at_after = static_cast<R_xlen_t>(after) * na;
        for (int a = 0; a < na; ++a) biomass += N[l][at_after + a] * SW[l][at_after + a];
        stock_total[l][after] = biomass;
      }
  }
  UNPROTECT(3);
  return out;
}
