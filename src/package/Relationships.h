#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ByteSource.h"
#include "base/PackedTexts.h"

namespace gridwain {

struct RelationshipEntry {
  std::optional<std::string> type;
  std::optional<std::string> target;
  bool operator==(const RelationshipEntry&) const = default;
};

// One relationships part: relationship id to its type and target. Held compactly (some 24
// bytes and the texts per relationship), since a workbook may relate hundreds of
// thousands of sheets.
class Relationships {
 public:
  Relationships() = default;
  // Streams the part; throws XmlError when it is not well-formed and DataError when it is
  // too large to hold (see StreamedPart.h).
  void parse(const ByteSource& source);
  // Adds the relationship `id`, replacing one of the same id.
  void add(std::string_view id, const RelationshipEntry& entry);

  std::optional<RelationshipEntry> find(std::string_view id) const;
  bool contains(std::string_view id) const { return record(id) != nullptr; }
  // The target of relationship `id` as the table holds it, valid while the table lives;
  // absent when there is no such relationship or it has no target.
  std::optional<std::string_view> findTarget(std::string_view id) const;
  bool empty() const { return records_.empty(); }
  std::size_t size() const { return records_.size(); }
  // Every relationship, in order of id.
  std::vector<std::pair<std::string, RelationshipEntry>> entries() const;

 private:
  struct Record {
    PackedTexts::Ref id, type, target;
  };
  class Reader;

  void append(std::string_view id, std::optional<std::string_view> type,
              std::optional<std::string_view> target);
  // Orders the records by id, keeping the last of each id.
  void seal();
  std::string_view idOf(const Record& record) const { return *texts_.get(record.id); }
  RelationshipEntry entryOf(const Record& record) const;
  const Record* record(std::string_view id) const;

  PackedTexts texts_;
  std::vector<Record> records_;
  PackedTexts::Ref lastType_;  // a type repeated from the record before is stored once
};

}  // namespace gridwain
