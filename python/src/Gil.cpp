#include "Gil.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace gridwain::python {

namespace {

// Sequentially consistent, both: a thread counts itself in, then looks at the mark; the
// exit sets the mark, then looks at the count. One of them always sees the other.
std::atomic<bool> exitMarked{false};
std::atomic<int> returning{0};
std::thread::id exitingThread;  // set before exitMarked, read after it

}  // namespace

void markExiting() {
  exitingThread = std::this_thread::get_id();
  exitMarked.store(true);
  // Threads that passed the mark before it was set wait for the GIL: let them in while
  // the interpreter still lives, for a moment at most.
  Py_BEGIN_ALLOW_THREADS;
  for (int i = 0; i < 1000 && returning.load() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Py_END_ALLOW_THREADS;
}

bool exitHasBegun() {
  return exitMarked.load();
}

GilReturn::GilReturn() {
  returning.fetch_add(1);
  if (!exitMarked.load() || std::this_thread::get_id() == exitingThread) return;
  returning.fetch_sub(1);
  for (;;)
    std::this_thread::sleep_for(std::chrono::hours(1));
}

GilReturn::~GilReturn() {
  returning.fetch_sub(1);
}

}  // namespace gridwain::python
