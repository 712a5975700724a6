// The command line's options as keyword arguments: the same names ("-" written "_"), the
// same vocabulary, defaults and normalisation, so the two front ends cannot drift apart;
// and besides the command line's spellings, the real characters Python writes.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "gridwain/gridwain.h"

namespace gridwain::python {

namespace py = pybind11;

ConverterOptions optionsFromKeywords(const py::kwargs& keywords, const char* function);

// A sheet number or name; a number beyond the converter's range is an OptionError.
SheetChoice readSheetChoice(py::handle sheet);

// Command-line words (no file names) as the sheet choice and keywords of convert().
py::tuple parseCommandLine(const std::vector<std::string>& words);

// Every keyword with its default, in the command line's order.
py::dict keywordDefaults();

}  // namespace gridwain::python
