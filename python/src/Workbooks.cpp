/*
 * Connects Python paths, bytes and file objects to what the converter reads and writes. A Source
 * decides at construction, under the GIL, between keeping a path and copying the data, so that
 * open() touches no Python object. A Target writes to a path, to a PythonWriter behind an ostream,
 * or to a string stream. The PythonWriter gathers text in its buffer, and drain() passes it to
 * write(), keeping a Python error for later. After the conversion flush() must come before
 * result(), as it writes the rest and raises that error.
 */
#include "Workbooks.h"

#include <cstring>
#include <filesystem>
#include <limits>

#include "Gil.h"
#include "Text.h"

namespace gridwain::python {

namespace {

constexpr std::size_t kChunk = 1 << 20;

std::string copyBuffer(py::handle object) {
  Py_buffer view;
  // PyBUF_SIMPLE asks for one contiguous run of bytes; an object that cannot give it raises here.
  if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  std::string bytes(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
  PyBuffer_Release(&view);
  return bytes;
}

bool isTextStream(py::handle object) {
  return py::isinstance(object, py::module_::import("io").attr("TextIOBase"));
}

[[noreturn]] void refuseTextSource() {
  throw py::type_error(
      "the source is a file opened in text mode; a workbook is binary: open it with 'rb'");
}

// The length of `text` up to its last whole UTF-8 character.
std::size_t wholeCharacters(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // For text ending in E2 82, the second step back finds E2, which starts 3 bytes where only 2
    // are there, so the cut falls before E2.
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? text.size() - back : text.size();
  }
  return text.size();
}

}  // namespace

Source::Source(py::handle source) {
  if (isPath(source)) {
    path_ = fileSystemPath(source);
    return;
  }
  if (isTextStream(source)) refuseTextSource();
  py::object bytes = py::reinterpret_borrow<py::object>(source);
  // read() without a size takes what is left from the file's current position.
  if (py::hasattr(source, "read")) bytes = source.attr("read")();
  // Catches text files that do not derive from TextIOBase, known only by what read() returned.
  if (py::isinstance<py::str>(bytes)) refuseTextSource();
  if (!PyObject_CheckBuffer(bytes.ptr()))
    throw py::type_error("the source must be a path, bytes or a binary file object");
  stream_.str(copyBuffer(bytes));
}

std::unique_ptr<Gridwain> Source::open(ConverterOptions options) {
  if (path_) return std::make_unique<Gridwain>(*path_, std::move(options));
  return std::make_unique<Gridwain>(stream_, std::move(options));
}

std::uint64_t Source::bytes() const {
  if (!path_) return stream_.view().size();
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(*path_, error);
  return error ? std::numeric_limits<std::uint64_t>::max() : size;
}

PythonWriter::PythonWriter(py::object file, bool text)
    : write_(file.attr("write")),
      raw_(py::isinstance(file, py::module_::import("io").attr("RawIOBase"))),
      text_(text),
      buffer_(kChunk) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

PythonWriter::int_type PythonWriter::overflow(int_type c) {
  // This keeps back at most three bytes of a split character, so there is room for `c` afterwards.
  if (!drain(false)) return traits_type::eof();
  // An eof argument asks only for a drain, and the answer must differ from eof to mean success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (pptr() == epptr() && !drain(true)) return traits_type::eof();
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

// On a text stream a flush may leave an incomplete character in the buffer until its other bytes
// arrive or finish() runs.
int PythonWriter::sync() {
  return drain(false) ? 0 : -1;
}

void PythonWriter::finish() {
  drain(true);
  if (failure_) throw std::move(*failure_);
}

bool PythonWriter::drain(bool everything) {
  // After one failed write nothing more is offered to the file, and each later drain fails too.
  if (failure_) return false;
  std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  std::size_t cut = everything || !text_ ? pending.size() : wholeCharacters(pending);
  if (cut > 0) {
    GilHeld held;
    try {
      write(pending.substr(0, cut));
    } catch (py::error_already_set& error) {
      // Kept rather than thrown, as an ostream may swallow an exception from its buffer and only
      // set badbit; finish() raises it.
      failure_ = std::make_unique<py::error_already_set>(std::move(error));
      return false;
    }
  }
  std::size_t kept = pending.size() - cut;
  std::memmove(buffer_.data(), pending.data() + cut, kept);
  // setp puts the write position back at the start, so pbump must move it past the kept bytes.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  pbump(static_cast<int>(kept));
  return true;
}

// A raw binary file may take fewer bytes than given: the rest is offered again. One that
// takes none (None from a raw file, the non-blocking "would block", or 0) would lose them:
// that is the failure Python's own buffered files raise. Any other object's None is taken
// as "all written", as duck-typed writers return.
void PythonWriter::write(std::string_view chunk) {
  if (text_) {
    write_(decodeUtf8(chunk));
    return;
  }
  while (!chunk.empty()) {
    py::object taken = write_(py::bytes(chunk.data(), chunk.size()));
    if (taken.is_none() && !raw_) return;
    // True is an int to Python, but no count of bytes: a writer saying it succeeded.
    if (!taken.is_none() && (!py::isinstance<py::int_>(taken) || py::isinstance<py::bool_>(taken)))
      return;
    // None counts as 0 here. Without an exception type a huge integer is clipped instead of
    // raising, and the range check refuses it.
    Py_ssize_t count = taken.is_none() ? 0 : PyNumber_AsSsize_t(taken.ptr(), nullptr);
    if (count < 0 || static_cast<std::size_t>(count) > chunk.size()) {
      PyErr_Format(PyExc_OSError,
                   "write() returned invalid length %zd (should have been between 0 and %zu)",
                   count, chunk.size());
      throw py::error_already_set();
    }
    if (count == 0) {
      PyErr_SetString(PyExc_BlockingIOError,
                      "the output file took no bytes (write() returned none; is it non-blocking?)");
      throw py::error_already_set();
    }
    // With 10 bytes offered and 4 taken, the next round offers the last 6.
    chunk.remove_prefix(static_cast<std::size_t>(count));
  }
}

Target::Target(py::handle target) {
  if (target.is_none()) return;
  if (isPath(target)) {
    path_ = fileSystemPath(target);
    return;
  }
  if (!py::hasattr(target, "write"))
    throw py::type_error("target must be a path, a file object or None");
  text_ = isTextStream(target);
  // The stream points at the writer, which is therefore made first and, by member order, destroyed
  // last.
  writer_ = std::make_unique<PythonWriter>(py::reinterpret_borrow<py::object>(target), text_);
  stream_ = std::make_unique<std::ostream>(writer_.get());
}

OutputTarget Target::outputTarget(const SheetChoice& sheet) {
  if (path_) return pathOutput(*path_, sheet);
  if (stream_) return stream_.get();
  // Points into this Target, which must outlive the conversion.
  return &returned_;
}

void Target::flush() {
  if (writer_) writer_->finish();
}

py::object Target::result() {
  if (path_ || writer_) return py::none();
  // Moves the text out to spare a copy, so it can be fetched once.
  return decodeUtf8(std::move(returned_).str());
}

}  // namespace gridwain::python
