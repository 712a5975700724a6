/*
 * Pushes out buffered text and reports a failed stream, including a failure left by an earlier
 * write.
 */
#include "cli/StandardOutput.h"

#include <iostream>

#include "gridwain/errors.h"

namespace gridwain {

void flushStandardOutput() {
  std::cout.flush();
  if (!std::cout) throw OutputError("cannot write to standard output");
}

}  // namespace gridwain
