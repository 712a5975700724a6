// The streamed workbook and relationships readers against the whole-tree reading they
// replaced, kept here as the reference: the same sheet list, date system and
// relationships, or the same failure, on every such part of the shared corpus, on
// mutations of them, and on hand-made shapes. Then the bounds a hostile part meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/ByteSource.h"
#include "base/Text.h"
#include "gridwain/gridwain.h"
#include "package/ContentTypes.h"
#include "package/Relationships.h"
#include "package/Workbook.h"
#include "package/ZipArchive.h"
#include "support/Corpus.h"
#include "support/Mutation.h"
#include "support/XlsxBuilder.h"
#include "xml/XmlDocument.h"

namespace gridwain {
namespace {

// The tree's attributes are views, so the text is copied into strings that no longer depend on the
// document. An absent value stays absent and does not turn into an empty string.
std::optional<std::string> copied(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  return std::string(*value);
}

// What a read gives: the sheet list or relationships as text, or the failure.
struct Outcome {
  std::vector<std::string> lines;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

// Shows at most five lines, because an outcome can hold a line for each sheet or relationship of a
// part.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.lines.size() << " lines, failure '" << o.failure << "'";
  for (std::size_t i = 0; i < std::min<std::size_t>(o.lines.size(), 5); ++i)
    *os << "\n  " << o.lines[i];
}

// Absent values print as "-", so a first sheet with only the name a reads "1 a [-] -".
std::string sheetLine(const SheetEntry& s) {
  return std::to_string(s.index) + " " + s.name + " [" + s.relationId.value_or("-") + "] " +
         s.state.value_or("-");
}

std::string relationshipLine(const std::string& id, const std::optional<std::string>& type,
                             const std::optional<std::string>& target) {
  return id + " " + type.value_or("-") + " " + target.value_or("-");
}

// Runs one reading and turns its result or its failure into a value that can be compared. On a
// failure the lines gathered so far are dropped, because the two readers may notice the same error
// at different points. The prefix keeps the two exception types apart even when their texts agree.
// Other exceptions pass through to the test.
template <class Read>
Outcome outcomeOf(Read&& read) {
  Outcome outcome;
  try {
    read(outcome.lines);
  } catch (const XmlError& e) {
    outcome = {{}, std::string("XmlError ") + e.what()};
  } catch (const DataError& e) {
    outcome = {{}, std::string("DataError ") + e.what()};
  }
  return outcome;
}

// The reference readings, on the document tree.
Outcome workbookAsTree(const std::string& xml) {
  return outcomeOf([&](std::vector<std::string>& lines) {
    XmlDocument doc = XmlDocument::parse(std::string_view(xml));
    const XmlElement& root = doc.root();
    bool date1904 = false;
    auto properties = root.descendantsLike("workbookPr");
    // The first element alone decides: if it lacks the flag, a later one that has it is not
    // consulted.
    if (!properties.empty()) {
      if (auto flag = properties.front()->attribute("date1904")) {
        std::string value = asciiLower(trimAsciiSpace(*flag));
        // Whatever is not "false" or "0" after trimming and lower-casing means 1904, so " FALSE "
        // gives 1900, while an empty value or "yes" gives 1904.
        date1904 = value != "false" && value != "0";
      }
    }
    lines.push_back(date1904 ? "1904" : "1900");
    auto containers = root.descendantsLike("sheets");
    // Without a container the outcome is the date line alone, which is a valid result and not a
    // failure.
    if (containers.empty()) return;
    const XmlElement& container = *containers.front();
    // A root with a namespace matches sheets by namespace and local name, whatever their prefix. A
    // root without one matches the name as written.
    auto elements = root.hasNamespace() ? container.descendants(root.ns, "sheet")
                                        : container.descendantsNamed("sheet");
    int number = 0;
    for (const XmlElement* sheet : elements) {
      // Counted before the name is looked at, so a sheet without a name still uses up its number:
      // after a nameless first sheet the next one is number 2.
      ++number;
      auto name = sheet->attribute("name");
      if (!name) continue;
      // The position fills both integer fields. The sheetId attribute is not read.
      lines.push_back(sheetLine(SheetEntry{std::string(*name), copied(sheet->attribute("r:id")),
                                           number, number, copied(sheet->attribute("state"))}));
    }
  });
}

Outcome relationshipsAsTree(const std::string& xml) {
  return outcomeOf([&](std::vector<std::string>& lines) {
    XmlDocument doc = XmlDocument::parse(std::string_view(xml));
    const XmlElement& root = doc.root();
    // The root may be the container itself. Otherwise the first descendant of that name is taken,
    // and if there is none the outcome is empty and not a failure.
    const XmlElement* container = root.qname == "Relationships" ? &root : nullptr;
    if (!container) {
      auto found = root.descendantsNamed("Relationships");
      if (found.empty()) return;
      container = found.front();
    }
    // An empty Type or Target counts as absent. The Id is not passed through this, so an empty Id
    // is kept as a key and only a missing one skips the element.
    auto nonEmpty = [](std::optional<std::string_view> v) {
      return v && !v->empty() ? copied(v) : std::nullopt;
    };
    // Assigning through the map lets a later element with the same Id replace the whole earlier
    // entry, both type and target. The map also puts the lines in the order of the ids as strings,
    // where rId10 comes before rId2, and the streamed reader has to list its entries in that same
    // order.
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> table;
    for (const XmlElement* rel : container->descendantsNamed("Relationship")) {
      auto id = rel->attribute("Id");
      if (id)
        table[std::string(*id)] = {nonEmpty(rel->attribute("Type")),
                                   nonEmpty(rel->attribute("Target"))};
    }
    for (const auto& [id, entry] : table)
      lines.push_back(relationshipLine(id, entry.first, entry.second));
  });
}

Outcome workbookStreamed(const std::string& xml) {
  return outcomeOf([&](std::vector<std::string>& lines) {
    Workbook workbook;
    workbook.parse(textSource(xml));
    lines.push_back(workbook.date1904 ? "1904" : "1900");
    for (std::size_t i = 0; i < workbook.sheetCount(); ++i) {
      SheetEntry sheet = workbook.sheet(i);
      // Checks on the way that looking a sheet up by its number finds the same sheet as going by
      // position. The two differ as soon as a nameless sheet has used up a number.
      EXPECT_EQ(workbook.sheetByIndex(sheet.index)->name, sheet.name);
      lines.push_back(sheetLine(sheet));
    }
  });
}

Outcome relationshipsStreamed(const std::string& xml) {
  return outcomeOf([&](std::vector<std::string>& lines) {
    Relationships relationships;
    relationships.parse(textSource(xml));
    for (const auto& [id, entry] : relationships.entries()) {
      // Looking up an id must agree with walking the entries, so each part read here also tests
      // find.
      EXPECT_EQ(relationships.find(id), entry);
      lines.push_back(relationshipLine(id, entry.type, entry.target));
    }
  });
}

// The first field is the file name of the corpus workbook, used for sorting and for messages, and
// the second is the part's text. The flag chooses which pair of readers is compared.
struct CorpusPart {
  std::string workbook;
  std::string xml;
  bool relationships;
};

// The workbook part and its relationships part of every workbook of the shared corpus.
std::vector<CorpusPart> corpusParts() {
  std::vector<CorpusPart> parts;
  for (const std::string& workbook : test::corpusWorkbooks()) {
    auto archive = ZipArchive::openPath(test::kCorpusDir + "/" + workbook);
    if (!archive) continue;
    // Parts stored before an exception stay in the list. Only the rest of this workbook is given
    // up, and the loop goes on to the next.
    try {
      ContentTypes content_types;
      if (auto index = archive->findLowercase("[content_types].xml"))
        content_types.parse(archive->open(*index)->source());
      // Runs even when the archive has no content types part, because both names are dereferenced
      // below and must be set by then.
      content_types.applyDefaults();
      auto read = [&](const std::string& name, bool relationships) {
        // Part names begin with "/" and archive entries do not, so "/xl/workbook.xml" is looked up
        // as "xl/workbook.xml". A name that the archive lacks is skipped without an error.
        if (auto index = archive->findLowercase(asciiLower(std::string_view(name).substr(1))))
          parts.push_back({workbook, readAll(archive->open(*index)->source()), relationships});
      };
      read(*content_types.types.workbook, false);
      for (const std::string& name : *content_types.types.relationships)
        read(name, true);
    } catch (const std::exception&) {
      // A damaged workbook of the corpus: its parts are not reachable.
    }
  }
  // The mutation test draws from one generator across all parts, so the order of the parts decides
  // which random numbers each of them gets.
  std::sort(parts.begin(), parts.end(),
            [](const CorpusPart& a, const CorpusPart& b) { return a.workbook < b.workbook; });
  return parts;
}

// Two equal failures count as agreement, so a malformed part passes when both readings refuse it
// with the same type and text.
void expectSameAsTree(const std::string& xml, bool relationships, const std::string& what) {
  if (relationships)
    EXPECT_EQ(relationshipsStreamed(xml), relationshipsAsTree(xml)) << what;
  else
    EXPECT_EQ(workbookStreamed(xml), workbookAsTree(xml)) << what;
}

TEST(PartStream, SameAsTheTreeOnEveryCorpusPart) {
  auto parts = corpusParts();
  // With no parts the loop would compare nothing and the test would still pass.
  ASSERT_FALSE(parts.empty());
  for (const CorpusPart& part : parts)
    expectSameAsTree(part.xml, part.relationships, part.workbook);
}

using test::mutated;

TEST(PartStream, SameAsTheTreeOnMutatedCorpusParts) {
  auto parts = corpusParts();
  ASSERT_FALSE(parts.empty());
  // The fixed seed repeats the same number sequence on each run, so a failure can be met again
  // under the same mutation label.
  std::mt19937 random(7);
  for (const CorpusPart& part : parts) {
    // An empty part has nothing to mutate, and the test above already compares it as it is.
    if (part.xml.empty()) continue;
    for (int i = 0; i < 10; ++i)
      expectSameAsTree(mutated(part.xml, random), part.relationships,
                       part.workbook + " mutation " + std::to_string(i));
  }
}

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parameter is the XML itself, and it doubles as the failure label.
class WorkbookShapes : public ::testing::TestWithParam<std::string> {};
TEST_P(WorkbookShapes, SameAsTheTree) {
  expectSameAsTree(GetParam(), false, GetParam());
}

// No expected values are written down, since the tree reading supplies them. In the first shape it
// numbers a, b, c and d from 1 to 4 and leaves out e, which lies in a second container. In the
// shape with the m prefix the unprefixed sheet b has no namespace and takes no number, so c
// becomes number 2.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkbookShapes,
    ::testing::Values(
        // Sheets nested below the first container, and a container inside a sheet.
        "<w><sheets><g><sheet name='a'/><sheets><sheet name='b'/></sheets></g><sheet "
        "name='c'><sheet name='d'/></sheet>"
        "</sheets><sheets><sheet name='e'/></sheets></w>",
        // The root itself never matches, nor a sheet outside the container.
        "<sheets><sheet name='a'/></sheets>", "<w><sheet name='x'/><sheets/><sheet name='y'/></w>",
        // Properties: only the first, wherever it lies, and not the root.
        "<workbookPr date1904='1'><x><workbookPr date1904='0'/></x><workbookPr "
        "date1904='1'/></workbookPr>",
        "<w><a><workbookPr/></a><workbookPr date1904='1'/></w>",
        // Names: prefixes bound to the root's namespace count, others do not; without a
        // namespace on the root only the names as written count.
        "<m:workbook xmlns:m='" + kMain + "' xmlns:r='" + kRel +
            "'><m:sheets><m:sheet name='a' r:id='1'/>"
            "<sheet name='b'/><sheet xmlns='" +
            kMain + "' name='c' state='hidden'/></m:sheets></m:workbook>",
        "<workbook><sheets xmlns='urn:o'><sheet name='a'/><o:sheet xmlns:o='urn:o' "
        "name='b'/></sheets></workbook>",
        "<workbook xmlns:r='urn:r' xmlns:q='urn:r'><sheets><sheet name='a' q:id='1'/><sheet "
        "name='b' r:id='2'/>"
        "<sheet name='c' id='3' r:idx='4'/></sheets></workbook>",
        // Attributes with a prefix are not the plain ones.
        "<workbook xmlns:p='urn:p'><sheets><sheet p:name='a'/><sheet name='b' "
        "p:state='x'/></sheets></workbook>"));

class RelationshipShapes : public ::testing::TestWithParam<std::string> {};
TEST_P(RelationshipShapes, SameAsTheTree) {
  expectSameAsTree(GetParam(), true, GetParam());
}

// The first string covers a repeated Id, where the later b with target 2 wins, an empty Id that is
// kept, and an empty Target that counts as absent. The second has two root elements, which
// well-formed XML does not allow, so there both readings must end in the same way.
INSTANTIATE_TEST_SUITE_P(
    Table, RelationshipShapes,
    ::testing::Values("<Relationships><Relationship Id='b' Target='1'/><Relationship Id='a' "
                      "Type='t'/><Relationship Id='b' "
                      "Target='2' Type='t'/><Relationship Id='' Target='e'/><Relationship Id='c' "
                      "Type='t' Target=''/></Relationships>",
                      "<Relationships><Relationships><Relationship Id='x' "
                      "Type='t'/></Relationships><Relationship Id='y' Type='u'/>"
                      "</Relationships><Relationships><Relationship Id='z'/></Relationships>",
                      "<Relationship><Relationships><Relationship Id='a' "
                      "Target='x'/></Relationships></Relationship>",
                      "<R xmlns='urn:r'><Relationships><Relationship Id='a' "
                      "Target='x'/><r:Relationship xmlns:r='urn:r' Id='b'/>"
                      "</Relationships></R>",
                      "<Relationships><Relationship Id='a' p:Target='x' xmlns:p='urn:p' Target='y' "
                      "Type='t'/></Relationships>"));

// A workbook of many sheets, each with its own relationship, read in little memory.
TEST(PartStream, ManySheetsAndTheirRelationships) {
  constexpr int kSheets = 200000;
  std::string sheets, rels;
  for (int i = 1; i <= kSheets; ++i) {
    std::string n = std::to_string(i);
    // Name, sheetId and relation id all carry the same number, so the checks below can work out
    // what to expect from the index alone.
    sheets += "<sheet name=\"s" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel +
            "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  Workbook workbook;
  workbook.parse(textSource(test::workbookPart(sheets)));
  // The workbook's relationships are a separate part and need their own parse before an id can be
  // looked up in them.
  workbook.relationships.parse(textSource(test::relationshipsPart(rels)));
  ASSERT_EQ(workbook.sheetCount(), std::size_t{kSheets});
  ASSERT_EQ(workbook.relationships.size(), std::size_t{kSheets});
  // The first, one near the middle and the last, enough to show that numbers and ids still line up
  // across the whole list.
  for (int i : {1, 99999, kSheets}) {
    auto sheet = workbook.sheetByIndex(i);
    ASSERT_TRUE(sheet) << i;
    EXPECT_EQ(sheet->name, "s" + std::to_string(i));
    auto rel = workbook.relationships.find(*sheet->relationId);
    ASSERT_TRUE(rel) << i;
    EXPECT_EQ(rel->target, "worksheets/sheet" + std::to_string(i) + ".xml");
    EXPECT_EQ(rel->type, kRel + "/worksheet");
  }
  // One past the last number and an id that was not generated must come back empty and not as a
  // neighbouring entry.
  EXPECT_FALSE(workbook.sheetByIndex(kSheets + 1));
  EXPECT_FALSE(workbook.relationships.find("rId0"));
}

// Beyond what they keep, or with too much XML between two tags, the parts are refused.
TEST(PartStream, HostileSizesAreRefused) {
  // Seventeen entries with 1 MiB of text each come to 17 MiB, just over the 16 MiB that the
  // message names. Sixteen such texts alone would only reach the limit.
  std::string long_name(1 << 20, 'n');
  std::string sheets, rels;
  for (int i = 0; i < 17; ++i) {
    sheets += "<sheet name=\"" + long_name + "\"/>";
    rels += "<Relationship Id=\"" + std::to_string(i) + "\" Target=\"" + long_name + "\"/>";
  }
  // One comment of 5 MiB exceeds the 4 MiB allowed between two tags, although it adds no entry at
  // all. The last case below does the same with plain text.
  std::string gap = "<!--" + std::string(5 << 20, ' ') + "-->";
  struct Case {
    std::string xml;
    bool relationships;
    std::string message;
  };
  const std::string kept = "part too large: its entries would take over 16 MiB";
  const std::string between = "part too large: over 4 MiB of XML between two tags";
  for (const Case& c : std::vector<Case>{
           {test::workbookPart(sheets), false, kept},
           {test::relationshipsPart(rels), true, kept},
           {test::workbookPart("", gap), false, between},
           {test::relationshipsPart(gap), true, between},
           {"<workbook>" + std::string(5 << 20, 'x') + "</workbook>", false, between}}) {
    try {
      if (c.relationships)
        Relationships().parse(textSource(c.xml));
      else
        Workbook().parse(textSource(c.xml));
      // Reached only when the parse returns normally. The failure is recorded and the remaining
      // cases still run.
      ADD_FAILURE() << "no failure: " << c.message;
    } catch (const DataError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace gridwain
