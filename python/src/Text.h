// Python text and paths as the converter takes them, and its text back as Python's.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace gridwain::python {

namespace py = pybind11;

// A str as UTF-8. A lone surrogate, which UTF-8 cannot hold, is an OptionError naming
// `what`; anything but a str is a TypeError.
std::string utf8Text(py::handle text, const std::string& what);

// UTF-8 from the converter as str; a stray byte (a path's, say) is kept as a surrogate
// escape, as os.fsdecode keeps it, rather than failing or vanishing.
py::str decodeUtf8(std::string_view bytes);

// Whether `object` names a file: a str or an os.PathLike (bytes are a workbook's data).
bool isPath(py::handle object);

// A path as the bytes the operating system sees, undecodable names included. A NUL
// inside it is a ValueError, as Python's own open() makes it: the system would read the
// path only up to the NUL.
std::string fileSystemPath(py::handle path);

}  // namespace gridwain::python
