/*
 * Loads relationship entries into records that refer to texts in one shared store, and looks them
 * up by id with a binary search. Entries are first appended in reading order; seal then sorts them
 * and drops the replaced ones, and lookups rely on that order. Both parse and add end by sealing,
 * parse once for the whole part.
 */
#include "package/Relationships.h"

#include <algorithm>

#include "package/StreamedPart.h"

namespace gridwain {

namespace {

// An attribute written as empty counts as absent, so an empty Type and a missing one read alike.
std::optional<std::string_view> nonEmpty(std::optional<std::string_view> value) {
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

// The entries of the first element named "Relationships" as written (the root or below
// it; a prefixed one is not seen), at any depth below it.
class Relationships::Reader {
 public:
  explicit Reader(Relationships& table) : table_(table) {}

  void start(const ResolvedName& name, const XmlAttributes& attrs, std::size_t depth) {
    if (container_.holds(depth) && isNamed(name, "Relationship")) {
      auto id = attrs.get("Id");
      if (!id) return;
      table_.append(*id, nonEmpty(attrs.get("Type")), nonEmpty(attrs.get("Target")));
      // Checked after each entry, so growth stops at the first one over the limit. Duplicates
      // count too, since they are dropped only in seal.
      refuseBeyondKeptBytes(table_.texts_.bytes() + table_.records_.size() * sizeof(Record));
    } else if (isNamed(name, "Relationships")) {
      container_.start(depth);
    }
  }
  void end(std::size_t depth) { container_.end(depth); }

 private:
  static bool isNamed(const ResolvedName& name, std::string_view qualified) {
    return name.prefix.empty() && name.local == qualified;
  }

  Relationships& table_;
  FirstContainer container_;
};

void Relationships::parse(const ByteSource& source) {
  Reader reader(*this);
  streamElements(source, reader);
  seal();
}

void Relationships::add(std::string_view id, const RelationshipEntry& entry) {
  append(id, entry.type, entry.target);
  seal();
}

void Relationships::append(std::string_view id, std::optional<std::string_view> type,
                           std::optional<std::string_view> target) {
  Record record;
  record.id = texts_.add(id);
  // Only the type just before is compared: types A, A, B, A are stored as A, B, A.
  record.type = type && texts_.get(lastType_) == type ? lastType_ : texts_.add(type);
  lastType_ = record.type;
  record.target = texts_.add(target);
  records_.push_back(record);
}

void Relationships::seal() {
  auto byId = [this](const Record& a, const Record& b) { return idOf(a) < idOf(b); };
  // The sort must be stable: equal ids keep their reading order, on which the choice of the last
  // one rests.
  std::stable_sort(records_.begin(), records_.end(), byId);
  // Of equal ids the last one read stays, the one a later entry in the part replaced.
  auto last = std::unique(records_.rbegin(), records_.rend(),
                          [this](const Record& a, const Record& b) { return idOf(a) == idOf(b); });
  // Running backwards gathers the kept records at the back and leaves the surplus in front. Ids a,
  // b, a sort to a, a, b, and the first a is erased.
  records_.erase(records_.begin(), last.base());
}

const Relationships::Record* Relationships::record(std::string_view id) const {
  auto found = std::lower_bound(
      records_.begin(), records_.end(), id,
      [this](const Record& record, std::string_view wanted) { return idOf(record) < wanted; });
  // lower_bound gives the first id not less than the wanted one, which may be a different id.
  return found == records_.end() || idOf(*found) != id ? nullptr : &*found;
}

std::optional<RelationshipEntry> Relationships::find(std::string_view id) const {
  const Record* found = record(id);
  if (!found) return std::nullopt;
  return entryOf(*found);
}

std::optional<std::string_view> Relationships::findTarget(std::string_view id) const {
  const Record* found = record(id);
  if (!found) return std::nullopt;
  return texts_.get(found->target);
}

std::vector<std::pair<std::string, RelationshipEntry>> Relationships::entries() const {
  std::vector<std::pair<std::string, RelationshipEntry>> list;
  list.reserve(records_.size());
  for (const Record& record : records_)
    list.emplace_back(std::string(idOf(record)), entryOf(record));
  return list;
}

RelationshipEntry Relationships::entryOf(const Record& record) const {
  return RelationshipEntry{texts_.copy(record.type), texts_.copy(record.target)};
}

}  // namespace gridwain
