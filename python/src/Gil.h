#pragma once

#include <pybind11/pybind11.h>

#include <optional>

namespace gridwain::python {

// A thread that takes the GIL back while the interpreter exits is ended on the spot
// (pthread_exit, an unwinding that no destructor and no `catch (...)` may meet: the process
// aborts). From the start of the exit, a daemon thread still converting waits instead, as
// later Pythons make it wait, until the process is gone.

// Called at exit (atexit, before the interpreter starts to end) by the thread that exits,
// with the GIL: from then on no other thread takes the GIL back through these scopes, and
// those already on their way in are let in first.
void markExiting();
// Whether markExiting() was called: a conversion begun then runs on the exiting thread,
// since a thread of its own could never take the GIL back to call a file object.
bool exitHasBegun();

// Around taking the GIL back: waits for good once the exit has begun.
class GilReturn {
 public:
  GilReturn();
  ~GilReturn();
  GilReturn(const GilReturn&) = delete;
  GilReturn& operator=(const GilReturn&) = delete;
};

// The GIL let go for the scope, and taken back only while the interpreter lives.
class GilReleased {
 public:
  GilReleased() : state_(PyEval_SaveThread()) {}
  ~GilReleased() {
    GilReturn returning;
    PyEval_RestoreThread(state_);
  }
  GilReleased(const GilReleased&) = delete;
  GilReleased& operator=(const GilReleased&) = delete;

 private:
  PyThreadState* state_;
};

// The GIL taken for the scope by a thread that let it go, only while the interpreter lives.
class GilHeld {
 public:
  GilHeld() {
    GilReturn returning;
    held_.emplace();
  }

 private:
  std::optional<pybind11::gil_scoped_acquire> held_;
};

}  // namespace gridwain::python
