// The objects Field3D builds on the Ogawa container: groups, attributes and datasets.
//
// Each is an Ogawa group whose child 0 is its name (the bytes, no terminator) and child 1 its
// kind (int32: 0 group, 1 attribute, 2 dataset, 3 compressed dataset). A group's members are its
// children from 2 on; an attribute has a type code (child 2, int32) and its value (child 3); a
// dataset has the type code of its elements (child 2) and the elements (children 3 on), each
// one data object of values. Values are little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OgawaArchive.h"

namespace f3d {

enum class OgawaKind { Group = 0, Attribute = 1, Dataset = 2, CompressedDataset = 3 };

// Type codes of attribute values and dataset elements.
enum OgawaType : std::int32_t {
    kOgawaInt32 = 4,
    kOgawaUint8 = 1,
    kOgawaUint32 = 5,
    kOgawaHalf = 8,
    kOgawaFloat = 9,
    kOgawaDouble = 10,
    kOgawaVec3Half = 11,
    kOgawaVec3Float = 12,
    kOgawaVec3Double = 13,
    kOgawaVec3Int32 = 14,
    kOgawaMatrix = 15,
    kOgawaString = 16,
};

// The bytes of one value of a type code (a string: 0, any size); -1 for an unknown code.
int ogawaTypeSize(std::int32_t type);

struct OgawaObject {
    std::string name;
    OgawaKind kind = OgawaKind::Group;
    std::uint64_t ref = 0;                // the object's group
    std::vector<std::uint64_t> children;  // all of its child references
};

// The members of the Field3D group `ref` that are Field3D objects, in file order (a member that
// is not one, a child without a name or kind of data, is passed over). False when the group
// itself cannot be read. Names are cut at their first NUL, as Field3D reads them.
bool readOgawaMembers(OgawaArchive& archive, std::uint64_t ref, std::vector<OgawaObject>& members);

// The first member of this kind and name, or null.
const OgawaObject* findOgawaMember(const std::vector<OgawaObject>& members, OgawaKind kind,
                                   const char* name);

// An attribute's value when its type code is `type` and its value has exactly that type's size
// (a string: at most 64 KiB). False otherwise: Field3D reads an attribute only with the type it
// expects.
bool readOgawaAttribute(OgawaArchive& archive, const OgawaObject& attribute, std::int32_t type,
                        std::string& value);

// Typed look-ups of an attribute among `members`; false when it is missing or of another type.
bool ogawaInt32(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                std::int32_t& out);
bool ogawaUint8(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                std::int32_t& out);
bool ogawaUint32(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                 std::int64_t& out);
bool ogawaVec3i(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                std::int32_t out[3]);
bool ogawaFloat(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                float& out);
bool ogawaMatrix(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                 double out[16]);
bool ogawaString(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                 std::string& out);

// A dataset's element type and its elements (references to data objects). False when the
// member is not a dataset of the kind asked for, or its type code or an element is not data.
bool readOgawaDataset(OgawaArchive& archive, const OgawaObject& dataset, std::int32_t& type,
                      std::vector<std::uint64_t>& elements);

}  // namespace f3d
