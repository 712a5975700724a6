#include "sheet/SheetFragment.h"

#include <gtest/gtest.h>

#include "support/XmlEvents.h"

namespace gridwain {
namespace {

struct CutCase {
  const char* name;
  std::string text;
  std::optional<std::string> expected;  // the document of the mergeCells block
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class CutBlocks : public ::testing::TestWithParam<CutCase> {};

// Whatever the size of the pieces the part arrives in, the cut is that of the whole text,
// on the plain path (a search for each marker's first two bytes after "<") and on the
// general one (a search for the whole marker).
TEST_P(CutBlocks, CutsWhatASearchOfTheWholeTextFinds) {
  const CutCase& c = GetParam();
  for (ParsePath path : {ParsePath::plain, ParsePath::general}) {
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{4}, std::size_t{7}, std::size_t{1} << 20}) {
      auto documents =
          cutBlocks(test::pieces(c.text, piece),
                    {{"<hyperlinks>", "</hyperlinks>"}, {"<mergeCells", "</mergeCells>"}}, path);
      ASSERT_EQ(documents.size(), 2u);
      EXPECT_EQ(documents[1], c.expected) << piece << (path == ParsePath::plain ? " plain" : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CutBlocks,
    ::testing::Values(
        CutCase{"RootTagAndBlock",
                "<worksheet a=\"1\"><sheetData/><mergeCells "
                "n=\"1\"><mergeCell/></mergeCells></worksheet>",
                "<worksheet a=\"1\"><mergeCells n=\"1\"><mergeCell/></mergeCells></worksheet>"},
        CutCase{"FirstOfEachMarker",
                "<worksheet><mergeCells><a/></mergeCells><mergeCells><b/></mergeCells></worksheet>",
                "<worksheet><mergeCells><a/></mergeCells></worksheet>"},
        CutCase{"ClosingMarkerBeforeOpeningGivesAnEmptyBlock",
                "<worksheet></mergeCells><mergeCells><a/></worksheet>", "<worksheet></worksheet>"},
        CutCase{"MarkersBeforeTheRoot", "<mergeCells/></mergeCells><worksheet>",
                "<worksheet><mergeCells/></mergeCells></worksheet>"},
        CutCase{"RootWithoutEndTakesTheRest", "<mergeCells></mergeCells><worksheet x",
                "<worksheet x<mergeCells></mergeCells></worksheet>"},
        CutCase{"NoRoot", "<x:worksheet><mergeCells></mergeCells></x:worksheet>", std::nullopt},
        CutCase{"NoOpeningMarker", "<worksheet></mergeCells></worksheet>", std::nullopt},
        CutCase{"NoClosingMarker", "<worksheet><mergeCells></worksheet>", std::nullopt},
        // The opening marker is the element's whole name: a longer name is another element.
        CutCase{"LongerNameIsNotTheBlock",
                "<worksheet><mergeCellsX/><sheetData/><mergeCells\n><m/></mergeCells></worksheet>",
                "<worksheet><mergeCells\n><m/></mergeCells></worksheet>"},
        CutCase{"OnlyLongerNames", "<worksheet><mergeCellsX/></mergeCells></worksheet>",
                std::nullopt},
        CutCase{"EmptyElementBlock", "<worksheet><mergeCells/></mergeCells></worksheet>",
                "<worksheet><mergeCells/></mergeCells></worksheet>"},
        // Near misses of the markers' first bytes before the real ones.
        CutCase{"NearMissesBeforeTheBlock",
                "<worksheet><m/><me/></m><mergeCell/><x/mergeCells></mergeCell><mergeCells "
                "a=\"1\"><mergeCell/></mergeCells></worksheet>",
                "<worksheet><mergeCells a=\"1\"><mergeCell/></mergeCells></worksheet>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CutBlocksOfBothKinds, EachPairIsCutOnItsOwn) {
  std::string text =
      "<worksheet><sheetData/><mergeCells><m/></mergeCells><hyperlinks><h/></hyperlinks></"
      "worksheet>";
  auto documents = cutBlocks(textSource(text),
                             {{"<hyperlinks>", "</hyperlinks>"}, {"<mergeCells", "</mergeCells>"}});
  EXPECT_EQ(documents[0], "<worksheet><hyperlinks><h/></hyperlinks></worksheet>");
  EXPECT_EQ(documents[1], "<worksheet><mergeCells><m/></mergeCells></worksheet>");
}

}  // namespace
}  // namespace gridwain
