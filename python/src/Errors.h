// One Python exception class per error kind of the converter, under gridwain.Error.
#pragma once

#include <pybind11/pybind11.h>

namespace gridwain::python {

namespace py = pybind11;

// Adds the classes to `module` and translates the C++ failures into them, their
// messages decoded so that a path's stray bytes survive as surrogate escapes.
void addErrorKinds(py::module_& module);

}  // namespace gridwain::python
