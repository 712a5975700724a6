/*
 * Hands each cell's text on unchanged: rendering replaces whatever the output string held with a
 * copy of the text and keeps nothing between calls.
 */
#include "sheet/CellRenderer.h"

#include "tables/SharedStrings.h"
#include "tables/Styles.h"

namespace gridwain {

struct CellRenderer::Impl {};

CellRenderer::CellRenderer(const SharedStrings&, const Styles&, bool) : impl_(std::make_unique<Impl>()) {}

CellRenderer::~CellRenderer() = default;

void CellRenderer::render(std::string_view text, std::optional<std::string_view>, std::optional<std::string_view>,
                          std::string& data) {
  data.assign(text);
}

}  // namespace gridwain
