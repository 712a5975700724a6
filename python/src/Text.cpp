/*
 * Converts Python strings and paths to byte strings for C++, and UTF-8 bytes back to str; callers
 * must hold the GIL throughout.
 */
#include "Text.h"

#include "gridwain/errors.h"

namespace gridwain::python {

std::string utf8Text(py::handle text, const std::string& what) {
  if (!py::isinstance<py::str>(text)) throw py::type_error(what + " takes a string");
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!data) {
    // Python's pending error is cleared, since a C++ exception takes its place.
    PyErr_Clear();
    throw UsageError(what + " holds a character that UTF-8 cannot encode");
  }
  // The explicit size keeps a NUL inside the text.
  return std::string(data, static_cast<std::size_t>(size));
}

py::str decodeUtf8(std::string_view bytes) {
  PyObject* text =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "surrogateescape");
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

bool isPath(py::handle object) {
  return py::isinstance<py::str>(object) || py::hasattr(object, "__fspath__");
}

std::string fileSystemPath(py::handle path) {
  // os.fsencode takes str and path objects alike and returns bytes, which the cast copies
  // unchanged.
  std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
  if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
  return bytes;
}

}  // namespace gridwain::python
