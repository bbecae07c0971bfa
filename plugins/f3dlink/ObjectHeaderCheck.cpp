#include "ObjectHeaderCheck.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Hdf5Handle.h"

namespace f3d {

namespace {

// The header's bytes failed a check.
struct OutOfRange {};

constexpr std::uint16_t kContinuation = 0x0010;
constexpr std::uint16_t kAttribute = 0x000C;
constexpr std::uint16_t kAttributeInfo = 0x0015;
constexpr std::uint8_t kSharedMessage = 0x02;
constexpr int kMaxChunks = 256;  // an object header of a Field3D file has one or two
constexpr int kMaxRank = 32;     // H5S_MAX_RANK

std::uint64_t little(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Bytes of one chunk, read with checks: every field lies inside it.
class Chunk {
public:
    explicit Chunk(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const { return bytes_.size(); }
    std::uint64_t at() const { return at_; }
    std::uint64_t left() const { return bytes_.size() - at_; }
    const unsigned char* here() const { return bytes_.data() + at_; }
    void need(std::uint64_t n) const {
        if (n > left()) throw OutOfRange();
    }
    std::uint64_t take(int bytes) {
        need(static_cast<std::uint64_t>(bytes));
        const std::uint64_t v = little(here(), bytes);
        at_ += static_cast<std::uint64_t>(bytes);
        return v;
    }
    void skip(std::uint64_t n) {
        need(n);
        at_ += n;
    }

private:
    std::vector<unsigned char> bytes_;
    std::uint64_t at_ = 0;
};

// The file's bytes, read where the header says; nothing beyond the file's end.
class FileBytes {
public:
    FileBytes(const std::string& name, std::uint64_t base)
        : in_(name, std::ios_base::in | std::ios_base::binary), base_(base) {
        if (!in_) throw OutOfRange();
        in_.seekg(0, std::ios_base::end);
        size_ = static_cast<std::uint64_t>(in_.tellg());
        if (!in_) throw OutOfRange();
    }
    // `length` bytes at file address `address` (relative to the base address).
    std::vector<unsigned char> read(std::uint64_t address, std::uint64_t length) {
        if (address > size_ || base_ > size_ - address || length > size_ - base_ - address)
            throw OutOfRange();
        readBytes_ += length;
        if (readBytes_ > size_) throw OutOfRange();  // chunks that come round again
        std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
        in_.seekg(static_cast<std::streamoff>(base_ + address), std::ios_base::beg);
        if (length > 0) in_.read(reinterpret_cast<char*>(bytes.data()), length);
        if (!in_) throw OutOfRange();
        return bytes;
    }

private:
    std::ifstream in_;
    std::uint64_t base_;
    std::uint64_t size_ = 0;
    std::uint64_t readBytes_ = 0;
};

struct Sizes {
    int address;  // bytes of a file address
    int length;   // bytes of a length
};

std::uint64_t padded(std::uint64_t n) {
    return (n + 7) & ~std::uint64_t(7);
}

// The bytes a datatype message takes, its properties seen to fit, and the element size it
// states. Classes a Field3D file does not use (compound, enumeration, array) are not looked at;
// a variable-length type (the form of variable-length strings) holds its base type.
std::uint64_t datatypeBytes(const unsigned char* p, std::uint64_t bytes, int depth,
                            std::uint64_t& elementBytes) {
    if (bytes < 8 || depth > 4) throw OutOfRange();
    const int typeClass = p[0] & 0x0F;
    std::uint64_t properties;
    switch (typeClass) {
        case 0:  // fixed-point
        case 4:  // bit field
            properties = 4;
            break;
        case 1:  // floating-point
            properties = 12;
            break;
        case 2:  // time
            properties = 2;
            break;
        case 3:  // string
        case 7:  // reference
            properties = 0;
            break;
        case 5:  // opaque: a tag of the length the bit field gives, padded to 8
            properties = padded(p[1]);
            break;
        case 9: {  // variable-length: the base type
            std::uint64_t baseBytes = 0;
            properties = datatypeBytes(p + 8, bytes - 8, depth + 1, baseBytes);
            break;
        }
        default:
            throw OutOfRange();
    }
    if (8 + properties > bytes) throw OutOfRange();
    elementBytes = little(p + 4, 4);
    return 8 + properties;
}

// The number of elements a dataspace message states, once its dimensions are seen to fit.
std::uint64_t dataspaceElements(const unsigned char* p, std::uint64_t bytes, const Sizes& s,
                                std::uint64_t limit) {
    if (bytes < 4) throw OutOfRange();
    const int version = p[0], rank = p[1], flags = p[2];
    if ((version != 1 && version != 2) || rank > kMaxRank) throw OutOfRange();
    std::uint64_t header = version == 1 ? 8 : 4;
    std::uint64_t lists = 1 + ((flags & 1) ? 1 : 0) + (version == 1 && (flags & 2) ? 1 : 0);
    if (header + lists * rank * static_cast<std::uint64_t>(s.length) > bytes) throw OutOfRange();
    if (version == 2 && p[3] == 2) return 0;  // the null dataspace
    std::uint64_t elements = 1;
    for (int d = 0; d < rank; ++d) {
        const std::uint64_t n = little(p + header + d * s.length, s.length);
        if (n != 0 && elements > limit / n) throw OutOfRange();
        elements *= n;
    }
    return elements;
}

// One attribute message (versions 1 to 3): its name with its terminator, its datatype and
// dataspace, and count x size bytes of values, all inside the message.
void attributeMessage(const unsigned char* p, std::uint64_t bytes, const Sizes& s) {
    if (bytes < 8) throw OutOfRange();
    const int version = p[0];
    if (version < 1 || version > 3) throw OutOfRange();
    if (version >= 2 && (p[1] & 0x03)) throw OutOfRange();  // a shared datatype or dataspace
    const std::uint64_t nameBytes = little(p + 2, 2), typeBytes = little(p + 4, 2),
                        spaceBytes = little(p + 6, 2);
    std::uint64_t at = version == 3 ? 9 : 8;
    auto field = [&](std::uint64_t n) {
        const std::uint64_t start = at;
        at += version == 1 ? padded(n) : n;
        if (at > bytes) throw OutOfRange();
        return start;
    };
    const std::uint64_t name = field(nameBytes);
    if (nameBytes == 0 || !std::memchr(p + name, 0, nameBytes)) throw OutOfRange();
    const std::uint64_t type = field(typeBytes);
    const std::uint64_t space = field(spaceBytes);
    std::uint64_t elementBytes = 0;
    datatypeBytes(p + type, typeBytes, 0, elementBytes);
    const std::uint64_t left = bytes - at;
    const std::uint64_t limit = elementBytes > 0 ? left / elementBytes : UINT64_MAX;
    const std::uint64_t elements = dataspaceElements(p + space, spaceBytes, s, limit);
    if (elementBytes > 0 && elements > limit) throw OutOfRange();
}

// The address of the fractal heap of an attribute info message: defined when the object keeps
// its attributes in dense storage, which is not looked at.
bool denseAttributes(const unsigned char* p, std::uint64_t bytes, const Sizes& s) {
    const std::uint64_t at = 2 + ((bytes >= 2 && (p[1] & 1)) ? 2 : 0);
    if (at + s.address > bytes) throw OutOfRange();
    const std::uint64_t heap = little(p + at, s.address);
    const std::uint64_t undefined =
        s.address >= 8 ? UINT64_MAX : (std::uint64_t(1) << (8 * s.address)) - 1;
    return heap != undefined;
}

struct Continuation {
    std::uint64_t address, length;
};

// The messages of one chunk; continuations are collected to be read next.
void messages(Chunk& c, int version, bool creationOrder, const Sizes& s,
              std::vector<Continuation>& next) {
    const std::uint64_t headerBytes = version == 1 ? 8 : 4 + (creationOrder ? 2 : 0);
    while (c.left() >= headerBytes) {
        std::uint64_t type, size, flags;
        if (version == 1) {
            type = c.take(2);
            size = c.take(2);
            flags = c.take(1);
            c.skip(3);
        } else {
            type = c.take(1);
            size = c.take(2);
            flags = c.take(1);
            if (creationOrder) c.skip(2);
        }
        c.need(size);
        const unsigned char* data = c.here();
        if (type == kAttribute) {
            if (flags & kSharedMessage) throw OutOfRange();
            attributeMessage(data, size, s);
        } else if (type == kAttributeInfo) {
            if (denseAttributes(data, size, s)) throw OutOfRange();
        } else if (type == kContinuation) {
            if (size < static_cast<std::uint64_t>(s.address + s.length)) throw OutOfRange();
            next.push_back({little(data, s.address), little(data + s.address, s.length)});
        }
        c.skip(size);
    }
}

void objectHeader(FileBytes& file, std::uint64_t address, const Sizes& s) {
    std::vector<Continuation> next;
    std::vector<unsigned char> start = file.read(address, 16);
    int version;
    bool creationOrder = false;
    if (std::memcmp(start.data(), "OHDR", 4) == 0) {
        version = 2;
        if (start[4] != 2) throw OutOfRange();
        const int flags = start[5];
        creationOrder = (flags & 0x04) != 0;
        std::uint64_t at = 6 + ((flags & 0x20) ? 16 : 0) + ((flags & 0x10) ? 4 : 0);
        const int sizeBytes = 1 << (flags & 0x03);
        std::vector<unsigned char> prefix = file.read(address, at + sizeBytes);
        const std::uint64_t size = little(prefix.data() + at, sizeBytes);
        at += sizeBytes;
        Chunk chunk(file.read(address + at, size));  // the checksum follows
        messages(chunk, version, creationOrder, s, next);
    } else {
        version = 1;
        if (start[0] != 1) throw OutOfRange();
        const std::uint64_t size = little(start.data() + 8, 4);
        Chunk chunk(file.read(address + 16, size));
        messages(chunk, version, false, s, next);
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (i >= kMaxChunks) throw OutOfRange();
        const Continuation c = next[i];
        std::vector<unsigned char> bytes = file.read(c.address, c.length);
        if (version == 2) {
            // "OCHK", the messages, a checksum.
            if (bytes.size() < 8 || std::memcmp(bytes.data(), "OCHK", 4) != 0) throw OutOfRange();
            bytes = std::vector<unsigned char>(bytes.begin() + 4, bytes.end() - 4);
        }
        Chunk chunk(std::move(bytes));
        messages(chunk, version, creationOrder, s, next);
    }
}

}  // namespace

bool attributesInRange(hid_t object) {
    try {
        H5O_info_t info;
        if (H5Oget_info2(object, &info, H5O_INFO_BASIC) < 0) return false;
        Hdf5Handle file(H5Iget_file_id(object), H5Fclose);
        if (!file) return false;
        Hdf5Handle creation = propertyHandle(H5Fget_create_plist(file.get()));
        std::size_t addressBytes = 0, lengthBytes = 0;
        hsize_t userBlock = 0;
        if (!creation || H5Pget_sizes(creation.get(), &addressBytes, &lengthBytes) < 0 ||
            H5Pget_userblock(creation.get(), &userBlock) < 0)
            return false;
        if (addressBytes < 2 || addressBytes > 8 || lengthBytes < 2 || lengthBytes > 8)
            return false;
        const ssize_t nameLength = H5Fget_name(file.get(), nullptr, 0);
        if (nameLength <= 0) return false;
        std::string name(static_cast<std::size_t>(nameLength) + 1, '\0');
        if (H5Fget_name(file.get(), &name[0], name.size()) != nameLength) return false;
        name.resize(static_cast<std::size_t>(nameLength));
        FileBytes bytes(name, userBlock);
        objectHeader(bytes, info.addr,
                     {static_cast<int>(addressBytes), static_cast<int>(lengthBytes)});
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace f3d
