#include "Stoppable.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "Gil.h"

namespace gridwain::python {

namespace {

// How long Ctrl-C or a set event may wait to be seen, at most.
constexpr std::chrono::milliseconds kLookEvery{50};

bool onMainThread() {
  py::module_ threading = py::module_::import("threading");
  return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

// Runs `work` on a thread of its own and tells when it ended.
class Worker {
 public:
  explicit Worker(const std::function<void()>& work)
      : thread_([this, &work] {
          try {
            work();
          } catch (...) {
            failure_ = std::current_exception();
          }
          std::lock_guard lock(mutex_);
          done_ = true;
          ended_.notify_all();
        }) {}
  ~Worker() {
    GilReleased released;
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Waits with the GIL let go; true once the work ended.
  bool waitFor(std::chrono::milliseconds time) {
    GilReleased released;
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, time, [this] { return done_; });
  }
  std::exception_ptr failure() const { return failure_; }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: started once the rest is ready
};

// True when a stop is to be requested; an exception raised by a signal handler (or by the
// event's is_set) goes into `raised`.
bool stopAsked(bool signals, py::handle stop, std::optional<py::error_already_set>& raised) {
  try {
    if (signals && PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (stop.is_none()) return false;
    int set = PyObject_IsTrue(stop.attr("is_set")().ptr());
    if (set < 0) throw py::error_already_set();
    return set == 1;
  } catch (py::error_already_set& error) {
    raised.emplace(std::move(error));
    return true;
  }
}

}  // namespace

std::optional<py::error_already_set> runStoppable(const std::function<void()>& work,
                                                  std::stop_source& source, py::handle stop,
                                                  bool mayTakeLong) {
  bool signals = mayTakeLong && onMainThread();
  if ((!signals && stop.is_none()) || exitHasBegun()) {
    GilReleased released;
    work();
    return std::nullopt;
  }
  std::optional<py::error_already_set> raised;
  std::exception_ptr failure;
  {
    Worker worker(work);
    do {
      if (!source.stop_requested() && stopAsked(signals, stop, raised)) source.request_stop();
    } while (!worker.waitFor(kLookEvery));
    failure = worker.failure();
  }
  if (failure && !raised) std::rethrow_exception(failure);
  return raised;
}

}  // namespace gridwain::python
