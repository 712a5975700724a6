#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace gridwain {

// Pulls the next bytes of a part into `buffer`; returns how many, 0 at the end.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t capacity)>;

// Opens a part for reading from its start, as often as called.
using ByteSourceOpener = std::function<ByteSource()>;

// Everything the source has left.
std::string readAll(const ByteSource& source);

// The next `count` bytes, or fewer where the source ends first.
std::string readUpTo(const ByteSource& source, std::size_t count);

// A source over text held in memory; the text must outlive the source.
ByteSource textSource(std::string_view text);

}  // namespace gridwain
