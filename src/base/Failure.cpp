#include <string>

#include "gridwain/gridwain.h"

namespace gridwain {

namespace {

// The context from the outside in, then the message, each followed by ": ".
std::string describe(const FailureContext& where, const std::string& message) {
  std::string text;
  auto add = [&text](const std::string& piece) {
    if (!piece.empty()) text += piece + ": ";
  };
  add(where.workbook);
  add(where.part);
  if (!where.sheet.empty()) add("sheet \"" + where.sheet + "\"");
  if (!where.cell.empty()) add("cell " + where.cell);
  if (where.line != 0)
    add("line " + std::to_string(where.line) + ", column " + std::to_string(where.column));
  return text + message;
}

}  // namespace

Failure::Failure(const std::string& message, FailureContext context)
    : std::runtime_error(message),
      message_(message),
      context_(std::move(context)),
      text_(describe(context_, message_)) {}

void Failure::addContext(const FailureContext& outer) {
  auto fill = [](std::string& field, const std::string& known) {
    if (field.empty()) field = known;
  };
  fill(context_.workbook, outer.workbook);
  fill(context_.part, outer.part);
  fill(context_.sheet, outer.sheet);
  fill(context_.cell, outer.cell);
  if (context_.line == 0) {
    context_.line = outer.line;
    context_.column = outer.column;
  }
  text_ = describe(context_, message_);
}

}  // namespace gridwain
