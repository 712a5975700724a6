#include <signal.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/FileSystem.h"
#include "cli/CommandLine.h"
#include "cli/HelpText.h"
#include "cli/Listings.h"
#include "cli/StandardOutput.h"
#include "gridwain/gridwain.h"
#include "options/FailureReport.h"
#include "options/GridwainCommand.h"
#include "options/OptionParser.h"

namespace {

// Ends the run by the signal itself, as if no handler were there, once the files being
// written under temporary names are gone: an output appears whole or not at all.
void endBySignal(int signal) {
  gridwain::removePendingFiles();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

int run(const std::vector<std::string>& words) {
  using namespace gridwain;
  const CommandTable& command = gridwainCommand();
  ParseResult parsed = OptionParser(command).parse(words);
  switch (parsed.action) {
    case ParseResult::Action::help:
      std::cout << formatHelp(command);
      break;
    case ParseResult::Action::version:
      std::cout << command.version << '\n';
      break;
    case ParseResult::Action::encodings:
      std::cout << formatEncodingList(outputEncodings());
      break;
    case ParseResult::Action::run:
      runInvocation(makeInvocation(parsed.arguments));
      break;
  }
  flushStandardOutput();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that stops early, an interrupt, a hang-up, a termination or the CPU limit ends
  // the run at once and quietly, SIGPIPE even when the caller ignored it (some shells and
  // runners do, and `| head` would end in an error). An interrupt or a hang-up ignored on
  // entry stays ignored, as the caller meant: nohup's, a background job's in a script.
  for (int signal : {SIGPIPE, SIGINT, SIGHUP, SIGTERM, SIGXCPU}) {
    struct sigaction current {};
    bool ignored = ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    if (ignored && (signal == SIGINT || signal == SIGHUP)) continue;
    std::signal(signal, endBySignal);
  }
  // Past the file size limit a write fails (EFBIG) and is reported like any other failed
  // write, instead of the signal killing the run with its temporary file in place.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (...) {
    gridwain::FailureReport report = gridwain::reportFailure(std::current_exception());
    if (report.usage) std::cerr << gridwain::formatUsage(gridwain::gridwainCommand());
    std::cerr << report.text;
    return report.status;
  }
}
