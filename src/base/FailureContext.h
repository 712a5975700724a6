#pragma once

#include "gridwain/gridwain.h"

namespace gridwain {

// Runs `step`, adding the context that `where()` gives to a failure that leaves it, of
// either family, so that each layer names only what it knows (the workbook, the part, the
// sheet, the cell) and the message stays the one raised. `where` runs only on failure.
template <class Where, class Step>
decltype(auto) withContextOf(Where&& where, Step&& step) {
  try {
    return step();
  } catch (Failure& failure) {
    failure.addContext(where());
    throw;
  } catch (XlsxException& error) {
    error.addContext(where());
    throw;
  }
}

template <class Step>
decltype(auto) withContext(const FailureContext& where, Step&& step) {
  return withContextOf([&] { return where; }, std::forward<Step>(step));
}

// A part name as the messages show it: without the leading "/".
inline std::string shownPartName(const std::string& part) {
  return !part.empty() && part.front() == '/' ? part.substr(1) : part;
}

}  // namespace gridwain
