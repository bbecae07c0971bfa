#include "VdbFileCheck.h"

#include <openvdb/Metadata.h>
#include <openvdb/io/DelayedLoadMetadata.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "VdbGrids.h"

namespace vdblink {
namespace {

// Thrown inside the walk when the file fails it.
struct Refused {};

// ---- reading within limits ----------------------------------------------------------------

// The file's bytes, read forward from a position, never past `end` (the file's end, or the end
// of the grid or metadata item being walked).
class Bytes {
public:
    explicit Bytes(const char* fileName)
        : in_(fileName, std::ios_base::in | std::ios_base::binary) {
        if (!in_) throw Refused();
        in_.seekg(0, std::ios_base::end);
        size_ = static_cast<std::int64_t>(in_.tellg());
        in_.seekg(0, std::ios_base::beg);
        if (!in_ || size_ <= 0) throw Refused();
        end_ = size_;
    }

    std::int64_t size() const { return size_; }
    std::int64_t position() const { return position_; }
    std::int64_t left() const { return end_ - position_; }

    // Fails unless n bytes (n >= 0) are left.
    void need(std::int64_t n) const {
        if (n < 0 || n > left()) throw Refused();
    }
    // Fails unless `count` items of at least `bytes` bytes each can be left.
    void needItems(std::uint64_t count, std::uint64_t bytes) const {
        if (bytes > 0 && count > static_cast<std::uint64_t>(left()) / bytes) throw Refused();
    }
    void read(void* out, std::int64_t n) {
        need(n);
        in_.read(static_cast<char*>(out), n);
        if (!in_) throw Refused();
        position_ += n;
    }
    void skip(std::int64_t n) {
        need(n);
        if (n == 0) return;
        in_.seekg(n, std::ios_base::cur);
        if (!in_) throw Refused();
        position_ += n;
    }
    void seek(std::int64_t to) {
        if (to < 0 || to > end_) throw Refused();
        in_.seekg(to, std::ios_base::beg);
        if (!in_) throw Refused();
        position_ = to;
    }
    template <class T>
    T value() {
        T v;
        read(&v, sizeof v);
        return v;
    }
    // A string in OpenVDB's form: a 32-bit length, then the bytes. The text is kept when it is
    // no longer than `keep` bytes, else only skipped ("" returned); `length` is its length.
    std::string text(std::uint32_t keep, std::uint32_t* length = nullptr) {
        const std::uint32_t n = value<std::uint32_t>();
        need(n);
        if (length) *length = n;
        if (n > keep) {
            skip(n);
            return std::string();
        }
        std::string s(n, '\0');
        if (n > 0) read(&s[0], n);
        return s;
    }

    // Narrows the end to `end` for one part of the file; the end before comes back with the
    // returned value (restore()).
    std::int64_t narrow(std::int64_t end) {
        if (end < position_ || end > end_) throw Refused();
        const std::int64_t before = end_;
        end_ = end;
        return before;
    }
    void restore(std::int64_t end) { end_ = end; }

private:
    std::ifstream in_;
    std::int64_t size_ = 0;
    std::int64_t end_ = 0;
    std::int64_t position_ = 0;
};

constexpr std::uint32_t kFirstVersion = 222;  // per-grid compression and node masks
constexpr std::uint32_t kCompressZip = 0x1;
constexpr std::uint32_t kCompressActiveMask = 0x2;
constexpr std::uint32_t kCompressBlosc = 0x4;
constexpr std::int64_t kBloscHeaderBytes = 16;  // BLOSC_MIN_HEADER_LENGTH, BLOSC_MAX_OVERHEAD

// ---- stored chunks (io::readData) -----------------------------------------------------------

// The most bytes zlib's compress2 can make of n bytes (compressBound).
std::uint64_t zlibBound(std::uint64_t n) {
    return n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
}

std::uint32_t u32At(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Arrays of metadata shorter than this are padded with zeros to it before blosc compresses
// them, and OpenVDB takes either size back (compression::bloscCompress, BLOSC_PAD_BYTES).
constexpr std::uint64_t kBloscPadBytes = 128;
enum class Padding { None, Allowed };

// A blosc chunk of `stored` bytes that must expand to `expected` bytes: its header must say so
// (blosc reads as many bytes as the header claims, and writes as many as it says it holds), and
// the start of every block it holds must lie inside it.
void bloscChunk(Bytes& in, std::int64_t stored, std::uint64_t expected, Padding padding) {
    if (stored < kBloscHeaderBytes) throw Refused();
    const std::int64_t start = in.position();
    unsigned char header[kBloscHeaderBytes];
    in.read(header, kBloscHeaderBytes);
    const std::uint8_t flags = header[2], typeSize = header[3];
    const std::uint32_t nbytes = u32At(header + 4), blockSize = u32At(header + 8),
                        cbytes = u32At(header + 12);
    const bool padded =
        padding == Padding::Allowed && expected <= kBloscPadBytes && nbytes == kBloscPadBytes;
    if ((nbytes != expected && !padded) || cbytes != static_cast<std::uint64_t>(stored))
        throw Refused();
    if (nbytes > 0 && (flags & 0x02) == 0) {  // not stored as a plain copy
        if (blockSize == 0 || typeSize == 0) throw Refused();
        const std::uint64_t blocks = nbytes / blockSize + (nbytes % blockSize ? 1 : 0);
        const std::uint64_t table = kBloscHeaderBytes + 4 * blocks;
        if (table > static_cast<std::uint64_t>(stored)) throw Refused();
        for (std::uint64_t b = 0; b < blocks; ++b) {
            const std::uint32_t blockStart = in.value<std::uint32_t>();
            if (blockStart < table || blockStart + std::uint64_t(4) > std::uint64_t(stored))
                throw Refused();
        }
    } else if (nbytes > 0 && stored != std::int64_t(nbytes) + kBloscHeaderBytes) {
        throw Refused();
    }
    in.skip(stored - (in.position() - start));
}

// One chunk of io::readData: `count` values of `size` bytes, as the compression flags store
// them. OpenVDB reads a raw chunk's bytes before it compares their number with the buffer's
// size, and allocates a compressed chunk's byte count before it reads it.
void storedChunk(Bytes& in, std::uint32_t compression, std::uint64_t bytes) {
    const bool blosc = (compression & kCompressBlosc) != 0;
    if (!blosc && (compression & kCompressZip) == 0) {
        in.skip(static_cast<std::int64_t>(bytes));
        return;
    }
    const std::int64_t stored = in.value<std::int64_t>();
    if (stored <= 0) {  // kept uncompressed
        if (stored < -in.left() || static_cast<std::uint64_t>(-stored) != bytes) throw Refused();
        in.skip(-stored);
        return;
    }
    const std::uint64_t bound = blosc ? bytes + kBloscHeaderBytes : zlibBound(bytes);
    if (static_cast<std::uint64_t>(stored) > bound) throw Refused();
    in.need(stored);
    if (blosc)
        bloscChunk(in, stored, bytes, Padding::None);
    else
        in.skip(stored);
}

// ---- node values (io::readCompressedValues) -------------------------------------------------

// How one tree stores its values.
struct TreeKind {
    const char* name;  // the grid type without "_HalfFloat"
    int valueBytes;    // sizeof(ValueType)
    int halfBytes;     // the half-float form of a real value type, else 0
    enum Leaf { Values, Bool, Mask } leaf;
};

constexpr TreeKind kTrees[] = {
    {"Tree_float_5_4_3", 4, 2, TreeKind::Values},  {"Tree_double_5_4_3", 8, 2, TreeKind::Values},
    {"Tree_int32_5_4_3", 4, 0, TreeKind::Values},  {"Tree_int64_5_4_3", 8, 0, TreeKind::Values},
    {"Tree_vec3s_5_4_3", 12, 6, TreeKind::Values}, {"Tree_vec3d_5_4_3", 24, 6, TreeKind::Values},
    {"Tree_vec3i_5_4_3", 12, 0, TreeKind::Values}, {"Tree_bool_5_4_3", 1, 0, TreeKind::Bool},
    {"Tree_mask_5_4_3", 1, 0, TreeKind::Mask},
};

const TreeKind* treeKind(const std::string& gridType) {
    for (const TreeKind& kind : kTrees)
        if (gridType == kind.name) return &kind;
    return nullptr;
}

struct TreeStorage {
    const TreeKind* kind;
    bool half;
    std::uint32_t compression;
};

// The values of a node of `count` values of which `active` are on in its value mask; the
// selection mask of the inactive values takes `maskBytes` bytes.
void nodeValues(Bytes& in, const TreeStorage& t, std::uint64_t count, std::uint64_t active,
                std::int64_t maskBytes) {
    const std::int8_t metadata = in.value<std::int8_t>();
    if (metadata < 0 || metadata > 6) throw Refused();  // the seven forms OpenVDB writes
    const int valueBytes = t.kind->valueBytes;
    if (metadata == 2 || metadata == 4 || metadata == 5) in.skip(valueBytes);  // inactive value
    if (metadata == 5) in.skip(valueBytes);                                    // and a second
    if (metadata == 3 || metadata == 4 || metadata == 5) in.skip(maskBytes);   // selection mask
    std::uint64_t stored = count;
    if ((t.compression & kCompressActiveMask) && metadata != 6) stored = active;
    const bool half = t.half && t.kind->halfBytes > 0;
    if (half && stored == 0) return;  // nothing is read for no half values
    storedChunk(in, t.compression, stored * (half ? t.kind->halfBytes : valueBytes));
}

// ---- trees (RootNode, InternalNode<5>, InternalNode<4>, LeafNode<3>) -------------------------

constexpr int kLeafLog2 = 3, kLowerLog2 = 4, kUpperLog2 = 5;
constexpr std::int64_t kLeafMaskBytes = (1 << (3 * kLeafLog2)) / 8;  // 64

struct Coord {
    std::int32_t v[3];
    bool operator<(const Coord& o) const {
        for (int a = 0; a < 3; ++a)
            if (v[a] != o.v[a]) return v[a] < o.v[a];
        return false;
    }
};

// What the buffers of a leaf must agree with: its active count and, for bool and mask leaves
// (whose buffers repeat the origin), where it lies.
struct LeafSeen {
    std::uint16_t active;
    Coord origin;
};

int activeCount(const std::vector<std::uint64_t>& words) {
    int n = 0;
    for (std::uint64_t w : words) n += __builtin_popcountll(w);
    return n;
}

std::vector<std::uint64_t> readMask(Bytes& in, std::int64_t bytes) {
    std::vector<std::uint64_t> words(static_cast<std::size_t>(bytes / 8));
    in.read(words.data(), bytes);
    return words;
}

class TreeWalk {
public:
    TreeWalk(Bytes& in, const TreeStorage& storage) : in_(in), t_(storage) {}

    void topology() {
        in_.skip(4);                    // buffer count
        in_.skip(t_.kind->valueBytes);  // background
        const std::uint32_t tiles = in_.value<std::uint32_t>();
        const std::uint32_t children = in_.value<std::uint32_t>();
        in_.needItems(tiles, 12 + t_.kind->valueBytes + 1);
        // A child takes its two masks and a metadata byte at least.
        in_.needItems(children, 12 + 2 * maskBytes(kUpperLog2) + 1);
        Coord previous{};
        for (std::uint32_t i = 0; i < tiles; ++i) {
            const Coord at = in_.value<Coord>();
            // The root's table is written in its order (a std::map by coordinates): children
            // out of that order, or twice at one place, would be read back into the wrong ones.
            if (i > 0 && !(previous < at)) throw Refused();
            previous = at;
            in_.skip(t_.kind->valueBytes + 1);
        }
        for (std::uint32_t i = 0; i < children; ++i) {
            const Coord at = in_.value<Coord>();
            if (i > 0 && !(previous < at)) throw Refused();
            previous = at;
            const int dim = 1 << (kUpperLog2 + kLowerLog2 + kLeafLog2);
            internal(kUpperLog2,
                     {{at.v[0] & ~(dim - 1), at.v[1] & ~(dim - 1), at.v[2] & ~(dim - 1)}});
        }
    }

    // The buffers of every leaf, in the order of the topology.
    void buffers() {
        for (const LeafSeen& leaf : leaves_) {
            if (activeCount(readMask(in_, kLeafMaskBytes)) != leaf.active) throw Refused();
            switch (t_.kind->leaf) {
                case TreeKind::Values:
                    nodeValues(in_, t_, 512, leaf.active, kLeafMaskBytes);
                    break;
                case TreeKind::Bool:
                    origin(leaf);
                    in_.skip(kLeafMaskBytes);  // the values, one bit each
                    break;
                case TreeKind::Mask:
                    origin(leaf);
                    break;
            }
        }
    }

private:
    static std::int64_t maskBytes(int log2) { return (std::int64_t(1) << (3 * log2)) / 8; }

    void origin(const LeafSeen& leaf) {
        const Coord stored = in_.value<Coord>();
        if (stored < leaf.origin || leaf.origin < stored) throw Refused();
    }

    void internal(int log2, const Coord& origin) {
        const std::int64_t bytes = maskBytes(log2);
        const std::vector<std::uint64_t> childMask = readMask(in_, bytes);
        const std::vector<std::uint64_t> valueMask = readMask(in_, bytes);
        nodeValues(in_, t_, std::uint64_t(1) << (3 * log2), activeCount(valueMask), bytes);
        const int childShift = log2 == kUpperLog2 ? kLowerLog2 + kLeafLog2 : kLeafLog2;
        const std::uint32_t n = std::uint32_t(1) << (3 * log2);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!(childMask[i >> 6] >> (i & 63) & 1)) continue;
            const std::int32_t local[3] = {std::int32_t(i >> (2 * log2)),
                                           std::int32_t((i >> log2) & ((1u << log2) - 1)),
                                           std::int32_t(i & ((1u << log2) - 1))};
            Coord child;
            for (int a = 0; a < 3; ++a) child.v[a] = origin.v[a] + (local[a] << childShift);
            if (log2 == kUpperLog2)
                internal(kLowerLog2, child);
            else
                leaf(child);
        }
    }

    void leaf(const Coord& origin) {
        const int active = activeCount(readMask(in_, kLeafMaskBytes));
        leaves_.push_back({static_cast<std::uint16_t>(active), origin});
    }

    Bytes& in_;
    TreeStorage t_;
    std::vector<LeafSeen> leaves_;
};

// ---- metadata, transforms, grids ----------------------------------------------------------

// io::DelayedLoadMetadata: per leaf of the grid a mask byte and a compressed size, each array
// raw or in blosc. The leaf count is bounded by the grid's bytes (a leaf takes 64 at least):
// OpenVDB sizes both arrays by it before it reads them.
void delayedLoad(Bytes& in, std::uint32_t itemBytes, std::int64_t gridBytes) {
    if (itemBytes == 0) return;
    const std::int64_t end = in.position() + itemBytes;
    const std::uint32_t leaves = in.value<std::uint32_t>();
    if (leaves > gridBytes / kLeafMaskBytes) throw Refused();
    const std::uint64_t sizes[2] = {leaves * std::uint64_t(1), leaves * std::uint64_t(8)};
    for (int array = 0; array < 2; ++array) {
        const std::uint32_t stored = in.value<std::uint32_t>();
        if (array == 1 && stored == UINT32_MAX) break;  // no compressed sizes
        if (stored > 0) {
            in.need(stored);
            bloscChunk(in, stored, sizes[array], Padding::Allowed);
        } else {
            in.skip(static_cast<std::int64_t>(sizes[array]));
        }
    }
    in.skip(end - in.position());
}

// A MetaMap (MetaMap::readMeta): a count, then name, type and one sized value per item. A value
// of a type OpenVDB knows is read by its own size, whatever the item's size says: the two must
// agree. Returns whether the values of the grid are stored as half floats: OpenVDB takes that
// from the grid's metadata (GridBase::saveFloatAsHalf, the last item of its name; false without
// one), not from the grid's type name.
bool metaMap(Bytes& in, std::int64_t gridBytes) {
    bool halfFloat = false;
    const std::uint32_t items = in.value<std::uint32_t>();
    in.needItems(items, 12);
    for (std::uint32_t i = 0; i < items; ++i) {
        const std::string name = in.text(64);
        const std::string type = in.text(64);
        const std::uint32_t bytes = in.value<std::uint32_t>();
        in.need(bytes);
        const std::int64_t outer = in.narrow(in.position() + bytes);
        if (name == "is_saved_as_half_float") {  // GridBase::META_SAVE_HALF_FLOAT
            // OpenVDB writes a bool; any other form would be read by rules of its own.
            if (type != openvdb::BoolMetadata::staticTypeName() || bytes != 1) throw Refused();
            halfFloat = in.value<std::uint8_t>() != 0;
        } else if (type == openvdb::io::DelayedLoadMetadata::staticTypeName()) {
            delayedLoad(in, bytes, gridBytes);
        } else if (type != openvdb::StringMetadata::staticTypeName() &&
                   openvdb::Metadata::isRegisteredType(type)) {
            if (openvdb::Metadata::createMetadata(type)->size() != bytes) throw Refused();
            in.skip(bytes);
        } else {
            in.skip(bytes);  // a string's characters, or the bytes of an unknown type
        }
        in.restore(outer);
    }
    return halfFloat;
}

// The bytes of a linear map of each type (math::MapBase::read).
std::int64_t linearMapBytes(const std::string& type) {
    if (type == "AffineMap" || type == "UnitaryMap") return 128;  // a Mat4d
    if (type == "ScaleMap" || type == "UniformScaleMap") return 5 * 24;
    if (type == "ScaleTranslateMap" || type == "UniformScaleTranslateMap") return 6 * 24;
    if (type == "TranslationMap") return 24;
    return -1;
}

// math::Transform::read: the map's type, then the map; a frustum holds its box, taper, depth
// and a second map, which OpenVDB writes as an AffineMap.
void transform(Bytes& in) {
    const std::string type = in.text(64);
    std::int64_t bytes = linearMapBytes(type);
    if (type == "NonlinearFrustumMap") {
        in.skip(6 * 8 + 8 + 8);
        if (in.text(64) != "AffineMap") throw Refused();
        bytes = linearMapBytes("AffineMap");
    }
    if (bytes < 0) throw Refused();
    in.skip(bytes);
}

struct Descriptor {
    std::string type;  // without the "_HalfFloat" a grid saved as half floats has in its table
    bool instance = false;
    std::int64_t gridPos = 0, blockPos = 0, endPos = 0;
};

// GridDescriptor::read, then the grid it describes (io::Archive::readGrid).
Descriptor descriptor(Bytes& in) {
    static const std::string kHalf = "_HalfFloat";
    Descriptor d;
    in.text(0);  // the grid's name
    d.type = in.text(256);
    if (d.type.size() > kHalf.size() &&
        d.type.compare(d.type.size() - kHalf.size(), kHalf.size(), kHalf) == 0) {
        d.type.resize(d.type.size() - kHalf.size());
    }
    std::uint32_t parent = 0;
    in.text(0, &parent);  // the name of the grid whose tree this one shares, if any
    d.instance = parent > 0;
    d.gridPos = in.value<std::int64_t>();
    d.blockPos = in.value<std::int64_t>();
    d.endPos = in.value<std::int64_t>();
    // The grid follows its descriptor and ends within the file.
    if (d.gridPos != in.position() || d.blockPos < d.gridPos || d.endPos < d.blockPos ||
        d.endPos > in.size())
        throw Refused();
    return d;
}

void grid(Bytes& in, const Descriptor& d, FileWalk depth) {
    const std::int64_t outer = in.narrow(d.endPos);
    const std::int64_t gridBytes = d.endPos - d.gridPos;
    const std::uint32_t compression = in.value<std::uint32_t>();
    const bool half = metaMap(in, gridBytes);
    transform(in);
    const TreeKind* kind = treeKind(d.type);
    if (depth == FileWalk::Trees && kind && !d.instance) {
        TreeWalk tree(in, {kind, half, compression});
        tree.topology();
        if (in.position() != d.blockPos) throw Refused();
        tree.buffers();
        if (in.position() != d.endPos) throw Refused();
    }
    in.restore(outer);
    in.seek(d.endPos);
}

void file(Bytes& in, FileWalk depth) {
    if (in.value<std::int64_t>() != 0x56444220) throw Refused();  // "VDB "
    const std::uint32_t version = in.value<std::uint32_t>();
    if (version < kFirstVersion) throw Refused();
    in.skip(8);                                  // library version
    if (in.value<char>() == 0) throw Refused();  // a stream without grid offsets
    char uuid[36];
    in.read(uuid, sizeof uuid);
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = uuid[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) throw Refused();
    }
    metaMap(in, in.size());  // the file's
    const std::int32_t grids = in.value<std::int32_t>();
    if (grids < 0) throw Refused();
    in.needItems(static_cast<std::uint32_t>(grids), 4 + 4 + 4 + 3 * 8);
    for (std::int32_t g = 0; g < grids; ++g) grid(in, descriptor(in), depth);
}

}  // namespace

int checkVdbFile(const char* fileName, FileWalk depth) {
    if (!fileName) return kUnreadableFile;
    try {
        Bytes in(fileName);
        file(in, depth);
        return kOk;
    } catch (const std::bad_alloc&) {
        return kTooLarge;
    } catch (...) {
        return kUnreadableFile;
    }
}

}  // namespace vdblink
