/*
 * Decodes Field3D's named objects from the child lists of Ogawa groups. readOgawaMembers turns a
 * group's children into OgawaObject records that keep their own child references, so the attribute
 * and dataset readers work from a record without listing its group again. The typed look-ups go
 * through typed, which finds an attribute by name and passes it to readOgawaAttribute; the type
 * and size checks there let the look-ups decode bytes without testing a length. readOgawaDataset
 * hands back element references and leaves their values unread.
 */
#include "OgawaObjects.h"

#include <cstring>

namespace f3d {

namespace {

// Names and strings longer than this are not Field3D's.
constexpr std::uint64_t kMaxNameBytes = 4096;
constexpr std::uint64_t kMaxStringBytes = 64 * 1024;

bool readInt32Data(OgawaArchive& archive, std::uint64_t ref, std::int32_t& value) {
    std::string bytes;
    if (!archive.readData(ref, 4, bytes) || bytes.size() != 4) return false;
    std::uint32_t u = 0;
    // Built from the last byte down, so bytes 2C 01 00 00 give 1 * 256 + 44 = 300. The cast to
    // unsigned char keeps a byte of 0x80 or more from sign-extending over the higher bits.
    for (int i = 3; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(bytes[i]);
    value = static_cast<std::int32_t>(u);
    return true;
}

template <class T>
T littleEndian(const char* bytes) {
    T value;
    // Copied, not read through a cast pointer, because the bytes of a string need not be aligned
    // for T. The caller must have checked that sizeof(T) bytes are there.
    std::memcpy(&value, bytes, sizeof value);  // the plug-in runs on little-endian machines
    return value;
}

bool typed(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
           std::int32_t type, std::string& value) {
    const OgawaObject* a = findOgawaMember(members, OgawaKind::Attribute, name);
    return a && readOgawaAttribute(archive, *a, type, value);
}

}  // namespace

int ogawaTypeSize(std::int32_t type) {
    switch (type) {
        case 0:
        case 1:
            return 1;
        case 2:
        case 3:
        case 8:
            return 2;
        case 4:
        case 5:
        case 9:
            return 4;
        case 6:
        case 7:
        case 10:
            return 8;
        case 11:
            return 6;
        case 12:
        case 14:
            return 12;
        case 13:
            return 24;
        case 15:
            return 128;
        case 16:
            // 0 marks a variable length and is not a byte count, so callers must branch on it
            // before using the result as a size.
            return 0;
        default:
            return -1;
    }
}

bool readOgawaMembers(OgawaArchive& archive, std::uint64_t ref, std::vector<OgawaObject>& members) {
    members.clear();
    std::vector<std::uint64_t> children;
    if (!archive.children(ref, children)) return false;
    // Children 0 and 1 are the group's own name and kind. A group with fewer than three children
    // therefore yields an empty list and still succeeds.
    for (std::size_t c = 2; c < children.size(); ++c) {
        if (!OgawaArchive::isGroup(children[c]) || children[c] == 0) continue;
        OgawaObject object;
        object.ref = children[c];
        std::int32_t kind = -1;
        // The order matters: the count is tested before children 0 and 1 are indexed, and the
        // kind's range before it is cast to the enum. A failure drops this member and keeps the
        // rest of the group.
        if (!archive.children(object.ref, object.children) || object.children.size() < 2 ||
            !archive.readData(object.children[0], kMaxNameBytes, object.name) ||
            !readInt32Data(archive, object.children[1], kind) || kind < 0 || kind > 3)
            continue;
        // std::string compares its full length, so a stored name with a trailing NUL would not
        // match the plain C string given to findOgawaMember.
        const std::size_t nul = object.name.find('\0');
        if (nul != std::string::npos) object.name.resize(nul);
        object.kind = static_cast<OgawaKind>(kind);
        members.push_back(std::move(object));
    }
    return true;
}

const OgawaObject* findOgawaMember(const std::vector<OgawaObject>& members, OgawaKind kind,
                                   const char* name) {
    // The result points into members, so it is valid only while that vector is alive and
    // unchanged.
    for (const OgawaObject& m : members)
        if (m.kind == kind && m.name == name) return &m;
    return nullptr;
}

bool readOgawaAttribute(OgawaArchive& archive, const OgawaObject& attribute, std::int32_t type,
                        std::string& value) {
    std::int32_t stored = -1;
    if (attribute.kind != OgawaKind::Attribute || attribute.children.size() < 4 ||
        !readInt32Data(archive, attribute.children[2], stored) || stored != type)
        return false;
    // Children after the value come from the writer's quirk for empty strings: ignored.
    const int size = ogawaTypeSize(type);
    // Must come before the read: -1 would turn into a huge unsigned limit in the next expression.
    if (size < 0) return false;
    if (!archive.readData(attribute.children[3], size == 0 ? kMaxStringBytes : size, value))
        return false;
    // A string may have any length up to the limit, including none; other types must fill their
    // size exactly, since the look-ups read that many bytes.
    return size == 0 || value.size() == static_cast<std::size_t>(size);
}

bool ogawaInt32(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                std::int32_t& out) {
    std::string v;
    if (!typed(archive, members, name, kOgawaInt32, v)) return false;
    out = littleEndian<std::int32_t>(v.data());
    return true;
}

bool ogawaUint8(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                std::int32_t& out) {
    std::string v;
    if (!typed(archive, members, name, kOgawaUint8, v)) return false;
    // Through unsigned char, a byte of 200 comes out as 200 and not as -56 where char is signed.
    out = static_cast<unsigned char>(v[0]);
    return true;
}

bool ogawaUint32(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                 std::int64_t& out) {
    std::string v;
    if (!typed(archive, members, name, kOgawaUint32, v)) return false;
    // The 64-bit result keeps values above 2147483647 positive.
    out = littleEndian<std::uint32_t>(v.data());
    return true;
}

bool ogawaVec3i(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                std::int32_t out[3]) {
    std::string v;
    if (!typed(archive, members, name, kOgawaVec3Int32, v)) return false;
    for (int i = 0; i < 3; ++i) out[i] = littleEndian<std::int32_t>(v.data() + 4 * i);
    return true;
}

bool ogawaFloat(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                float& out) {
    std::string v;
    if (!typed(archive, members, name, kOgawaFloat, v)) return false;
    out = littleEndian<float>(v.data());
    return true;
}

bool ogawaMatrix(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                 double out[16]) {
    std::string v;
    if (!typed(archive, members, name, kOgawaMatrix, v)) return false;
    // The last of the sixteen doubles starts at byte 120 and ends at 128, the size already checked
    // for this type.
    for (int i = 0; i < 16; ++i) out[i] = littleEndian<double>(v.data() + 8 * i);
    return true;
}

bool ogawaString(OgawaArchive& archive, const std::vector<OgawaObject>& members, const char* name,
                 std::string& out) {
    // The caller's string is the read buffer here, so its content should not be relied on after
    // false; the numeric look-ups leave out untouched on failure.
    return typed(archive, members, name, kOgawaString, out);
}

bool readOgawaDataset(OgawaArchive& archive, const OgawaObject& dataset, std::int32_t& type,
                      std::vector<std::uint64_t>& elements) {
    elements.clear();
    if ((dataset.kind != OgawaKind::Dataset && dataset.kind != OgawaKind::CompressedDataset) ||
        dataset.children.size() < 3 || !readInt32Data(archive, dataset.children[2], type))
        return false;
    // A dataset with exactly three children has no elements and still succeeds. Both dataset kinds
    // are accepted, so a caller that must tell them apart looks at dataset.kind.
    for (std::size_t c = 3; c < dataset.children.size(); ++c) {
        // One element that is not data fails the whole dataset: passing over it would shift the
        // positions of those after it.
        if (!OgawaArchive::isData(dataset.children[c])) return false;
        elements.push_back(dataset.children[c]);
    }
    return true;
}

}  // namespace f3d
