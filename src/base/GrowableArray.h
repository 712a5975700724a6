#pragma once

#include <concepts>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace gridwain {

// Bytes that grow without being copied: large blocks are mapped directly, grown with
// mremap (the pages move, the bytes stay) and backed by huge pages where the system
// offers them on request. A table of tens of megabytes then costs a few page faults
// rather than thousands, and no copy while it grows.
class GrowableStorage {
 public:
  GrowableStorage() = default;
  ~GrowableStorage();
  GrowableStorage(GrowableStorage&& other) noexcept;
  GrowableStorage& operator=(GrowableStorage&& other) noexcept;
  GrowableStorage(const GrowableStorage&) = delete;
  GrowableStorage& operator=(const GrowableStorage&) = delete;

  char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  // Keeps the first `kept` bytes; throws std::bad_alloc when memory is exhausted.
  void resize(std::size_t capacity, std::size_t kept);

 private:
  void release();

  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

// An append-only array of trivially copyable values on GrowableStorage.
template <class T>
requires std::is_trivially_copyable_v<T>
class GrowableArray {
 public:
  GrowableArray() = default;
  GrowableArray(const GrowableArray& other) { append(other.data(), other.size_); }
  GrowableArray& operator=(const GrowableArray& other) {
    if (this != &other) {
      size_ = 0;
      append(other.data(), other.size_);
    }
    return *this;
  }
  GrowableArray(GrowableArray&& other) noexcept
      : storage_(std::move(other.storage_)), size_(std::exchange(other.size_, 0)) {}
  GrowableArray& operator=(GrowableArray&& other) noexcept {
    storage_ = std::move(other.storage_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  void append(const T* values, std::size_t count) {
    if (count > capacity() - size_) grow(count);
    if (count) std::memcpy(data() + size_, values, count * sizeof(T));
    size_ += count;
  }
  void push_back(T value) {
    if (size_ == capacity()) grow(1);
    data()[size_++] = value;
  }
  void append(std::string_view text) requires std::same_as<T, char> {
    append(text.data(), text.size());
  }
  // Drops the values from `size` on.
  void truncate(std::size_t size) {
    if (size < size_) size_ = size;
  }
  // Gives back the spare capacity.
  void shrinkToFit() { storage_.resize(size_ * sizeof(T), size_ * sizeof(T)); }

  T* data() { return reinterpret_cast<T*>(storage_.data()); }
  const T* data() const { return reinterpret_cast<const T*>(storage_.data()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  const T& back() const { return data()[size_ - 1]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return storage_.capacity() / sizeof(T); }
  std::size_t memoryBytes() const { return storage_.capacity(); }
  std::string_view view() const requires std::same_as<T, char> { return {data(), size_}; }

 private:
  void grow(std::size_t count) {
    std::size_t needed = size_ + count;
    std::size_t doubled = 2 * capacity();
    std::size_t values = needed > doubled ? needed : doubled;
    storage_.resize((values < 1024 ? 1024 : values) * sizeof(T), size_ * sizeof(T));
  }

  GrowableStorage storage_;
  std::size_t size_ = 0;
};

using GrowableText = GrowableArray<char>;

}  // namespace gridwain
