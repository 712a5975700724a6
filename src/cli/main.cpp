#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/CommandLineErrors.h"
#include "cli/GridwainCommand.h"
#include "cli/HelpText.h"
#include "cli/Listings.h"
#include "cli/OptionParser.h"
#include "gridwain/gridwain.h"

namespace {

// Output that could not be written must not end in status 0.
void flushStandardOutput() {
  std::cout.flush();
  if (!std::cout) throw gridwain::OutputError("cannot write to standard output");
}

// After a failure's first line: the line saying where and why, when known, and the file
// output the failure kept from being written.
void printDetail(const std::string& detail, const gridwain::FailureContext& context) {
  if (!detail.empty()) std::cerr << detail << '\n';
  if (!context.unwritten.empty())
    std::cerr << "gridwain: nothing was written to " << context.unwritten << '\n';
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
  // A reader that stops early, or an interrupt, ends the run at once and quietly.
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
#endif
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const gridwain::UsageError& error) {
    std::cerr << gridwain::formatUsage(gridwain::gridwainCommand())
              << "gridwain: error: " << error.what() << '\n';
    return 2;
  } catch (const gridwain::InvalidOptionValue& error) {
    std::cerr << error.what() << "\n\n";
  } catch (const gridwain::SheetNameNotFound& error) {
    std::cerr << error.what() << '\n';
    printDetail(error.detail(), {});
  } catch (const gridwain::XlsxException& error) {
    std::cerr << error.what() << '\n';
    printDetail(error.detail(), error.context());
    std::cerr << '\n';
  } catch (const std::bad_alloc&) {
    std::cerr << "gridwain: out of memory\n";
  } catch (const gridwain::Failure& failure) {
    std::cerr << "gridwain: " << failure.what() << '\n';
    printDetail("", failure.context());
  } catch (const std::exception& error) {
    std::cerr << "gridwain: " << error.what() << '\n';
  }
  return 1;
}
