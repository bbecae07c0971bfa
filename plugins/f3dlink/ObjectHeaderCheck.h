// A look at an object's header in the file's bytes, made before HDF5 decodes its attributes.
//
// HDF5 1.10 decodes an attribute message with the lengths the message states: the name is
// copied up to its terminator, the values by the element count of the dataspace times the size
// of the datatype, whatever the message holds, so a damaged header makes H5Aexists read far
// outside the chunk it loaded (and crash). The look reads the object header (version 1 or 2,
// every chunk of it) and holds each message against its chunk, each chunk against the file,
// and each attribute message's name, datatype, dataspace and values against the message.
#pragma once

#include <hdf5.h>

namespace f3d {

// True when the header of `object` (an open group or dataset) lies in its file and every
// attribute message in it holds what it states. False as well for attributes kept in dense
// storage or as shared messages, and for datatypes of a class a Field3D file does not use:
// those are not looked at, so they are not handed to HDF5 either.
bool attributesInRange(hid_t object);

}  // namespace f3d
