/*
 * Creates the Python exception classes and turns C++ failures into them. addErrorKinds() builds
 * the classes from the base down, keeps them in `classes` and registers translate() last. When a
 * bound function throws, pybind11 calls translate(), which picks the class by the C++ type, and
 * raise() sets the Python error with its message and notes.
 */
#include "Errors.h"

#include <exception>

#include "Text.h"
#include "gridwain/errors.h"

namespace gridwain::python {

namespace {

// The classes live as long as the interpreter: the translator refers to them.
struct ErrorClasses {
  PyObject* error;
  PyObject* xlsx;
  PyObject* invalid_file;
  // A common base for catching: translate() raises its two subclasses, not this class itself.
  PyObject* sheet_missing;
  PyObject* sheet_not_found;
  // Derives from both `value` and `sheet_missing`, so a handler for either one catches it.
  PyObject* sheet_number;
  PyObject* out_file_exists;
  PyObject* value;
  PyObject* zip;
  PyObject* xml;
  PyObject* data;
  PyObject* output;
  PyObject* input;
  PyObject* option;
  PyObject* stopped;
};
// Null until addErrorKinds() fills it, which it finishes before the translator is registered.
ErrorClasses classes;

// Each class must be added after its bases, since `bases` is one existing class or a tuple of
// them. A failure leaves as the Python error already set.
PyObject* addClass(py::module_& module, const char* name, const char* doc, py::handle bases) {
  std::string qualified = std::string("gridwain.") + name;
  PyObject* kind = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
  if (!kind) throw py::error_already_set();
  module.add_object(name, py::handle(kind));  // the module takes a reference; ours stays
  return kind;
}

// The message as the library gives it; what the command line prints after it (the cause,
// a file not written) follows as notes, which tracebacks show on the lines below.
void raise(PyObject* kind, const Error& failure) {
  // Calling the class makes the instance here rather than in PyErr_SetObject, because the notes
  // must be attached to it before it is raised.
  py::object error = py::reinterpret_borrow<py::object>(kind)(decodeUtf8(failure.what()));
  // The detail is added before the unwritten path, and a traceback prints notes in that order. An
  // empty one adds no note, so no blank line appears.
  if (std::string detail = failure.detail(); !detail.empty())
    error.attr("add_note")(decodeUtf8(detail));
  if (const std::string& unwritten = failure.context().unwritten; !unwritten.empty())
    error.attr("add_note")(decodeUtf8("nothing was written to " + unwritten));
  // Only sets the error indicator, which takes its own reference to the instance; pybind11 then
  // returns the failure to Python.
  PyErr_SetObject(kind, error.ptr());
}

// Most derived kinds first.
void translate(std::exception_ptr thrown) {
  // An exception that matches no clause leaves this function again, and pybind11 offers it to the
  // next translator. A `catch (...)` here would cut that chain and hide Python errors passing
  // through as C++ exceptions.
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const InvalidXlsxFileException& e) {
    raise(classes.invalid_file, e);
  } catch (const SheetNotFoundException& e) {
    raise(classes.sheet_not_found, e);
  } catch (const OutFileAlreadyExistsException& e) {
    raise(classes.out_file_exists, e);
  } catch (const XlsxValueError& e) {
    // One C++ type serves two Python classes: a missing sheet number gives SheetNumberNotFound,
    // another bad value gives plain XlsxValueError.
    raise(e.missingSheet() ? classes.sheet_number : classes.value, e);
  } catch (const XlsxException& e) {
    raise(classes.xlsx, e);
  } catch (const ZipError& e) {
    raise(classes.zip, e);
  } catch (const XmlError& e) {
    raise(classes.xml, e);
  } catch (const DataError& e) {
    raise(classes.data, e);
  } catch (const OutputError& e) {
    raise(classes.output, e);
  } catch (const InputError& e) {
    raise(classes.input, e);
  } catch (const OptionError& e) {
    raise(classes.option, e);
  } catch (const ConversionStopped& e) {
    raise(classes.stopped, e);
  } catch (const Error& e) {
    raise(classes.error, e);
  }
}

}  // namespace

void addErrorKinds(py::module_& module) {
  classes.error = addClass(module, "Error", "Every failure of the converter.", PyExc_Exception);
  py::handle base(classes.error);
  classes.xlsx = addClass(module, "XlsxException",
                          "The input is not a workbook the converter can read.", base);
  py::handle xlsx(classes.xlsx);
  classes.invalid_file = addClass(module, "InvalidXlsxFileException",
                                  "The input is not a ZIP archive that can be read.", xlsx);
  classes.sheet_missing = addClass(module, "SheetNotFound",
                                   "The workbook has no sheet of the name or number asked for, "
                                   "or the sheet listed has no part to read; the note lists the "
                                   "workbook's sheets. Catches SheetNotFoundException and "
                                   "SheetNumberNotFound.",
                                   xlsx);
  py::handle missing(classes.sheet_missing);
  classes.sheet_not_found = addClass(
      module, "SheetNotFoundException",
      "No sheet has the name asked for, or the sheet listed has no part to read.", missing);
  classes.out_file_exists = addClass(module, "OutFileAlreadyExistsException",
                                     "A per-sheet output file exists already.", xlsx);
  classes.value = addClass(module, "XlsxValueError",
                           "No sheet has the number asked for, or a value is out of range.", xlsx);
  // Two bases: code that catches XlsxValueError, the library's kind, still works, and code that
  // catches SheetNotFound gets missing names and missing numbers alike.
  classes.sheet_number =
      addClass(module, "SheetNumberNotFound",
               "No sheet has the number asked for: the library's XlsxValueError, and a "
               "SheetNotFound.",
               py::make_tuple(py::handle(classes.value), missing));
  classes.zip = addClass(module, "ZipError", "A damaged or unreadable archive member.", base);
  classes.xml =
      addClass(module, "XmlError", "A part of the workbook that is not well-formed XML.", base);
  classes.data =
      addClass(module, "DataError", "Well-formed XML holding values that cannot be used.", base);
  classes.output =
      addClass(module, "OutputError", "An output that cannot be opened, encoded or written.", base);
  classes.input = addClass(module, "InputError",
                           "An input without random access that cannot be read whole.", base);
  // Also a ValueError, so callers that use Python's usual class for a bad argument catch it
  // without knowing this module.
  classes.option = addClass(module, "OptionError",
                            "An option value or word that the command line would refuse too.",
                            py::make_tuple(base, py::handle(PyExc_ValueError)));
  classes.stopped =
      addClass(module, "Stopped", "The conversion was stopped: its `stop` event was set.", base);
  // Local registration keeps the translator to exceptions thrown from this module's functions;
  // other pybind11 modules in the process are unaffected.
  py::register_local_exception_translator(translate);
}

}  // namespace gridwain::python
