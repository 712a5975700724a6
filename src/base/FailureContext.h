#pragma once

#include "gridwain/gridwain.h"

namespace gridwain {

// Runs `step`, adding `where` to an other failure that leaves it, so that each layer
// names only what it knows (the workbook, the part, the sheet) and the message stays
// the one raised.
template <class Step>
decltype(auto) withContext(const FailureContext& where, Step&& step) {
  try {
    return step();
  } catch (Failure& failure) {
    failure.addContext(where);
    throw;
  }
}

// A part name as the messages show it: without the leading "/".
inline std::string shownPartName(const std::string& part) {
  return !part.empty() && part.front() == '/' ? part.substr(1) : part;
}

}  // namespace gridwain
