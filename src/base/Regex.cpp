// Compiles a pattern with PCRE2 and runs it against subjects, turning library errors into
// DataError. Both public matchers go through run, which leaves the match positions in the one
// match data block the object owns. Since even const calls write to that block, two threads must
// not match with the same object at once. The code unit width has to be defined before pcre2.h is
// included, as the header picks its function names by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/Regex.h"

#include <pcre2.h>

#include "gridwain/errors.h"

namespace gridwain {

namespace {
pcre2_code* code(void* p) {
  return static_cast<pcre2_code*>(p);
}
pcre2_match_data* matchData(void* p) {
  return static_cast<pcre2_match_data*>(p);
}
}  // namespace

Regex::Regex(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (!compiled) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    throw DataError("invalid pattern '" + std::string(pattern) +
                    "': " + reinterpret_cast<const char*>(message) + " at offset " +
                    std::to_string(offset));
  }
  pcre2_jit_compile(compiled,
                    PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is missing
  code_ = compiled;
  matchData_ = pcre2_match_data_create_from_pattern(compiled, nullptr);
  if (!matchData_) {
    // The destructor does not run for a constructor that throws, so the compiled pattern is
    // released here.
    pcre2_code_free(compiled);
    throw std::bad_alloc();
  }
}

Regex::Regex(Regex&& other) noexcept : code_(other.code_), matchData_(other.matchData_) {
  // Cleared so that the destructor of the moved-from object frees nothing; both PCRE2 free
  // functions accept null.
  other.code_ = nullptr;
  other.matchData_ = nullptr;
}

Regex::~Regex() {
  pcre2_match_data_free(matchData(matchData_));
  pcre2_code_free(code(code_));
}

int Regex::run(std::string_view subject, unsigned options) const {
  int rc = pcre2_match(code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                       options, matchData(matchData_), nullptr);
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH)
    throw DataError("pattern matching failed on '" + std::string(subject) + "' (PCRE2 error " +
                    std::to_string(rc) + ")");
  return rc;
}

bool Regex::matchesAtStart(std::string_view subject) const {
  return run(subject, PCRE2_ANCHORED) >= 0;
}

std::optional<std::pair<std::size_t, std::size_t>> Regex::search(std::string_view subject) const {
  if (run(subject, 0) < 0) return std::nullopt;
  // Offsets are in bytes, the end exclusive: "b+" in "abbc" gives 1 and 3. They are copied out
  // because the next match overwrites them.
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData(matchData_));
  return std::make_pair(static_cast<std::size_t>(ovector[0]), static_cast<std::size_t>(ovector[1]));
}

}  // namespace gridwain
