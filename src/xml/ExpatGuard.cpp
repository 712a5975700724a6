#include "xml/ExpatGuard.h"

#include <expat.h>

#include <string>

#include "gridwain/errors.h"

namespace gridwain {

void ExpatGuard::stop() {
  XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

void ExpatGuard::check(int status) const {
  if (failure_) std::rethrow_exception(failure_);
  if (status != XML_STATUS_ERROR) return;
  auto parser = static_cast<XML_Parser>(parser_);
  throw XmlError(
      XML_ErrorString(XML_GetErrorCode(parser)),
      {.line = XML_GetCurrentLineNumber(parser), .column = XML_GetCurrentColumnNumber(parser)});
}

}  // namespace gridwain
