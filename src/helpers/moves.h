// Move construction and assignment of the classes that mirror R objects,
// built on one swap of every member: the object moved to takes what the
// other held, and the other is left as its default constructor makes it.
#ifndef MARTIDE_MOVES_H
#define MARTIDE_MOVES_H

#include <utility>

namespace mar {
// Internal linkage: the instantiations stay out of the libraries' exported
// symbols, which would otherwise differ with what each build inlines.
namespace {

// Swaps the given members of a and b, one by one.
template <class T, class... M>
void swap_members(T& a, T& b, M T::*... members) noexcept {
  using std::swap;
  const int each[] = {0, (swap(a.*members, b.*members), 0)...};
  (void)each;
}

// Swaps the members that a table of quant slots (QuantSlot<T>) names.
template <class T, class Table>
void swap_slots(T& a, T& b, const Table& slots) noexcept {
  for (const auto& s : slots) swap_members(a, b, s.member);
}

// Move assignment through swap_all, which swaps every member: what self
// held goes with a temporary, which releases it, and moving an object onto
// itself changes nothing. swap_all must not throw; its type says nothing of
// that, since a noexcept function type in the signature would mangle the name
// differently from C++17 on.
template <class T>
T& move_assign(T& self, T& other, void (*swap_all)(T&, T&)) noexcept {
  T taken(std::move(other));
  swap_all(self, taken);
  return self;
}

}  // namespace
}  // namespace mar

#endif  // MARTIDE_MOVES_H
