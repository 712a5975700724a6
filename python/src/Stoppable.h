// A conversion that Ctrl-C, or an event set by another thread, stops part way.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <optional>
#include <stop_token>

namespace gridwain::python {

namespace py = pybind11;

// Runs `work` (called with the GIL let go) until it returns or throws, with the GIL held.
// With a `stop` event (any object with is_set()), or on the main thread when the work may
// take long, the work runs on a thread of its own while this one looks every 50 ms for
// the event and for a signal, whose Python handler runs here: the event set or a handler
// that raises (Ctrl-C's KeyboardInterrupt) requests a stop through `source`, and the work
// is waited for. Returns the handler's exception, to be raised once the work's output is
// settled; the work's own outcome is left to `work`. Elsewhere the work runs in place, as
// starting a thread would double the time of converting a small workbook.
std::optional<py::error_already_set> runStoppable(const std::function<void()>& work,
                                                  std::stop_source& source, py::handle stop,
                                                  bool mayTakeLong);

}  // namespace gridwain::python
