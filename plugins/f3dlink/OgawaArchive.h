// OgawaArchive: a bounded reader of the Ogawa container, the second container of Field3D files.
//
// An Ogawa file is a tree of two kinds of object at absolute byte offsets: a group (u64 n, then
// n child references of 8 bytes) and data (u64 s, then s bytes); numbers are little-endian. A
// reference with bit 63 set is data at the low 63 bits, any other is a group; 0 is the empty
// group and 2^63 empty data, neither stored. The 16-byte header holds the magic "Ogawa", the
// frozen flag (FF once the writer finished), the version (big-endian 1) and the root group's
// offset.
//
// Nothing read from the file is trusted: every offset, count and size is checked against the
// file's size before it is used (in subtracted form, so that no sum wraps), and the references
// read in all are bounded by a few times what the file could hold, so that groups shared or
// looped by a damaged file cannot multiply the work.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace f3d {

class OgawaArchive {
public:
    static constexpr std::uint64_t kDataBit = std::uint64_t(1) << 63;
    static bool isData(std::uint64_t ref) { return (ref & kDataBit) != 0; }
    static bool isGroup(std::uint64_t ref) { return !isData(ref); }

    // Opens the file and checks its header and root. kOk; kCannotOpen for a file that cannot be
    // opened; kDamaged for a short file, another magic or version, an unfinished file (frozen
    // flag not FF) or a root that does not fit.
    int open(const char* fileName);

    std::uint64_t root() const { return root_; }
    std::uint64_t size() const { return size_; }

    // The child references of group `ref` (none for the empty group). False when the group does
    // not fit the file, or the references read so far exceed what the file could hold.
    bool children(std::uint64_t ref, std::vector<std::uint64_t>& out);

    // Where the bytes of data `ref` lie (position 0 and size 0 for empty data). False when the
    // data does not fit the file or `ref` is a group.
    bool dataExtent(std::uint64_t ref, std::uint64_t& position, std::uint64_t& size);

    // The bytes of data `ref` when there are at most `limit` of them.
    bool readData(std::uint64_t ref, std::uint64_t limit, std::string& out);

    // `size` bytes from `position`, which lie inside the file.
    bool readBytes(std::uint64_t position, std::uint64_t size, void* out);

private:
    bool readU64(std::uint64_t position, std::uint64_t& value);
    bool readFile(std::uint64_t position, std::uint64_t size, void* out);

    std::ifstream in_;
    // The file's objects are small and scattered: small reads come from a window of the file
    // read once, large ones straight from the file.
    std::vector<unsigned char> window_;
    std::uint64_t windowStart_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t root_ = 0;
    std::uint64_t referencesLeft_ = 0;
};

}  // namespace f3d
