#include "package/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include "base/ReadAhead.h"
#include "base/Text.h"
#include "gridwain/errors.h"
#include "package/InputDiagnosis.h"
#include "package/RawInflater.h"

namespace gridwain {

namespace {

// Members that inflate to at least this much are inflated on a second thread: below it,
// starting a thread costs more than it saves. Any sheet of more than a few thousand rows
// gets the ring, so peak memory does not depend on how many rows it has beyond that.
constexpr std::uint64_t kReadAheadSize = std::uint64_t{1} << 20;
// Deflate reaches its ratio only over long stretches; a small member is let off the rest.
constexpr std::uint64_t kInflationAllowance = std::uint64_t{1} << 16;

}  // namespace

ZipMember::ZipMember(zip* archive, std::mutex& archiveLock, std::size_t index, std::string name)
    : archive_(archive), archiveLock_(archiveLock), index_(index), name_(std::move(name)) {
  zip_stat_t stat;
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
  bool deflated = false;
  {
    std::lock_guard lock(archiveLock_);
    if (zip_stat_index(archive_, index_, 0, &stat) != 0) stat.valid = 0;
    deflated = (stat.valid & kNeeded) == kNeeded && stat.comp_method == ZIP_CM_DEFLATE &&
               stat.encryption_method == ZIP_EM_NONE;
  }
  if (stat.valid & ZIP_STAT_COMP_SIZE)
    mostBytes_ = kInflationAllowance +
                 kDeflateRatio * std::min<std::uint64_t>(stat.comp_size, UINT64_MAX >> 11);
  if (deflated) {
    file_ = openFile(ZIP_FL_COMPRESSED);
    size_ = stat.size;
    inflater_ = std::make_unique<RawInflater>(
        [this](unsigned char* buffer, std::size_t capacity) {
          return readThroughLibzip(reinterpret_cast<char*>(buffer), capacity);
        },
        stat.crc, stat.size);
  } else {
    file_ = openFile(0);
  }
}

ZipMember::~ZipMember() {
  ahead_.reset();  // joins the inflating thread before the file closes
  std::lock_guard lock(archiveLock_);
  if (file_) zip_fclose(file_);
}

zip_file* ZipMember::openFile(zip_flags_t flags) {
  std::lock_guard lock(archiveLock_);
  zip_file* file = zip_fopen_index(archive_, index_, flags);
  if (!file)
    throw ZipError(std::string("cannot open the archive member: ") + zip_strerror(archive_),
                   {.part = name_});
  return file;
}

std::size_t ZipMember::read(char* buffer, std::size_t capacity) {
  if (!ahead_ && inflater_ && size_ >= kReadAheadSize)
    ahead_ = std::make_unique<ReadAhead>(
        [this](char* to, std::size_t room) { return readHere(to, room); });
  return ahead_ ? ahead_->read(buffer, capacity) : readHere(buffer, capacity);
}

std::size_t ZipMember::readHere(char* buffer, std::size_t capacity) {
  std::size_t n = inflate(buffer, capacity);
  read_ += n;
  if (read_ > mostBytes_)
    throw ZipError("the archive member inflates to more than " + std::to_string(kDeflateRatio) +
                       " times its compressed size",
                   {.part = name_});
  return n;
}

std::size_t ZipMember::inflate(char* buffer, std::size_t capacity) {
  if (inflater_) {
    if (auto n = inflater_->read(buffer, capacity)) {
      delivered_ += *n;
      return *n;
    }
    switchToLibzip();
  }
  return readThroughLibzip(buffer, capacity);
}

std::size_t ZipMember::readThroughLibzip(char* buffer, std::size_t capacity) {
  std::lock_guard lock(archiveLock_);
  zip_int64_t n = zip_fread(file_, buffer, capacity);
  if (n < 0)
    throw ZipError(std::string("cannot read the archive member: ") + zip_file_strerror(file_),
                   {.part = name_});
  return static_cast<std::size_t>(n);
}

// Reads the member again through libzip's own inflating, past the bytes already handed
// out, so that a member ISA-L faults ends exactly as libzip ends it.
void ZipMember::switchToLibzip() {
  inflater_.reset();
  {
    std::lock_guard lock(archiveLock_);
    zip_fclose(file_);
    file_ = nullptr;
  }
  file_ = openFile(0);
  std::vector<char> skipped(std::size_t{1} << 16);
  for (std::uint64_t left = delivered_; left > 0;) {
    std::size_t n = readThroughLibzip(
        skipped.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, skipped.size())));
    if (n == 0) throw ZipError("cannot read the archive member: it ends early", {.part = name_});
    left -= n;
  }
}

namespace {

// libzip reads a caller's std::istream, or a window of it, through this callback source.
struct StreamSource {
  std::istream& in;
  zip_int64_t base = 0;     // where the archive starts in the stream
  zip_int64_t length = -1;  // its length; -1: up to the end of the stream
  zip_error_t error{};

  static zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto& self = *static_cast<StreamSource*>(userdata);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        return self.seek(0);
      case ZIP_SOURCE_READ: {
        zip_int64_t left = self.size() - self.tell();
        if (left < 0) return self.fail();
        auto want = static_cast<std::streamsize>(
            std::min<zip_uint64_t>(len, static_cast<zip_uint64_t>(left)));
        self.in.read(static_cast<char*>(data), want);
        zip_int64_t got = self.in.gcount();
        if (self.in.bad()) return self.fail();
        self.in.clear();
        return got;
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        if (self.size() < 0) return self.fail();
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(self.size());
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self.error, data, len);
      case ZIP_SOURCE_FREE:
        delete &self;
        return 0;
      case ZIP_SOURCE_SEEK: {
        zip_int64_t target = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(self.tell()),
                                                            static_cast<zip_uint64_t>(self.size()),
                                                            data, len, &self.error);
        return target < 0 ? -1 : self.seek(target);
      }
      case ZIP_SOURCE_TELL:
        return self.tell();
      case ZIP_SOURCE_ACCEPT_EMPTY:
        return 0;  // libzip would otherwise read an empty stream as an empty archive
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_ACCEPT_EMPTY, ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&self.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
  zip_int64_t size() {
    if (length < 0) {
      in.clear();
      auto here = in.tellg();
      in.seekg(0, std::ios::end);
      length = static_cast<zip_int64_t>(in.tellg()) - base;
      in.seekg(here);
    }
    return length;
  }
  zip_int64_t tell() {
    in.clear();
    return static_cast<zip_int64_t>(in.tellg()) - base;
  }
  zip_int64_t seek(zip_int64_t offset) {
    in.clear();
    in.seekg(base + offset);
    return in ? 0 : fail();
  }
  zip_int64_t fail() {
    zip_error_set(&error, ZIP_ER_READ, 0);
    return -1;
  }
};

// A member name as most producers store it: "/" separators, no leading "/".
std::string usualForm(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.starts_with('/')) name.erase(0, 1);
  return name;
}

}  // namespace

ZipArchive::ZipArchive(zip* archive, std::optional<std::uint64_t> size) : archive_(archive) {
  zip_int64_t count = zip_get_num_entries(archive_, 0);
  std::uint64_t compressed = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_COMP_SIZE))
      compressed += std::min<std::uint64_t>(stat.comp_size, UINT64_MAX - compressed);
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    names_.emplace_back(name ? name : "");
    // The first of several names equal in lower case is the one found.
    std::string lower = asciiLower(names_.back());
    if (std::string usual = usualForm(lower); usual != lower)
      unusualNames_.emplace(std::move(usual), names_.size() - 1);
    lowerNames_.emplace(std::move(lower), names_.size() - 1);
  }
  sharedData_ = size && compressed > *size;
  compressed_ = compressed;
}

ZipArchive::~ZipArchive() {
  zip_discard(archive_);
}

namespace {

struct Window {
  zip_int64_t start;
  zip_int64_t length;
};

std::uint64_t littleEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

// An archive behind other bytes (a self-extracting stub, a container file) or followed by
// junk: its last end-of-central-directory record tells by how much its offsets are shifted,
// and where it ends. Absent when nothing is shifted, so the archive is simply damaged.
std::optional<Window> shiftedArchive(std::istream& in) {
  constexpr std::int64_t kRecord = 22;
  constexpr std::int64_t kTail = 65535 + kRecord;
  in.clear();
  in.seekg(0, std::ios::end);
  std::int64_t size = in.tellg();
  if (!in || size < kRecord) return std::nullopt;
  std::int64_t tailStart = std::max<std::int64_t>(0, size - kTail);
  std::string tail(static_cast<std::size_t>(size - tailStart), '\0');
  in.seekg(tailStart);
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!in) return std::nullopt;
  std::size_t at = tail.rfind("PK\x05\x06");
  if (at == std::string::npos || at + kRecord > tail.size()) return std::nullopt;
  auto directorySize = static_cast<std::int64_t>(littleEndian(tail, at + 12, 4));
  auto directoryOffset = static_cast<std::int64_t>(littleEndian(tail, at + 16, 4));
  auto comment = static_cast<std::int64_t>(littleEndian(tail, at + 20, 2));
  std::int64_t record = tailStart + static_cast<std::int64_t>(at);
  std::int64_t start = record - directorySize - directoryOffset;
  std::int64_t end = std::min(size, record + kRecord + comment);
  if (start < 0 || (start == 0 && end == size)) return std::nullopt;
  return Window{start, end - start};
}

// Where to look for the archive, in order. The one that the last end-of-central-directory
// record describes comes first when bytes precede it: they may hold a whole archive of
// their own (two archives one after the other), which ZIP readers pass over, as this one
// does. Then the whole input, then the record's window when only junk follows it.
std::vector<Window> candidateWindows(std::istream& in) {
  constexpr Window kWhole{0, -1};
  auto window = shiftedArchive(in);
  if (!window) return {kWhole};
  if (window->start > 0) return {*window, kWhole};
  return {kWhole, *window};
}

std::unique_ptr<ZipArchive> openSource(zip_source_t* source, zip_error_t& error) {
  if (!source) return nullptr;
  zip_stat_t stat;
  zip_stat_init(&stat);
  std::optional<std::uint64_t> size;
  if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) size = stat.size;
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);
    return nullptr;
  }
  return ZipArchive::adopt(archive, size);
}

zip_source_t* streamSource(std::istream& stream, Window window, zip_error_t& error) {
  // The state refers to the stream and does not own it, so the stream must outlive the archive.
  auto* state = new StreamSource{stream, window.start, window.length};
  zip_source_t* source = zip_source_function_create(&StreamSource::callback, state, &error);
  if (!source) delete state;  // otherwise the source frees it through ZIP_SOURCE_FREE
  return source;
}

struct ErrorScope {
  zip_error_t error;
  ErrorScope() { zip_error_init(&error); }
  ~ErrorScope() { zip_error_fini(&error); }
};

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::adopt(zip* archive, std::optional<std::uint64_t> size) {
  return std::unique_ptr<ZipArchive>(new ZipArchive(archive, size));
}

std::unique_ptr<ZipArchive> ZipArchive::openPath(const std::string& path, std::string* whyNot) {
  if (needsCopy(path)) return openPipe(path, whyNot);
  std::ifstream file(path, std::ios::binary);
  std::unique_ptr<ZipArchive> archive;
  for (Window window : candidateWindows(file)) {
    ErrorScope scope;
    auto start = static_cast<zip_uint64_t>(window.start);
    archive = openSource(zip_source_file_create(path.c_str(), start, window.length, &scope.error),
                         scope.error);
    if (archive) return archive;
  }
  if (whyNot) *whyNot = diagnoseUnreadablePath(path);
  return archive;
}

std::unique_ptr<ZipArchive> ZipArchive::openPipe(const std::string& path, std::string* whyNot) {
  auto input = std::make_unique<InputCopy>(openInput(path), path);
  auto archive = openStream(input->stream());
  if (archive)
    archive->ownedInput_ = std::move(input);
  else if (whyNot)
    *whyNot = diagnoseUnreadableStream(input->stream());
  return archive;
}

std::unique_ptr<ZipArchive> ZipArchive::openStream(std::istream& stream) {
  for (Window window : candidateWindows(stream)) {
    ErrorScope scope;
    if (auto archive = openSource(streamSource(stream, window, scope.error), scope.error))
      return archive;
  }
  return nullptr;
}

std::optional<std::size_t> ZipArchive::findLowercase(std::string_view lowerName) const {
  auto found = lowerNames_.find(lowerName);
  if (found == lowerNames_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::size_t> ZipArchive::findUnusual(std::string_view lowerName) const {
  auto found = unusualNames_.find(lowerName);
  if (found == unusualNames_.end()) return std::nullopt;
  return found->second;
}

std::unique_ptr<ZipMember> ZipArchive::open(std::size_t index) const {
  if (sharedData_)
    throw ZipError(
        "the archive's members overlap: their compressed data add up to more than "
        "the archive holds",
        {.part = names_[index]});
  return std::make_unique<ZipMember>(archive_, lock_, index, names_[index]);
}

}  // namespace gridwain
