// Where the module's functions read a workbook from and write its CSV to.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "gridwain/gridwain.h"

namespace gridwain::python {

namespace py = pybind11;

// A workbook given by path, or held in memory for bytes and file objects: the converter
// seeks, which a Python file object cannot be relied on to do from C++.
class Source {
 public:
  explicit Source(py::handle source);
  // Opens the workbook; needs no GIL.
  std::unique_ptr<Gridwain> open(ConverterOptions options);
  // The workbook's size in bytes, or the largest value when it cannot be told.
  std::uint64_t bytes() const;

 private:
  std::optional<std::string> path_;
  std::istringstream stream_;
};

// Hands the CSV text to a Python file object's write() in chunks of a megabyte, taking
// the GIL for each: str to a text stream (never a character split between two chunks),
// bytes to any other.
class PythonWriter : public std::streambuf {
 public:
  PythonWriter(py::object file, bool text);
  // Writes what is left; raises the failure of write(), if it failed. Needs the GIL.
  void finish();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool drain(bool everything);
  void write(std::string_view chunk);

  py::object write_;
  bool raw_;  // an io.RawIOBase, whose write() may take nothing
  bool text_;
  std::vector<char> buffer_;
  std::unique_ptr<py::error_already_set> failure_;
};

// Where convert() writes: nothing given (the CSV is returned as str), a path, or a file
// object.
class Target {
 public:
  explicit Target(py::handle target);
  // The converter's target for `sheet` (a path: a directory for every sheet, else a file),
  // and whether a stream output is encoded (bytes only).
  OutputTarget outputTarget(const SheetChoice& sheet);
  bool encodesStream() const { return !path_ && !text_; }
  // With the GIL after the conversion: writes out what a file object's writer holds,
  // raising the failure of a write.
  void flush();
  // Then: the CSV as a str when no target was given, else None. Not asked for after a
  // failure, which would decode what was written for nothing.
  py::object result();

 private:
  std::optional<std::string> path_;
  bool text_ = true;
  std::ostringstream returned_;
  std::unique_ptr<PythonWriter> writer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace gridwain::python
