// Reading the attributes of a Field3D file.
//
// Field3D writes strings as fixed-length C strings in a scalar dataspace and numbers as
// one-dimensional arrays, even for one value. These readers also take variable-length strings
// and scalar numeric attributes, and check the element count of every attribute against what
// the caller expects before anything is read.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>

namespace f3d {

bool hasAttribute(hid_t object, const char* name);

// A string attribute; false when it is missing, is not a string, holds more than one string
// or is longer than 64 KiB. Bytes after the first NUL are dropped.
bool readStringAttribute(hid_t object, const char* name, std::string& out);

// `count` integers (an integer attribute of exactly `count` elements).
bool readIntAttribute(hid_t object, const char* name, std::int32_t* out, int count);

// `count` numbers (a float or integer attribute of exactly `count` elements) as doubles.
bool readDoubleAttribute(hid_t object, const char* name, double* out, int count);

}  // namespace f3d
