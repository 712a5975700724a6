#pragma once

#include <locale.h>

namespace gridwain {

// The "C" locale as an object, created once: rendering passes it explicitly (or installs it
// for the current thread around printf) so the process locale never changes a month name or
// a decimal separator.
locale_t cLocale();

}  // namespace gridwain
