#include "cli/ConversionPool.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

namespace gridwain {

ConversionPool::ConversionPool(std::vector<WalkEntry> plan, std::size_t workers, std::size_t ahead,
                               Convert convert)
    : plan_(std::move(plan)), ahead_(ahead), convert_(std::move(convert)), slots_(plan_.size()) {
  allowUpTo(0);
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Out of threads: those started do the work. Without any, the walk would wait for
      // files no one converts, so the caller walks on one thread.
      if (workers_.empty()) throw;
      break;
    }
  }
}

ConversionPool::~ConversionPool() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void ConversionPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || canStart(); });
    if (stopping_) return;
    runSlot(lock, next_++);
  }
}

void ConversionPool::runSlot(std::unique_lock<std::mutex>& lock, std::size_t index) {
  slots_[index].state = State::running;
  ++running_;
  lock.unlock();
  std::shared_ptr<OutputStaging> staging = makeOutputStaging();
  const std::string& input = plan_[index].input;
  std::optional<FileVersion> before = fileVersion(input);
  bool converted = true;
  bool tooMany = false;
  try {
    convert_(plan_[index], staging);
  } catch (const TooManyHeldFiles&) {
    converted = false;
    tooMany = true;  // the files ahead would hold as many again: the walk goes on alone
  } catch (...) {
    converted = false;  // the walk converts it again in its turn, and meets the failure itself
  }
  std::optional<FileVersion> version = fileVersion(input);
  if (!version || version != before) converted = false;  // written to while it was read
  if (!converted) staging.reset();
  lock.lock();
  heldFull_ = heldFull_ || tooMany;
  --running_;
  slots_[index] = {converted ? State::done : State::failed, std::move(staging), version};
  changed_.notify_all();
}

bool ConversionPool::take(std::size_t index, const WalkEntry& entry) {
  std::unique_lock lock(mutex_);
  if (abandoned_) return false;
  if (heldFull_ || index >= plan_.size() || plan_[index] != entry) {
    // Outputs that an earlier file made visible to the walk, or a directory that changed:
    // the rest of the walk is not the plan. Or files too many to hold: none goes ahead.
    abandoned_ = true;
    dropFrom(lock, 0);
    return false;
  }
  paused_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] {
    State state = slots_[index].state;
    return state == State::done || state == State::failed;
  });
  std::shared_ptr<OutputStaging> staging = std::move(slots_[index].staging);
  // The walk on one thread would read the file as it is now.
  bool current = fileVersion(entry.input) == slots_[index].input;
  if (!staging || !current || !stagedOutputsAllowed(*staging)) {
    staging.reset();
    dropFrom(lock, index);
    return false;
  }
  allowUpTo(index + 1);
  changed_.notify_all();
  lock.unlock();
  putStagedOutputsInPlace(*staging);
  return true;
}

void ConversionPool::dropFrom(std::unique_lock<std::mutex>& lock, std::size_t from) {
  paused_ = true;
  changed_.wait(lock, [this] { return running_ == 0; });
  for (std::size_t i = from; i < next_; ++i)
    slots_[i] = Slot{};
  next_ = from + 1;
  allowUpTo(from + 1);
}

void ConversionPool::allowUpTo(std::size_t taken) {
  limit_ = std::min(plan_.size(), taken + ahead_);
}

std::size_t directoryWorkers() {
  if (const char* forced =
          std::getenv("GRIDWAIN_DIRECTORY_WORKERS"))  // NOLINT(concurrency-mt-unsafe)
    return static_cast<std::size_t>(std::max(1L, std::strtol(forced, nullptr, 10)));
  return std::clamp(std::thread::hardware_concurrency(), 1U, 2U);
}

}  // namespace gridwain
