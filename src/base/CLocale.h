#pragma once

#include <locale.h>

namespace gridwain {

// The "C" locale as an object, created once: rendering passes it explicitly (or installs it
// for the current thread around printf) so the process locale never changes a month name or
// a decimal separator.
locale_t cLocale();

// Installs the C locale for this thread for as long as the object lives, for library calls
// (printf) that take no locale argument.
class CLocaleScope {
 public:
  CLocaleScope() : previous_(uselocale(cLocale())) {}
  ~CLocaleScope() { uselocale(previous_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

}  // namespace gridwain
