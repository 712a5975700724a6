/*
 * Creates the "C" locale on the first call and shares it afterwards; if creation throws, the next
 * call tries again.
 */
#include "base/CLocale.h"

#include <new>

namespace gridwain {

locale_t cLocale() {
  static const locale_t locale = [] {
    locale_t created = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!created) throw std::bad_alloc();
    return created;
  }();
  return locale;
}

}  // namespace gridwain
