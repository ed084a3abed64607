// The quant array as native code uses it: storage from dimensions, reading
// R objects, the dimension queries and the R object it writes.
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "record.h"

namespace {

// list(flag, dims, values, before, after) for an array read between the
// depths before and after.
SEXP read_record(MarQuant& quant, int before, int after) {
  mar::ProtectScope protect;
  SEXP out = harness::record(protect, {"flag", "dims", "values", "before", "after"});
  harness::describe(quant, out);
  harness::set(out, "before", harness::int_scalar(before));
  harness::set(out, "after", harness::int_scalar(after));
  return out;
}

// Init(minquant, maxquant, minyr, maxyr, nunits, nseasons, nareas, niters,
// value) with the nine numbers of `args`.
void init_from_numbers(MarQuant& quant, SEXP args) {
  if (XLENGTH(args) != 9)
    throw std::invalid_argument("harness: Init takes eight dimensions and a value");
  using harness::int_arg;
  quant.Init(int_arg(args, 0), int_arg(args, 1), int_arg(args, 2),
             int_arg(args, 3), int_arg(args, 4), int_arg(args, 5),
             int_arg(args, 6), int_arg(args, 7), harness::real_arg(args, 8));
}

// Runs one named step on quant.
void run_step(MarQuant& quant, const char* step, SEXP arg) {
  if (std::strcmp(step, "init") == 0) {
    init_from_numbers(quant, arg);
  } else if (std::strcmp(step, "read") == 0) {
    quant.Init(arg);
  } else if (std::strcmp(step, "read_fill") == 0) {
    if (NElemList(arg) != 2)
      throw std::invalid_argument("harness: read_fill takes list(object, value)");
    quant.Init(VECTOR_ELT(arg, 0), harness::real_arg(VECTOR_ELT(arg, 1)));
  } else if (std::strcmp(step, "unalloc") == 0) {
    quant.unalloc();
  } else if (std::strcmp(step, "plusgrp") == 0) {
    quant.plusgrp() = harness::int_arg(arg);
  } else {
    throw std::invalid_argument(std::string("harness: unknown step ") + step);
  }
}

}  // namespace

// Init(SEXP) on a default-constructed array.
extern "C" SEXP harness_quant_init(SEXP x) {
  return mar::guarded_entry([&] {
    MarQuant quant;
    const int before = harness::protect_depth();
    quant.Init(x);
    const int after = harness::protect_depth();
    return read_record(quant, before, after);
  });
}

// Init(SEXP, double) on a default-constructed array.
extern "C" SEXP harness_quant_init_value(SEXP x, SEXP value) {
  return mar::guarded_entry([&] {
    MarQuant quant;
    const double fill = harness::real_arg(value);
    const int before = harness::protect_depth();
    quant.Init(x, fill);
    const int after = harness::protect_depth();
    return read_record(quant, before, after);
  });
}

// The constructor MarQuant(SEXP), which tests the class.
extern "C" SEXP harness_quant_construct(SEXP x) {
  return mar::guarded_entry([&] {
    const int before = harness::protect_depth();
    MarQuant quant(x);
    const int after = harness::protect_depth();
    return read_record(quant, before, after);
  });
}

// Runs the steps of the named list `steps` on one default-constructed array:
// init = the nine numbers of Init(int, ..., double), read = an R object for
// Init(SEXP), read_fill = list(object, value) for Init(SEXP, double),
// unalloc = anything, plusgrp = a number stored through plusgrp(). Gives one
// list(flag, dims, values, fields, plusgrp, before, after) per step: "fields"
// are the eight dimension fields whether or not the array holds storage,
// before and after the depths around the step.
extern "C" SEXP harness_quant_steps(SEXP steps) {
  return mar::guarded_entry([&] {
    SEXP names = Rf_getAttrib(steps, R_NamesSymbol);
    const int n = NElemList(steps);
    if (n == 0 || TYPEOF(names) != STRSXP)
      throw std::invalid_argument("harness: 'steps' must be a named list");
    MarQuant quant;
    mar::ProtectScope protect;
    SEXP out = protect(mar::alloc_vector(VECSXP, n));
    for (int k = 0; k < n; ++k) {
      const int before = harness::protect_depth();
      run_step(quant, R_CHAR(STRING_ELT(names, k)), VECTOR_ELT(steps, k));
      const int after = harness::protect_depth();
      mar::ProtectScope step_protect;
      SEXP rec = harness::record(step_protect, {"flag", "dims", "values", "fields",
                                                "plusgrp", "before", "after"});
      SET_VECTOR_ELT(out, k, rec);
      harness::describe(quant, rec);
      harness::set(rec, "fields",
                   harness::int_vector({quant.minquant(), quant.maxquant(),
                                        quant.minyr(), quant.maxyr(), quant.nunits(),
                                        quant.nseasons(), quant.nareas(),
                                        quant.niters()}));
      harness::set(rec, "plusgrp", harness::int_scalar(quant.plusgrp()));
      harness::set(rec, "before", harness::int_scalar(before));
      harness::set(rec, "after", harness::int_scalar(after));
    }
    return out;
  });
}

// The constructor from the nine numbers of Init(int, ..., double): list(flag,
// dims, values, mindim, maxdim), the dimension queries for the dimension
// numbers -1 to 6.
extern "C" SEXP harness_quant_from_dims(SEXP args) {
  return mar::guarded_entry([&] {
    using harness::int_arg;
    if (XLENGTH(args) != 9)
      throw std::invalid_argument("harness: eight dimensions and a value expected");
    MarQuant quant(int_arg(args, 0), int_arg(args, 1), int_arg(args, 2),
                   int_arg(args, 3), int_arg(args, 4), int_arg(args, 5),
                   int_arg(args, 6), int_arg(args, 7), harness::real_arg(args, 8));
    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"flag", "dims", "values", "mindim", "maxdim"});
    harness::describe(quant, out);
    SEXP lower = mar::alloc_vector(INTSXP, 8);
    harness::set(out, "mindim", lower);
    SEXP upper = mar::alloc_vector(INTSXP, 8);
    harness::set(out, "maxdim", upper);
    for (int d = -1; d <= 6; ++d) {
      INTEGER(lower)[d + 1] = quant.mindim(d);
      INTEGER(upper)[d + 1] = quant.maxdim(d);
    }
    return out;
  });
}

namespace {

// The array of the eight dimensions in `dims` (not holding storage for
// rejected dimensions), every element written through operator() with the
// code of its real indices,
//   quant + 100 year + 1e6 unit + 1e7 season + 1e8 area + 1e9 iteration,
// in the reverse of R's array order.
void fill_index_codes(MarQuant& q, SEXP dims) {
  using harness::int_arg;
  if (XLENGTH(dims) != 8) throw std::invalid_argument("harness: eight dimensions expected");
  q.Init(int_arg(dims, 0), int_arg(dims, 1), int_arg(dims, 2), int_arg(dims, 3),
         int_arg(dims, 4), int_arg(dims, 5), int_arg(dims, 6), int_arg(dims, 7), 0.0);
  if (!q.InitFlag()) return;
  for (int i = q.niters(); i >= 1; --i)
    for (int a = q.nareas(); a >= 1; --a)
      for (int s = q.nseasons(); s >= 1; --s)
        for (int u = q.nunits(); u >= 1; --u)
          for (int y = q.maxyr(); y >= q.minyr(); --y)
            for (int age = q.maxquant(); age >= q.minquant(); --age)
              q(age, y, u, s, a, i) = age + 100.0 * y + 1e6 * u + 1e7 * s + 1e8 * a + 1e9 * i;
}

}  // namespace

// The index codes of fill_index_codes, read back through operator() in R's
// array order (NULL for rejected dimensions).
extern "C" SEXP harness_quant_index_codes(SEXP dims) {
  return mar::guarded_entry([&] {
    MarQuant q;
    fill_index_codes(q, dims);
    if (!q.InitFlag()) return R_NilValue;
    return harness::quant_values(q);
  });
}

// The index codes of fill_index_codes, written to R by Return().
extern "C" SEXP harness_quant_code_return(SEXP dims) {
  return mar::guarded_entry([&] {
    MarQuant q;
    fill_index_codes(q, dims);
    return q.Return();
  });
}

// Return() of the array read from x, beside the object R's own slot
// assignment builds from `data`, an array the caller made independently:
// list(fast, literal). For data NULL, literal is a new object of the class.
extern "C" SEXP harness_literal_return(SEXP x, SEXP data) {
  return mar::guarded_entry([&] {
    MarQuant quant(x);
    mar::ProtectScope protect;
    SEXP fast = protect(quant.Return());
    SEXP literal = protect(mar::r_call([&] {
      SEXP object = Rf_protect(R_do_new_object(R_do_MAKE_CLASS("MarQuant")));
      SEXP result = data == R_NilValue
                        ? object
                        : R_do_slot_assign(object, Rf_install(".Data"), data);
      Rf_unprotect(1);
      return result;
    }));
    SEXP out = harness::record(protect, {"fast", "literal"});
    harness::set(out, "fast", fast);
    harness::set(out, "literal", literal);
    return out;
  });
}

// MarQuant::contains for the array read from x at each row of the integer
// matrix `indices` (quant, year, unit, season, area, iteration).
extern "C" SEXP harness_quant_contains(SEXP x, SEXP indices) {
  return mar::guarded_entry([&] {
    SEXP dim = Rf_getAttrib(indices, R_DimSymbol);
    if (TYPEOF(indices) != INTSXP || XLENGTH(dim) != 2 || INTEGER(dim)[1] != 6)
      throw std::invalid_argument("harness: 'indices' must be an integer matrix of 6 columns");
    const int n = INTEGER(dim)[0];
    MarQuant quant;
    quant.Init(x);
    SEXP out = mar::alloc_vector(LGLSXP, n);
    const int* i = INTEGER(indices);
    for (int r = 0; r < n; ++r)
      LOGICAL(out)[r] = quant.contains(i[r], i[r + n], i[r + 2 * n], i[r + 3 * n],
                                       i[r + 4 * n], i[r + 5 * n]);
    return out;
  });
}

namespace {

// list(flag, dims, values, fields) of an array: "fields" are the eight
// dimension fields and the plus group whether or not it holds storage.
SEXP moved_record(MarQuant& quant) {
  mar::ProtectScope protect;
  SEXP out = harness::record(protect, {"flag", "dims", "values", "fields"});
  harness::describe(quant, out);
  harness::set(out, "fields",
               harness::int_vector({quant.minquant(), quant.maxquant(), quant.minyr(),
                                    quant.maxyr(), quant.nunits(), quant.nseasons(),
                                    quant.nareas(), quant.niters(), quant.plusgrp()}));
  return out;
}

// One of two arrays, chosen at run time, so that the return is a move and
// not an elision.
MarQuant pick(SEXP x, SEXP y, bool first) {
  MarQuant a(x);
  MarQuant b(y);
  if (first) return a;
  return b;
}

// Array k of the vector test: quants k to k + 1, years 2000 to 2000 + k % 3,
// 1 + k % 2 iterations, every element k.
MarQuant numbered(int k) {
  return MarQuant(k, k + 1, 2000, 2000 + k % 3, 1, 1, 1, 1 + k % 2, k);
}

}  // namespace

// Moves of arrays read from x and y (and numbered ones), with a plus group
// of 7 stored in the first: list(source, target, assigned_source,
// assigned_target, self, returned_x, returned_y, grown, reallocations,
// erased, before, after), each array as moved_record gives it; "grown" holds
// the records of a vector of `n` numbered arrays grown one push_back at a
// time, "reallocations" how often its storage moved, "erased" the records
// after erasing its first element.
extern "C" SEXP harness_quant_moves(SEXP x, SEXP y, SEXP n) {
  return mar::guarded_entry([&] {
    const int count = harness::int_arg(n);
    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"source", "target", "assigned_source",
                                         "assigned_target", "self", "returned_x",
                                         "returned_y", "grown", "reallocations",
                                         "erased", "before", "after"});
    const int before = harness::protect_depth();
    MarQuant source(x);
    source.plusgrp() = 7;
    MarQuant target(std::move(source));
    harness::set(out, "source", moved_record(source));
    harness::set(out, "target", moved_record(target));
    // Assignment onto an array that holds storage of another shape.
    MarQuant assigned(y);
    assigned = std::move(target);
    harness::set(out, "assigned_source", moved_record(target));
    harness::set(out, "assigned_target", moved_record(assigned));
    MarQuant& same = assigned;
    assigned = std::move(same);
    harness::set(out, "self", moved_record(assigned));
    MarQuant from_x = pick(x, y, true);
    MarQuant from_y = pick(x, y, false);
    harness::set(out, "returned_x", moved_record(from_x));
    harness::set(out, "returned_y", moved_record(from_y));
    std::vector<MarQuant> arrays;
    int reallocations = 0;
    for (int k = 1; k <= count; ++k) {
      const MarQuant* data = arrays.data();
      arrays.push_back(numbered(k));
      if (arrays.data() != data && k > 1) ++reallocations;
    }
    SEXP grown = mar::alloc_vector(VECSXP, count);
    harness::set(out, "grown", grown);
    for (int k = 0; k < count; ++k) SET_VECTOR_ELT(grown, k, moved_record(arrays[k]));
    harness::set(out, "reallocations", harness::int_scalar(reallocations));
    arrays.erase(arrays.begin());
    SEXP erased = mar::alloc_vector(VECSXP, count - 1);
    harness::set(out, "erased", erased);
    for (int k = 0; k < count - 1; ++k) SET_VECTOR_ELT(erased, k, moved_record(arrays[k]));
    harness::set(out, "before", harness::int_scalar(before));
    harness::set(out, "after", harness::int_scalar(harness::protect_depth()));
    return out;
  });
}

// at() on the array read from x at each row of the integer matrix `indices`
// (quant, year, unit, season, area, iteration): list(values, messages,
// unchecked), NA and the exception's message where at() threw, "" where it
// did not; "unchecked" is operator() at the rows that contains() accepts,
// NA elsewhere.
extern "C" SEXP harness_quant_at(SEXP x, SEXP indices) {
  return mar::guarded_entry([&] {
    SEXP dim = Rf_getAttrib(indices, R_DimSymbol);
    if (TYPEOF(indices) != INTSXP || XLENGTH(dim) != 2 || INTEGER(dim)[1] != 6)
      throw std::invalid_argument("harness: 'indices' must be an integer matrix of 6 columns");
    const int n = INTEGER(dim)[0];
    MarQuant quant;
    quant.Init(x);
    mar::ProtectScope protect;
    SEXP out = harness::record(protect, {"values", "messages", "unchecked"});
    SEXP values = mar::alloc_vector(REALSXP, n);
    harness::set(out, "values", values);
    SEXP messages = mar::alloc_vector(STRSXP, n);
    harness::set(out, "messages", messages);
    SEXP unchecked = mar::alloc_vector(REALSXP, n);
    harness::set(out, "unchecked", unchecked);
    const int* i = INTEGER(indices);
    for (int r = 0; r < n; ++r) {
      const int at[] = {i[r], i[r + n], i[r + 2 * n], i[r + 3 * n], i[r + 4 * n],
                        i[r + 5 * n]};
      REAL(unchecked)[r] = quant.contains(at[0], at[1], at[2], at[3], at[4], at[5])
                               ? quant(at[0], at[1], at[2], at[3], at[4], at[5])
                               : NA_REAL;
      // A copy: the exception, and the text it holds, end with the handler.
      std::string message;
      try {
        REAL(values)[r] = quant.at(at[0], at[1], at[2], at[3], at[4], at[5]);
      } catch (const std::out_of_range& e) {
        REAL(values)[r] = NA_REAL;
        message = e.what();
      }
      SET_STRING_ELT(messages, r, mar::mk_char(message.c_str()));
    }
    return out;
  });
}

// The value at() gives at the six indices in the array read from x, or the
// R error its exception becomes when it leaves the entry point.
extern "C" SEXP harness_quant_at_uncaught(SEXP x, SEXP index) {
  return mar::guarded_entry([&] {
    MarQuant quant;
    quant.Init(x);
    using harness::int_arg;
    return harness::real_scalar(quant.at(int_arg(index, 0), int_arg(index, 1),
                                         int_arg(index, 2), int_arg(index, 3),
                                         int_arg(index, 4), int_arg(index, 5)));
  });
}
