#pragma once

#include <cstddef>

#include "base/ByteSource.h"

namespace gridwain {

class CsvWriter;
class Sheet;

// Converts the rows of `source`, the XML of `sheet`'s part, into `out` in chunks of about
// `chunkBytes` cut after a row's end tag: the first chunk on this thread, then the chunks
// in turn on a second thread and on this one, joined in order. Whatever the chunks cannot
// join exactly (see docs/design.md) sends the rest of the sheet, from the last seam that
// held, through `sheet` alone; the output and any failure are those of one thread.
// Counts the chunks joined in `joined`.
void convertInChunks(Sheet& sheet, CsvWriter& out, const ByteSource& source, std::size_t chunkBytes,
                     std::size_t& joined);

}  // namespace gridwain
