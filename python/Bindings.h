// The pieces of the module, each binding its own classes and functions.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

#include "python/FrameRef.h"

namespace oskpy {

namespace py = pybind11;

void bindFrame(py::module_& m);
void bindGroup(py::module_& m);
void bindSequence(py::module_& m);
void bindWrite(py::module_& m);

// The Python Frame of an opened frame.
py::object frameObject(FrameHandle frame);

// A read-only array over `data`, which belongs to `frame`: the array's base holds a reference to
// the frame, so the buffer lives as long as the array does.
py::array viewOf(const FrameHandle& frame, const void* data, const py::dtype& type,
                 std::vector<py::ssize_t> shape);

// A mapping given as a mapping string or as {grid name: channel name or index}, as a mapping
// string.
std::string mappingText(const py::handle& mapping);

// An int key (a Python int or anything with __index__, such as a numpy integer; not a bool).
inline bool intKey(const py::handle& key, long long& out) {
    if (py::isinstance<py::bool_>(key) || py::isinstance<py::str>(key) ||
        !py::hasattr(key, "__index__"))
        return false;
    out = py::int_(py::reinterpret_borrow<py::object>(key)).cast<long long>();
    return true;
}

// Text the library holds (names, comments), which may not be UTF-8: undecodable bytes are
// replaced.
py::str textOf(const char* text, std::size_t length);

}  // namespace oskpy
