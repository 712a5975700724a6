/*
 * Keeps one growable block of bytes, taken from malloc while small and mapped directly once a
 * resize asks for 2 MiB or more. mapped_ records which kind is held, and release() and resize()
 * both go by it, because each kind is freed and grown by different calls. A mapped block stays
 * mapped until release(), even when it shrinks below 2 MiB.
 */
#include "base/GrowableArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace gridwain {

namespace {

// From this size on blocks are mapped; below it malloc serves better.
constexpr std::size_t kMapped = std::size_t{2} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Rounds up to a multiple of `unit`: 3 MiB in units of 2 MiB gives 4 MiB.
std::size_t roundUp(std::size_t size, std::size_t unit) {
  return (size + unit - 1) / unit * unit;
}

void adviseHugePages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(data, size, MADV_HUGEPAGE);  // a hint: without huge pages the block works the same
#else
  (void)data, (void)size;
#endif
}

}  // namespace

GrowableStorage::~GrowableStorage() {
  release();
}

GrowableStorage::GrowableStorage(GrowableStorage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

GrowableStorage& GrowableStorage::operator=(GrowableStorage&& other) noexcept {
  // Without this test a self-move would free the very block it is about to take.
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

void GrowableStorage::release() {
  if (mapped_)
    munmap(data_, capacity_);
  else
    std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
  mapped_ = false;
}

void GrowableStorage::resize(std::size_t capacity, std::size_t kept) {
  // Also keeps the sum in roundUp() from wrapping around.
  if (capacity > SIZE_MAX / 2) throw std::bad_alloc();
  if (capacity == 0) {
    release();
    return;
  }
  if (capacity < kMapped && !mapped_) {
    void* grown = std::realloc(data_, capacity);
    // A failed realloc leaves the old block intact and still owned by data_.
    if (!grown) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return;
  }
  capacity = roundUp(capacity, kHugePage);
  if (mapped_) {
    void* moved = mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(moved);
  } else {
    void* mapped =
        mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    // The one copy on the way to a mapping; later growth goes through mremap.
    if (kept) std::memcpy(mapped, data_, kept);
    std::free(data_);
    data_ = static_cast<char*>(mapped);
    mapped_ = true;
  }
  capacity_ = capacity;
  adviseHugePages(data_, capacity_);
}

}  // namespace gridwain
