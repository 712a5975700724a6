// Writes the manual page and the bash completion script of gridwain from the option
// table that its parser and help follow, so the three cannot drift apart.
#include <fstream>
#include <iostream>

#include "cli/Documents.h"
#include "gridwain/gridwain.h"
#include "options/GridwainCommand.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gridwain-docs MANPAGE COMPLETION\n";
    return 2;
  }
  using namespace gridwain;
  std::vector<std::string> encodings;
  for (const EncodingInfo& encoding : outputEncodings()) {
    encodings.push_back(encoding.name);
    encodings.insert(encodings.end(), encoding.aliases.begin(), encoding.aliases.end());
  }
  std::ofstream manual(argv[1]), completion(argv[2]);
  manual << formatManPage(gridwainCommand());
  completion << formatBashCompletion(gridwainCommand(), "outputencoding", encodings, "sheetname");
  manual.close();
  completion.close();
  if (manual && completion) return 0;
  std::cerr << "gridwain-docs: cannot write " << argv[1] << " or " << argv[2] << '\n';
  return 1;
}
