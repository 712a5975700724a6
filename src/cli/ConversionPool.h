#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/FileSystem.h"
#include "gridwain/options.h"

namespace gridwain {

// One file of a directory walk and where its CSV goes.
struct WalkEntry {
  std::string input;
  std::string output;
  bool operator==(const WalkEntry&) const = default;
};

// Converts the files of a walk, planned before it starts, ahead of their turn on worker
// threads. Each conversion's outputs are kept aside under their temporary names until the
// walk reaches that file; only then are they put in place, so the files on disk change in
// walk order exactly as in a walk on one thread. A conversion ahead that failed, whose
// outputs its turn no longer allows (an earlier file took the same output), or whose input
// changed since it was read, is dropped together with all work after it, and the walk
// converts that file itself.
class ConversionPool {
 public:
  using Convert = std::function<void(const WalkEntry&, const std::shared_ptr<OutputStaging>&)>;

  // At most `ahead` files are converted or kept beyond the one the walk waits for.
  ConversionPool(std::vector<WalkEntry> plan, std::size_t workers, std::size_t ahead,
                 Convert convert);
  ConversionPool(const ConversionPool&) = delete;
  ConversionPool& operator=(const ConversionPool&) = delete;
  // Lets the conversions under way end, then removes every output not put in place.
  ~ConversionPool();

  // The walk reached its file number `index`, `entry`: returns true when that file's
  // outputs are now in place; false when the caller must convert it, all work ahead
  // dropped (for good when the walk left the plan).
  bool take(std::size_t index, const WalkEntry& entry);

 private:
  enum class State { waiting, running, done, failed };
  struct Slot {
    State state = State::waiting;
    std::shared_ptr<OutputStaging> staging;
    std::optional<FileVersion> input;  // as it was read
  };

  void work();
  void runSlot(std::unique_lock<std::mutex>& lock, std::size_t index);
  bool canStart() const { return !paused_ && !heldFull_ && next_ < limit_; }
  // With the lock held: stops starting files, waits for those under way, drops every
  // result from `from` on and starts again after it.
  void dropFrom(std::unique_lock<std::mutex>& lock, std::size_t from);
  void allowUpTo(std::size_t taken);

  std::vector<WalkEntry> plan_;
  std::size_t ahead_;
  Convert convert_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;   // the next file a worker starts
  std::size_t limit_ = 0;  // files from here on wait for the walk to come closer
  std::size_t running_ = 0;
  bool paused_ = false;     // while the walk converts a file itself
  bool abandoned_ = false;  // the walk left the plan
  bool heldFull_ = false;   // a file's outputs were too many to hold: no more work ahead
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> workers_;
};

// Workers for a directory walk: 2, or fewer on a machine with fewer cores;
// GRIDWAIN_DIRECTORY_WORKERS sets the number for tests.
std::size_t directoryWorkers();

}  // namespace gridwain
