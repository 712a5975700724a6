#pragma once

#include <exception>
#include <optional>
#include <string>

namespace gridwain {

// How a run that failed ends: what standard error shows and the exit status.
struct FailureReport {
  std::string text;      // line breaks included
  int status = 1;        // 2 for words that break the command line's rules
  bool usage = false;    // the command's usage line goes before `text`
  bool expected = true;  // a gridwain::Error; anything else is a fault of gridwain
};

// The one catch list: maps any exception to its report. The command, the tests and the
// fuzzers all judge failures through it.
FailureReport reportFailure(const std::exception_ptr& thrown);

// Runs `body`; a gridwain::Error that leaves it is a clean refusal, whose report is
// returned (none when `body` succeeded). Any other exception passes on.
template <class Body>
std::optional<FailureReport> refusedCleanly(Body&& body) {
  try {
    body();
    return std::nullopt;
  } catch (...) {
    FailureReport report = reportFailure(std::current_exception());
    if (!report.expected) throw;
    return report;
  }
}

}  // namespace gridwain
