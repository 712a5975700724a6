/*
 * Carries failures out of expat's callbacks and maps expat's own error positions back to the
 * document.
 */
#include "xml/ExpatGuard.h"

#include <expat.h>

#include <string>

#include "gridwain/errors.h"

namespace gridwain {

void ExpatGuard::stop() {
  XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

// The kept failure goes first, since stopping the parser makes the parse call return an error too.
void ExpatGuard::check(int status) const {
  if (failure_) std::rethrow_exception(failure_);
  if (status != XML_STATUS_ERROR) return;
  auto parser = static_cast<XML_Parser>(parser_);
  TextPosition at = documentPosition();
  throw XmlError(XML_ErrorString(XML_GetErrorCode(parser)), {.line = at.line, .column = at.column});
}

TextPosition ExpatGuard::documentPosition() const {
  auto parser = static_cast<XML_Parser>(parser_);
  unsigned long line = XML_GetCurrentLineNumber(parser);
  unsigned long column = XML_GetCurrentColumnNumber(parser);
  if (line > 1) return {origin_.line + line - 1, column};
  return {origin_.line, origin_.column + column - contextColumns_};
}

}  // namespace gridwain
