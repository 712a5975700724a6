// The compiled half of the Python package `gridwain`: conversion, the rows of a sheet,
// the sheet list, the command line's options as keywords, and one Python exception per
// error kind. The package's Python half gives the functions their signatures.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/FileSystem.h"
#include "gridwain/gridwain.h"
#include "src/Errors.h"
#include "src/Gil.h"
#include "src/Keywords.h"
#include "src/RecordStream.h"
#include "src/Stoppable.h"
#include "src/Workbooks.h"

namespace py = pybind11;
namespace gw = gridwain;
namespace gp = gridwain::python;

namespace {

// A smaller workbook converts in milliseconds, as a rule, and a thread to convert it on
// would add a good part of that: Ctrl-C acts once it is converted.
constexpr std::uint64_t kStoppableBytes = 64 << 10;

py::object convert(py::handle source, py::handle sheet, py::handle target, py::handle stop,
                   const py::kwargs& keywords) {
  gw::ConverterOptions options = gp::optionsFromKeywords(keywords, "convert");
  gw::SheetChoice choice = gp::readSheetChoice(sheet);
  if (!stop.is_none() && !py::hasattr(stop, "is_set"))
    throw py::type_error("stop must be None or an event with is_set(), such as threading.Event");
  gp::Source input(source);
  gp::Target output(target);
  options.encode_streams = output.encodesStream();
  std::stop_source stopSource;
  options.stop = stopSource.get_token();
  std::exception_ptr failure;
  std::optional<py::error_already_set> interrupt = gp::runStoppable(
      [&] {
        try {
          std::unique_ptr<gw::Gridwain> book = input.open(std::move(options));
          book->convert(output.outputTarget(choice), choice);
        } catch (...) {
          failure = std::current_exception();
        }
      },
      stopSource, stop, input.bytes() >= kStoppableBytes);
  if (interrupt) {
    try {
      output.flush();  // what was written stays written
    } catch (const py::error_already_set&) {
    }
    throw std::move(*interrupt);
  }
  // A failed write() of a file object is the cause of the converter's output error.
  output.flush();
  if (failure) std::rethrow_exception(failure);
  return output.result();
}

// `function`: the public function reading the records, which a wrong keyword names.
std::unique_ptr<gp::RecordStream> records(py::handle source, py::handle sheet,
                                          const std::string& function, const py::kwargs& keywords) {
  gw::ConverterOptions options = gp::optionsFromKeywords(keywords, function.c_str());
  gw::SheetChoice choice = gp::readSheetChoice(sheet);
  return std::make_unique<gp::RecordStream>(gp::Source(source), std::move(options), choice);
}

std::vector<std::tuple<int, std::string, std::string>> listSheets(py::handle source) {
  gp::Source input(source);
  std::vector<gw::SheetInfo> sheets;
  {
    gp::GilReleased released;
    sheets = input.open({})->sheets();
  }
  std::vector<std::tuple<int, std::string, std::string>> rows;
  for (gw::SheetInfo& sheet : sheets)
    rows.emplace_back(sheet.number, std::move(sheet.name), std::move(sheet.state));
  return rows;
}

}  // namespace

PYBIND11_MODULE(_gridwain, module) {
  module.doc() = "gridwain's converter; use it through the package `gridwain`";
  module.attr("__version__") = gw::version();
  gp::addErrorKinds(module);
  module.def("convert", &convert, py::arg("source"), py::arg("sheet") = 1,
             py::arg("target") = py::none(), py::arg("stop") = py::none(),
             "Converts a sheet, or every sheet, to a returned str, a file or a file object.");
  module.def("sheets", &listSheets, py::arg("source"),
             "The workbook's sheets as (number, name, state).");
  module.def("parse_command_line", &gp::parseCommandLine, py::arg("words"),
             "Command-line options (no file names) as convert's sheet and keywords.");
  module.def("keyword_defaults", &gp::keywordDefaults, "Every keyword with its default.");
  py::class_<gp::RecordStream>(module, "RecordStream",
                               "Batches of a sheet's records, read on a thread of their own.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &gp::RecordStream::next,
           "(sheet number, starts the sheet, records) of the next batch.")
      .def("columns", &gp::RecordStream::columns, py::arg("header") = false,
           "The records left as (names, columns): with header the first record padded "
           "to the columns' count, else None; one object array of str per column.");
  module.def("records", &records, py::arg("source"), py::arg("sheet") = 1,
             py::arg("_function") = "rows",
             "The records of a sheet, or of every sheet (0), as a RecordStream.");
  module.def(
      "exit_begins",
      [] {
        gp::markExiting();
        gw::removePendingFiles();
      },
      "At exit: daemon threads still converting wait from now on, and the temporary file of "
      "every output still being written is removed.");
}
