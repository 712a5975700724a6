#include "package/ZipArchive.h"

#include <zip.h>

#include <istream>

#include "gridwain/gridwain.h"

namespace gridwain {

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

ZipMember::ZipMember(zip_file* file, std::string name) : file_(file), name_(std::move(name)) {}

ZipMember::~ZipMember() { zip_fclose(file_); }

std::size_t ZipMember::read(char* buffer, std::size_t capacity) {
  zip_int64_t n = zip_fread(file_, buffer, capacity);
  if (n < 0) throw ZipError("cannot read archive member " + name_ + ": " + zip_file_strerror(file_));
  return static_cast<std::size_t>(n);
}

std::string ZipMember::readAll() {
  std::string text;
  constexpr std::size_t kChunk = 1 << 18;
  for (;;) {
    std::size_t old = text.size();
    text.resize(old + kChunk);
    std::size_t n = read(text.data() + old, kChunk);
    text.resize(old + n);
    if (n == 0) return text;
  }
}

namespace {

// libzip reads a caller's std::istream through this callback source.
struct StreamSource {
  std::istream& in;
  zip_int64_t size = -1;
  zip_error_t error{};

  static zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto& self = *static_cast<StreamSource*>(userdata);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self.in.clear();
        self.in.seekg(0);
        return self.in ? 0 : self.fail();
      case ZIP_SOURCE_READ: {
        self.in.read(static_cast<char*>(data), static_cast<std::streamsize>(len));
        zip_int64_t got = self.in.gcount();
        if (self.in.bad()) return self.fail();
        self.in.clear();
        return got;
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        if (self.size < 0) {
          self.in.clear();
          auto here = self.in.tellg();
          self.in.seekg(0, std::ios::end);
          self.size = self.in.tellg();
          self.in.seekg(here);
          if (!self.in || self.size < 0) return self.fail();
        }
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(self.size);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self.error, data, len);
      case ZIP_SOURCE_FREE:
        delete &self;
        return 0;
      case ZIP_SOURCE_SEEK: {
        self.in.clear();
        auto here = static_cast<zip_int64_t>(self.in.tellg());
        self.in.seekg(0, std::ios::end);
        auto end = static_cast<zip_int64_t>(self.in.tellg());
        zip_int64_t target = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(here),
                                                            static_cast<zip_uint64_t>(end), data, len, &self.error);
        if (target < 0) return -1;
        self.in.seekg(target);
        return self.in ? 0 : self.fail();
      }
      case ZIP_SOURCE_TELL: {
        self.in.clear();
        return static_cast<zip_int64_t>(self.in.tellg());
      }
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&self.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
  zip_int64_t fail() {
    zip_error_set(&error, ZIP_ER_READ, 0);
    return -1;
  }
};

}  // namespace

ZipArchive::ZipArchive(zip* archive) : archive_(archive) {
  zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    names_.emplace_back(name ? name : "");
    lower_names_.push_back(asciiLower(names_.back()));
  }
}

ZipArchive::~ZipArchive() { zip_discard(archive_); }

std::unique_ptr<ZipArchive> ZipArchive::openPath(const std::string& path) {
  int error = 0;
  zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return nullptr;
  return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

std::unique_ptr<ZipArchive> ZipArchive::openStream(std::istream& stream) {
  zip_error_t error;
  zip_error_init(&error);
  auto* state = new StreamSource{stream};
  zip_source_t* source = zip_source_function_create(&StreamSource::callback, state, &error);
  if (!source) {
    delete state;
    zip_error_fini(&error);
    return nullptr;
  }
  zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);  // frees `state` through ZIP_SOURCE_FREE
    return nullptr;
  }
  return std::unique_ptr<ZipArchive>(new ZipArchive(archive));
}

std::optional<std::size_t> ZipArchive::findLowercase(std::string_view lower_name) const {
  for (std::size_t i = 0; i < lower_names_.size(); ++i)
    if (lower_names_[i] == lower_name) return i;
  return std::nullopt;
}

std::unique_ptr<ZipMember> ZipArchive::open(std::size_t index) const {
  zip_file* file = zip_fopen_index(archive_, index, 0);
  if (!file)
    throw ZipError("cannot open archive member " + names_[index] + ": " + zip_strerror(archive_));
  return std::make_unique<ZipMember>(file, names_[index]);
}

}  // namespace gridwain
