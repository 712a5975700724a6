#pragma once

namespace gridwain {

// Flushes standard output and throws OutputError when it could not be written: output
// that did not arrive must not end in status 0, nor let a walk go on.
void flushStandardOutput();

}  // namespace gridwain
