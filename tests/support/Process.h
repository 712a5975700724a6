#pragma once

#include <string>
#include <vector>

namespace gridwain::test {

struct ProcessResult {
  int status = -1;  // exit status, or -signal when killed by a signal
  bool timed_out = false;
  std::string out;
  std::string err;
  long peak_rss_kib = 0;  // the child's peak resident memory
};

// Runs `argv` (argv[0] a path) in `cwd` with empty standard input, capturing both
// outputs; kills it after `timeout_seconds`.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd = ".",
                         int timeout_seconds = 60);

// Runs the built gridwain binary with `args`.
ProcessResult runGridwain(const std::vector<std::string>& args, const std::string& cwd = ".",
                          int timeout_seconds = 60);

}  // namespace gridwain::test
