#pragma once

#include "gridwain/errors.h"

namespace gridwain {

// Runs `step`, adding `where` to a failure that leaves it, so that each layer
// names only what it knows (the workbook, the part, the sheet) and the message stays
// the one raised.
template <class Step>
decltype(auto) withContext(const ErrorContext& where, Step&& step) {
  try {
    return step();
  } catch (Error& failure) {
    failure.addContext(where);
    throw;
  }
}

// A part name as the messages show it: without the leading "/".
inline std::string shownPartName(const std::string& part) {
  return !part.empty() && part.front() == '/' ? part.substr(1) : part;
}

}  // namespace gridwain
