// The compiled half of the Python package `gridwain`: conversion, the sheet list, the
// command line's options as keywords, and one Python exception per error kind.
//
// The keywords are the command line's long option names ("-" written "_") taking the
// command line's own words, and they go through the option vocabulary the command line
// uses, so the two front ends cannot drift apart.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "gridwain/gridwain.h"
#include "options/ConversionOptions.h"

namespace py = pybind11;
namespace gw = gridwain;

namespace {

// ---- options -------------------------------------------------------------------------

std::string keywordName(const gw::OptionSpec& option) {
  std::string name = option.long_word;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

gw::ParsedArguments::Value argumentFromKeyword(const gw::OptionSpec& option,
                                               const std::string& name, py::handle given) {
  switch (option.kind) {
    case gw::OptionKind::flag:
      if (!PyBool_Check(given.ptr())) throw py::type_error(name + " takes True or False");
      return given.cast<bool>();
    case gw::OptionKind::value:
      // An option with a default always has a word; only the others may be absent.
      if (given.is_none() && option.default_words.empty()) return std::optional<std::string>();
      if (!py::isinstance<py::str>(given))
        throw py::type_error(
            name + (option.default_words.empty() ? " takes a string or None" : " takes a string"));
      return std::optional<std::string>(given.cast<std::string>());
    case gw::OptionKind::list:
      if (py::isinstance<py::str>(given))
        return std::vector<std::string>{given.cast<std::string>()};
      try {
        return given.cast<std::vector<std::string>>();
      } catch (const py::cast_error&) {
        throw py::type_error(name + " takes a string or a list of strings");
      }
    default:
      throw std::logic_error("not a keyword option: " + option.long_word);
  }
}

py::object keywordFromArgument(const gw::OptionSpec& option, const gw::ParsedArguments& arguments) {
  switch (option.kind) {
    case gw::OptionKind::flag:
      return py::bool_(arguments.flag(option.key));
    case gw::OptionKind::value:
      return py::cast(arguments.value(option.key));
    case gw::OptionKind::list:
      return py::cast(arguments.list(option.key));
    default:
      throw std::logic_error("not a keyword option: " + option.long_word);
  }
}

gw::ConverterOptions optionsFromKeywords(const py::kwargs& keywords) {
  static const gw::ParsedArguments defaults = gw::parseOptionWords({});
  gw::ParsedArguments arguments = defaults;
  for (auto [key, given] : keywords) {
    std::string name = key.cast<std::string>();
    const gw::OptionSpec* found = nullptr;
    for (const gw::OptionSpec* option : gw::conversionOptions())
      if (keywordName(*option) == name) found = option;
    if (!found) throw py::type_error("convert() got an unexpected keyword argument '" + name + "'");
    arguments.set(found->key, argumentFromKeyword(*found, name, given));
  }
  return gw::makeConversionOptions(arguments).converter;
}

// ---- sheet choice --------------------------------------------------------------------

gw::SheetChoice readSheetChoice(py::handle sheet) {
  if (py::isinstance<py::str>(sheet)) return sheet.cast<std::string>();
  if (py::isinstance<py::int_>(sheet) && !PyBool_Check(sheet.ptr())) return sheet.cast<int>();
  throw py::type_error("sheet takes a sheet number (0 for all sheets) or a sheet name");
}

// ---- workbook sources and targets ----------------------------------------------------

// A file system path as the bytes the operating system sees (any str, bytes path or
// os.PathLike, undecodable names included).
std::string fileSystemPath(py::handle path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

bool isPath(py::handle object) {
  return py::isinstance<py::str>(object) || py::hasattr(object, "__fspath__");
}

std::string copyBuffer(py::handle object) {
  Py_buffer view;
  if (PyObject_GetBuffer(object.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  std::string bytes(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
  PyBuffer_Release(&view);
  return bytes;
}

// A workbook given by path, or held in memory for a stream: the converter seeks, which a
// Python file object cannot be relied on to do from C++.
class Source {
 public:
  explicit Source(py::handle source) {
    if (isPath(source)) {
      path_ = fileSystemPath(source);
      return;
    }
    py::object bytes = py::reinterpret_borrow<py::object>(source);
    if (py::hasattr(source, "read")) bytes = source.attr("read")();
    if (!PyObject_CheckBuffer(bytes.ptr()) || py::isinstance<py::str>(bytes))
      throw py::type_error("the source must be a path, bytes or a binary file object");
    stream_.str(copyBuffer(bytes));
  }

  const std::optional<std::string>& path() const { return path_; }

  std::unique_ptr<gw::Gridwain> open(gw::ConverterOptions options) {
    if (path_) return std::make_unique<gw::Gridwain>(*path_, std::move(options));
    return std::make_unique<gw::Gridwain>(stream_, std::move(options));
  }

 private:
  std::optional<std::string> path_;
  std::istringstream stream_;
};

py::str decodeCsv(const std::string& csv) {
  // The converter writes UTF-8; surrogateescape keeps any stray byte rather than failing.
  PyObject* text =
      PyUnicode_DecodeUTF8(csv.data(), static_cast<Py_ssize_t>(csv.size()), "surrogateescape");
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// ---- the functions -------------------------------------------------------------------

py::object convert(py::handle source, py::handle sheet, py::handle target,
                   const py::kwargs& keywords) {
  gw::ConverterOptions options = optionsFromKeywords(keywords);
  gw::SheetChoice choice = readSheetChoice(sheet);
  Source input(source);
  std::optional<std::string> target_path;
  if (!target.is_none()) {
    if (!isPath(target)) throw py::type_error("target must be a path or None");
    target_path = fileSystemPath(target);
  }
  // A returned str is text: the encoding applies to files only.
  if (!target_path) options.encode_streams = false;
  std::ostringstream text;
  {
    py::gil_scoped_release released;
    std::unique_ptr<gw::Gridwain> book = input.open(std::move(options));
    // The converter itself refuses a target that is the input workbook.
    if (!target_path)
      book->convert(gw::OutputTarget{&text}, choice);
    else
      book->convert(gw::pathOutput(*target_path, choice), choice);
  }
  if (target_path) return py::none();
  return decodeCsv(std::move(text).str());
}

std::vector<std::tuple<int, std::string, std::string>> listSheets(py::handle source) {
  Source input(source);
  std::vector<gw::SheetInfo> sheets;
  {
    py::gil_scoped_release released;
    sheets = input.open({})->sheets();
  }
  std::vector<std::tuple<int, std::string, std::string>> rows;
  for (gw::SheetInfo& sheet : sheets)
    rows.emplace_back(sheet.number, std::move(sheet.name), std::move(sheet.state));
  return rows;
}

py::tuple parseCommandLine(const std::vector<std::string>& words) {
  gw::ParsedArguments arguments = gw::parseOptionWords(words);
  // Refuses the values the converter would refuse.
  gw::SheetChoice sheet = gw::makeConversionOptions(arguments).sheet;
  py::dict keywords;
  for (const gw::OptionSpec* option : gw::conversionOptions())
    keywords[py::str(keywordName(*option))] = keywordFromArgument(*option, arguments);
  return py::make_tuple(py::cast(sheet), keywords);
}

// ---- exceptions ----------------------------------------------------------------------

template <class Kind>
py::handle addErrorKind(py::module_& module, const char* name, py::handle base) {
  py::exception<Kind>& kind = py::register_local_exception<Kind>(module, name, base);
  kind.attr("__module__") = "gridwain";
  return kind;
}

// Translators run newest first, so each base is registered before its kinds.
void addErrorKinds(py::module_& module) {
  py::handle error = addErrorKind<gw::Error>(module, "Error", PyExc_Exception);
  py::handle xlsx = addErrorKind<gw::XlsxException>(module, "XlsxException", error);
  addErrorKind<gw::InvalidXlsxFileException>(module, "InvalidXlsxFileException", xlsx);
  addErrorKind<gw::SheetNotFoundException>(module, "SheetNotFoundException", xlsx);
  addErrorKind<gw::OutFileAlreadyExistsException>(module, "OutFileAlreadyExistsException", xlsx);
  addErrorKind<gw::XlsxValueError>(module, "XlsxValueError", xlsx);
  addErrorKind<gw::ZipError>(module, "ZipError", error);
  addErrorKind<gw::XmlError>(module, "XmlError", error);
  addErrorKind<gw::DataError>(module, "DataError", error);
  addErrorKind<gw::OutputError>(module, "OutputError", error);
  addErrorKind<gw::OptionError>(module, "OptionError",
                                py::make_tuple(error, py::handle(PyExc_ValueError)));
}

}  // namespace

PYBIND11_MODULE(_gridwain, module) {
  module.doc() = "gridwain's converter; use it through the package `gridwain`";
  module.attr("__version__") = gw::version();
  addErrorKinds(module);
  module.def("convert", &convert, py::arg("source"), py::arg("sheet") = 1,
             py::arg("target") = py::none());
  module.def("sheets", &listSheets, py::arg("source"));
  module.def("parse_command_line", &parseCommandLine, py::arg("words"));
}
