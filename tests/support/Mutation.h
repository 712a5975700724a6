#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <utility>

namespace gridwain::test {

// One random change of an XML text: a cut, a duplicated slice, two bytes swapped or a
// byte replaced by markup. Most break the XML; some only reorder or duplicate elements.
inline std::string mutated(const std::string& xml, std::mt19937& random) {
  std::string text = xml;
  std::uniform_int_distribution<std::size_t> at(0, text.size() - 1);
  switch (random() % 4) {
    case 0:
      text.resize(at(random));
      break;
    case 1: {
      std::size_t begin = at(random), end = std::min(text.size(), begin + random() % 400);
      text.insert(at(random), text.substr(begin, end - begin));
      break;
    }
    case 2:
      std::swap(text[at(random)], text[at(random)]);
      break;
    default:
      text[at(random)] = "<>/\"=x:"[random() % 7];
  }
  return text;
}

}  // namespace gridwain::test
