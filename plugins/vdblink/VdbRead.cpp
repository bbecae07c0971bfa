// Listing and import of OpenVDB grids.
//
// An import reads each mapped grid once (a vector grid serves its three components), checks that
// the grids have linear transforms, and densifies every mapped grid over the union of their
// active voxel boxes in the reference grid's index space. Dense cell (i, j, k) is voxel
// box.min + (i, j, k); its value is what OpenVDB's getValue gives for that voxel (active or not,
// leaf, tile or background), for a staggered grid centred and for a grid of another transform
// sampled there (VdbResample.h).
#include <openvdb/io/File.h>
#include <openvdb/io/GridDescriptor.h>
#include <openvdb/openvdb.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <type_traits>

#include "VdbFileCheck.h"
#include "FrameMetadata.h"
#include "VdbGrids.h"
#include "VdbMetadata.h"
#include "VdbResample.h"
#include "oskloader/plugin.h"

namespace vdblink {
namespace {

using openvdb::Coord;
using openvdb::CoordBBox;
using openvdb::GridBase;

// The most cells one dense channel may have (8 GiB of floats).
constexpr std::int64_t kMaxCells = std::int64_t(1) << 31;

enum class Kind { None, Float, Double, Int32, Int64, Bool, Mask, Vec3f, Vec3d, Vec3i };

Kind kindOf(const GridBase& grid) {
    if (grid.isType<openvdb::FloatGrid>()) return Kind::Float;
    if (grid.isType<openvdb::DoubleGrid>()) return Kind::Double;
    if (grid.isType<openvdb::Int32Grid>()) return Kind::Int32;
    if (grid.isType<openvdb::Int64Grid>()) return Kind::Int64;
    if (grid.isType<openvdb::BoolGrid>()) return Kind::Bool;
    if (grid.isType<openvdb::MaskGrid>()) return Kind::Mask;
    if (grid.isType<openvdb::Vec3SGrid>()) return Kind::Vec3f;
    if (grid.isType<openvdb::Vec3DGrid>()) return Kind::Vec3d;
    if (grid.isType<openvdb::Vec3IGrid>()) return Kind::Vec3i;
    return Kind::None;
}

bool isVector(Kind kind) {
    return kind == Kind::Vec3f || kind == Kind::Vec3d || kind == Kind::Vec3i;
}

// 0, 1 or 2 for a name ending in ".x", ".y" or ".z" (or ".X" ...) after at least one
// character; else -1.
int componentSuffix(const std::string& name) {
    if (name.size() < 3 || name[name.size() - 2] != '.' || name.back() == '\0') return -1;
    static const char kAxes[] = "xyzXYZ";
    const char* letter = std::strchr(kAxes, name.back());
    return letter ? static_cast<int>(letter - kAxes) % 3 : -1;
}

// ---- the grid table ---------------------------------------------------------------------
//
// io::File hands out grids sorted by name, and reads a grid whose bytes were cut off without
// noticing. The file's own order, and where each grid ends, are in its grid descriptors, which
// this walk reads as io::File::open does (header, file metadata, descriptor count, then one
// descriptor after another, each followed by a seek to the grid's end).
struct GridEntry {
    std::string name;
    std::int64_t end;
};

enum class Table { Read, Unavailable, PastTheEnd };

class DescriptorWalk : public openvdb::io::Archive {
public:
    Table read(const char* file, std::vector<GridEntry>& entries) {
        std::ifstream in(file, std::ios_base::in | std::ios_base::binary);
        if (!in) return Table::Unavailable;
        in.seekg(0, std::ios_base::end);
        const std::int64_t size = static_cast<std::int64_t>(in.tellg());
        in.seekg(0, std::ios_base::beg);
        if (size <= 0) return Table::Unavailable;

        readHeader(in);
        openvdb::io::StreamMetadata::Ptr streamMeta(new openvdb::io::StreamMetadata);
        openvdb::io::setStreamMetadataPtr(in, streamMeta, /*transfer=*/false);
        setFormatVersion(in);
        setLibraryVersion(in);
        setDataCompression(in);
        openvdb::MetaMap fileMeta;
        fileMeta.readMeta(in);
        if (!in || !inputHasGridOffsets()) return Table::Unavailable;

        const std::int32_t count = readGridCount(in);
        // A descriptor holds two strings and three 64-bit offsets at least.
        if (count < 0 || count > size / 32) return Table::Unavailable;
        std::int64_t last = static_cast<std::int64_t>(in.tellg());
        for (std::int32_t i = 0; i < count; ++i) {
            openvdb::io::GridDescriptor descriptor;
            descriptor.read(in);
            if (!in) return Table::Unavailable;
            const std::int64_t end = descriptor.getEndPos();
            if (end > size) return Table::PastTheEnd;
            if (end <= last) return Table::Unavailable;
            entries.push_back({descriptor.gridName(), end});
            in.seekg(end, std::ios_base::beg);
            last = end;
        }
        return Table::Read;
    }
};

Table readGridTable(const char* file, std::vector<GridEntry>& entries) {
    try {
        return DescriptorWalk().read(file, entries);
    } catch (...) {
        entries.clear();
        return Table::Unavailable;
    }
}

// The grids' metadata, in file order when the table can be read (else in name order).
std::vector<GridBase::Ptr> gridsInFileOrder(openvdb::io::File& file, const char* fileName) {
    openvdb::GridPtrVecPtr sorted = file.readAllGridMetadata();
    std::vector<GridBase::Ptr> grids(sorted->begin(), sorted->end());

    std::vector<GridEntry> entries;
    if (readGridTable(fileName, entries) != Table::Read || entries.size() != grids.size())
        return grids;

    // Grids of one name come in file order among themselves; hand them out in that order.
    std::multimap<std::string, GridBase::Ptr> byName;
    for (const GridBase::Ptr& grid : grids) byName.emplace(grid->getName(), grid);
    std::vector<GridBase::Ptr> ordered;
    ordered.reserve(grids.size());
    for (const GridEntry& entry : entries) {
        auto it = byName.find(entry.name);
        if (it == byName.end()) return grids;
        ordered.push_back(it->second);
        byName.erase(it);
    }
    return ordered;
}

// ---- listing ----------------------------------------------------------------------------

void appendListing(const GridBase& grid, std::vector<ListedGrid>& out) {
    const Kind kind = kindOf(grid);
    if (kind == Kind::None) return;
    const std::string& name = grid.getName();
    if (isVector(kind)) {
        for (const char* axis : {".x", ".y", ".z"}) out.push_back({name + axis, true});
        return;
    }
    bool smokeCandidate = (kind == Kind::Float || kind == Kind::Double) &&
                          grid.getGridClass() != openvdb::GRID_LEVEL_SET;
    if (smokeCandidate) {
        auto channel = grid.getMetadata<openvdb::Int32Metadata>(kChannelMeta);
        if (channel && channel->value() != 2) smokeCandidate = false;
    }
    out.push_back({name, !smokeCandidate});
}

// ---- densify ----------------------------------------------------------------------------

// A stored value as a float. A bool of a damaged file may hold any byte (OpenVDB copies tile and
// node values as stored): its byte is read, not the bool.
template <class ValueT>
float storedFloat(const ValueT& v) {
    return static_cast<float>(v);
}
inline float storedFloat(const bool& v) {
    unsigned char byte;
    std::memcpy(&byte, &v, 1);
    return byte != 0 ? 1.0f : 0.0f;
}

// Converts one stored value to the float of a channel, scaled when the factor is not 1.
template <class ValueT>
struct ScalarValue {
    float factor;
    bool scaled;
    float operator()(const ValueT& v) const {
        const float f = storedFloat(v);
        return scaled ? f * factor : f;
    }
};

template <class VectorT>
struct ComponentValue {
    int component;
    float factor;
    bool scaled;
    float operator()(const VectorT& v) const {
        const float f = static_cast<float>(v[component]);
        return scaled ? f * factor : f;
    }
};

class DenseBox {
public:
    DenseBox(const CoordBBox& box, float* cells)
        : min_(box.min()),
          max_(box.max()),
          nx_(box.dim().x()),
          nxy_(static_cast<std::int64_t>(box.dim().x()) * box.dim().y()),
          cells_(cells) {}

    const Coord& min() const { return min_; }
    const Coord& max() const { return max_; }

    float* at(int x, int y, int z) const {
        return cells_ + (x - min_.x()) + static_cast<std::int64_t>(y - min_.y()) * nx_ +
               static_cast<std::int64_t>(z - min_.z()) * nxy_;
    }

    void fill(const CoordBBox& region, float value) const {
        for (int z = region.min().z(); z <= region.max().z(); ++z)
            for (int y = region.min().y(); y <= region.max().y(); ++y)
                std::fill_n(at(region.min().x(), y, z), region.dim().x(), value);
    }

private:
    Coord min_, max_;
    std::int64_t nx_, nxy_;
    float* cells_;
};

// One pass over the box in blocks of the leaf size, aligned as the tree's leaves are: a block is
// either inside one leaf, copied value by value (x fastest, the dense order), or inside one tile
// or the background, filled with that value. Every cell is written once; rows of blocks run in
// parallel, each with its own value accessor.
template <class GridT, class Convert>
void densify(const GridT& grid, const CoordBBox& box, float* cells, const Convert& convert) {
    using TreeT = typename GridT::TreeType;
    using LeafT = typename TreeT::LeafNodeType;
    using ValueT = typename TreeT::ValueType;
    constexpr int kDim = static_cast<int>(LeafT::DIM);
    constexpr int kLog2 = static_cast<int>(LeafT::LOG2DIM);
    const TreeT& tree = grid.tree();
    const DenseBox dense(box, cells);

    const Coord first(box.min().x() & ~(kDim - 1), box.min().y() & ~(kDim - 1),
                      box.min().z() & ~(kDim - 1));
    const int blocksY = (box.max().y() - first.y()) / kDim + 1;
    const int blocksZ = (box.max().z() - first.z()) / kDim + 1;
    tbb::parallel_for(tbb::blocked_range<int>(0, blocksY * blocksZ), [&](const auto& rows) {
        openvdb::tree::ValueAccessor<const TreeT> accessor(tree);
        for (int row = rows.begin(); row != rows.end(); ++row) {
            const int y0 = first.y() + (row % blocksY) * kDim;
            const int z0 = first.z() + (row / blocksY) * kDim;
            for (int x0 = first.x(); x0 <= box.max().x(); x0 += kDim) {
                const Coord origin(x0, y0, z0);
                CoordBBox region(origin, origin.offsetBy(kDim - 1));
                region.intersect(box);
                const LeafT* leaf = accessor.probeConstLeaf(origin);
                if (!leaf) {
                    dense.fill(region, convert(accessor.getValue(origin)));
                    continue;
                }
                for (int z = region.min().z(); z <= region.max().z(); ++z) {
                    for (int y = region.min().y(); y <= region.max().y(); ++y) {
                        float* out = dense.at(region.min().x(), y, z);
                        const openvdb::Index yz = ((y & (kDim - 1)) << kLog2) + (z & (kDim - 1));
                        if constexpr (std::is_same<ValueT, bool>::value) {
                            for (int x = region.min().x(); x <= region.max().x(); ++x)
                                *out++ =
                                    convert(leaf->getValue(((x & (kDim - 1)) << (2 * kLog2)) + yz));
                        } else {
                            const ValueT* values = leaf->buffer().data();
                            for (int x = region.min().x(); x <= region.max().x(); ++x)
                                *out++ = convert(values[((x & (kDim - 1)) << (2 * kLog2)) + yz]);
                        }
                    }
                }
            }
        }
    });
}

template <class GridT>
void densifyScalar(const GridBase& grid, const CoordBBox& box, float* cells, float factor) {
    using ValueT = typename GridT::ValueType;
    densify(static_cast<const GridT&>(grid), box, cells,
            ScalarValue<ValueT>{factor, factor != 1.0f});
}

template <class GridT>
void densifyComponent(const GridBase& grid, int component, const CoordBBox& box, float* cells,
                      float factor) {
    using ValueT = typename GridT::ValueType;
    densify(static_cast<const GridT&>(grid), box, cells,
            ComponentValue<ValueT>{component, factor, factor != 1.0f});
}

// Calls visit(grid) with the grid cast to its own type.
template <class Visit>
void visitTyped(const GridBase& grid, Kind kind, Visit visit) {
    switch (kind) {
        case Kind::Float:
            return visit(static_cast<const openvdb::FloatGrid&>(grid));
        case Kind::Double:
            return visit(static_cast<const openvdb::DoubleGrid&>(grid));
        case Kind::Int32:
            return visit(static_cast<const openvdb::Int32Grid&>(grid));
        case Kind::Int64:
            return visit(static_cast<const openvdb::Int64Grid&>(grid));
        case Kind::Bool:
            return visit(static_cast<const openvdb::BoolGrid&>(grid));
        case Kind::Mask:
            return visit(static_cast<const openvdb::MaskGrid&>(grid));
        case Kind::Vec3f:
            return visit(static_cast<const openvdb::Vec3SGrid&>(grid));
        case Kind::Vec3d:
            return visit(static_cast<const openvdb::Vec3DGrid&>(grid));
        case Kind::Vec3i:
            return visit(static_cast<const openvdb::Vec3IGrid&>(grid));
        case Kind::None:
            return;
    }
}

template <class GridT>
constexpr bool isVectorGrid() {
    return openvdb::VecTraits<typename GridT::ValueType>::IsVec;
}

void densifyGrid(const GridBase& grid, Kind kind, int component, const CoordBBox& box, float* cells,
                 float factor) {
    visitTyped(grid, kind, [&](const auto& typed) {
        using GridT = std::decay_t<decltype(typed)>;
        if constexpr (isVectorGrid<GridT>())
            densifyComponent<GridT>(typed, component, box, cells, factor);
        else
            densifyScalar<GridT>(typed, box, cells, factor);
    });
}

// ---- import -----------------------------------------------------------------------------

// A grid read from the file, shared by every request that names it or one of its components.
struct Source {
    std::string name;
    GridBase::Ptr grid;
    Kind kind = Kind::None;
    bool staggered = false;  // a MAC vector grid: components on the voxels' lower faces
    bool resample = false;   // another transform than the reference grid's
};

struct Target {
    std::size_t source;
    int component;  // -1 for a scalar grid
    int channel;
    float factor;
};

bool metadataBox(const GridBase& grid, const char* minName, const char* maxName, CoordBBox& box) {
    auto lo = grid.getMetadata<openvdb::Vec3IMetadata>(minName);
    auto hi = grid.getMetadata<openvdb::Vec3IMetadata>(maxName);
    if (!lo || !hi) return false;
    box = CoordBBox(Coord(lo->value()), Coord(hi->value()));  // empty when min > max
    return true;
}

// The index box a grid contributes: its active voxels (from the file's statistics when only the
// header is read), and for a grid written by ExportFrame the whole frame it came from.
CoordBBox contributedBox(openvdb::io::File& file, Source& source, bool headerOnly) {
    CoordBBox box;
    if (!headerOnly || !metadataBox(*source.grid, GridBase::META_FILE_BBOX_MIN,
                                    GridBase::META_FILE_BBOX_MAX, box)) {
        if (headerOnly) source.grid = file.readGrid(source.name);  // no statistics stored
        box = source.grid->evalActiveVoxelBoundingBox();
    }
    CoordBBox frameBox;
    if (metadataBox(*source.grid, kFrameMinMeta, kFrameMaxMeta, frameBox) && !frameBox.empty())
        box.expand(frameBox);
    return box;
}

void setTransform(const openvdb::math::Transform& transform, const CoordBBox& box, float out[12]) {
    const openvdb::Mat4d m = transform.baseMap()->getAffineMap()->getMat4();
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c) out[axis * 3 + c] = static_cast<float>(m(axis, c));
    const Coord origin = box.empty() ? Coord(0) : box.min();
    const openvdb::Vec3d offset = transform.indexToWorld(origin);
    for (int c = 0; c < 3; ++c) out[9 + c] = static_cast<float>(offset[c]);
}

struct OwnedChannels {
    float* channels[32] = {};
    ~OwnedChannels() {
        for (float*& c : channels) delete[] c;
    }
};

// What the channel cannot hold of the grid it comes from. Staggered velocity comes centred, so
// it is noted as a grid of no class.
GridNote noteFor(const Source& source, const Target& t) {
    GridNote note{t.channel, GridClass::Unknown, 0.0f};
    const openvdb::GridClass c = source.grid->getGridClass();
    if (c == openvdb::GRID_LEVEL_SET) note.gridClass = GridClass::LevelSet;
    if (c == openvdb::GRID_FOG_VOLUME) note.gridClass = GridClass::FogVolume;
    visitTyped(*source.grid, source.kind, [&](const auto& typed) {
        using GridT = std::decay_t<decltype(typed)>;
        if constexpr (isVectorGrid<GridT>())
            note.background = static_cast<float>(typed.background()[t.component]);
        else
            note.background = static_cast<float>(typed.background());
    });
    note.background *= t.factor;
    return note;
}

// The box of reference-index voxels that `box` of another grid covers: the 8 corner voxels'
// centres mapped through world space, rounded outwards. False when it lies beyond 2^30.
bool mappedBox(const CoordBBox& box, const openvdb::math::Transform& from,
               const openvdb::math::Transform& to, CoordBBox& out) {
    out = CoordBBox();
    if (box.empty()) return true;
    openvdb::Vec3d lo(std::numeric_limits<double>::max()), hi(-lo);
    for (int corner = 0; corner < 8; ++corner) {
        const Coord c((corner & 1) ? box.max().x() : box.min().x(),
                      (corner & 2) ? box.max().y() : box.min().y(),
                      (corner & 4) ? box.max().z() : box.min().z());
        const openvdb::Vec3d p = to.worldToIndex(from.indexToWorld(c));
        lo = openvdb::math::minComponent(lo, p);
        hi = openvdb::math::maxComponent(hi, p);
    }
    constexpr double kLimit = double(1 << 30), kSlack = 1e-6;
    Coord min, max;
    for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(lo[a]) < kLimit && std::fabs(hi[a]) < kLimit)) return false;
        min[a] = static_cast<int>(std::floor(lo[a] + kSlack));
        max[a] = static_cast<int>(std::ceil(hi[a] - kSlack));
    }
    out = CoordBBox(min, max);
    return true;
}

void logResampled(const char* fileName, const Source& source, const Source& reference,
                  const char* method) {
    oskplugin::logLine(
        "vdblink: \"%s\": grid \"%s\" has another transform than \"%s\"; resampled onto it "
        "(%s)\n",
        fileName, source.name.c_str(), reference.name.c_str(), method);
}

int importFromFile(const char* fileName, const ChannelRequest* requests, int count, bool headerOnly,
                   ImportedGrid& out) {
    if (int refused = checkVdbFile(fileName, FileWalk::Trees)) return refused;
    openvdb::io::File file(fileName);
    file.open(/*delayLoad=*/false);
    // A grid that ends beyond the end of the file has lost bytes: refuse the file rather
    // than import what OpenVDB makes of the missing data.
    std::vector<GridEntry> entries;
    if (readGridTable(fileName, entries) == Table::PastTheEnd) return kUnreadableFile;

    bool keepOrientation = false;
    FrameInfo info;
    if (openvdb::MetaMap::Ptr meta = file.getMetadata()) {
        auto keep = meta->getMetadata<openvdb::BoolMetadata>(kKeepOrientationMeta);
        keepOrientation = keep && keep->value();
        info = frameInfoOf(*meta);
    }

    // Resolve the requests in order; the first request that finds its grid takes a channel.
    std::vector<Source> sources;
    std::vector<Target> targets;
    std::uint32_t taken = 0;
    for (int r = 0; r < count; ++r) {
        const ChannelRequest& request = requests[r];
        if (!request.gridName || request.channel < 0 || request.channel > 31) continue;
        if (taken & (1u << request.channel)) continue;
        std::string name = request.gridName;
        int component = -1;
        if (!file.hasGrid(name)) {
            component = componentSuffix(name);
            if (component < 0) continue;
            name.resize(name.size() - 2);
            if (!file.hasGrid(name)) continue;
        }
        std::size_t s = 0;
        while (s < sources.size() && sources[s].name != name) ++s;
        if (s == sources.size()) {
            Source source;
            source.name = name;
            source.grid = headerOnly ? file.readGridMetadata(name) : file.readGrid(name);
            source.kind = kindOf(*source.grid);
            source.staggered =
                isVector(source.kind) && source.grid->getGridClass() == openvdb::GRID_STAGGERED;
            sources.push_back(std::move(source));
        }
        const Kind kind = sources[s].kind;
        if (kind == Kind::None || isVector(kind) != (component >= 0)) continue;
        targets.push_back({s, component, request.channel, request.factor});
        taken |= 1u << request.channel;
    }
    if (targets.empty()) return kNoMappedGrid;

    // The reference grid, whose voxels become the frame's cells: the one smoke comes from, else
    // the first mapped one. Every other mapped grid of another linear transform is resampled
    // onto it.
    std::size_t reference = targets.front().source;
    for (const Target& t : targets)
        if (t.channel == osk::kGridSmoke) reference = t.source;
    std::vector<bool> used(sources.size(), false);
    for (const Target& t : targets) used[t.source] = true;
    for (std::size_t s = 0; s < sources.size(); ++s)
        if (used[s] && !sources[s].grid->transform().isLinear()) return kNonLinearTransform;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        if (!used[s] || s == reference) continue;
        sources[s].resample =
            !(sources[s].grid->transform() == sources[reference].grid->transform());
    }

    // The union of the grids' boxes in the reference grid's index space. contributedBox may
    // re-read a grid (same transform); the reference transform is taken after it.
    std::vector<CoordBBox> boxes(sources.size());
    for (std::size_t s = 0; s < sources.size(); ++s)
        if (used[s]) boxes[s] = contributedBox(file, sources[s], headerOnly);
    const openvdb::math::Transform& transform = sources[reference].grid->transform();
    CoordBBox box;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        if (!used[s]) continue;
        CoordBBox own = boxes[s];
        if (sources[s].resample &&
            !mappedBox(boxes[s], sources[s].grid->transform(), transform, own))
            return kTooLarge;
        box.expand(own);
    }

    std::int64_t cells = 0;
    if (!box.empty()) {
        const std::int64_t nx = std::int64_t(box.max().x()) - box.min().x() + 1;
        const std::int64_t ny = std::int64_t(box.max().y()) - box.min().y() + 1;
        const std::int64_t nz = std::int64_t(box.max().z()) - box.min().z() + 1;
        if (nx > INT32_MAX || ny > INT32_MAX || nz > INT32_MAX) return kTooLarge;
        if (nx * ny > kMaxCells || nx * ny * nz > kMaxCells) return kTooLarge;
        cells = nx * ny * nz;
        if (cells > oskplugin::maxCellsPerFrame()) return kBeyondCellLimit;
        out.resolution[0] = static_cast<std::int32_t>(nx);
        out.resolution[1] = static_cast<std::int32_t>(ny);
        out.resolution[2] = static_cast<std::int32_t>(nz);
    }
    setTransform(transform, box, out.transform);
    out.keepOrientation = keepOrientation;
    out.info = info;
    if (cells == 0) return kOk;  // nothing active: an empty frame

    OwnedChannels owned;
    if (!headerOnly) {
        for (const Target& t : targets) {
            const GridNote note = noteFor(sources[t.source], t);
            const GridClass assumed =
                t.channel == osk::kGridSmoke ? GridClass::FogVolume : GridClass::Unknown;
            if (note.gridClass != assumed || note.background != 0.0f) out.notes.push_back(note);
        }
        for (const Target& t : targets) {
            float*& cellsOut = owned.channels[t.channel];
            cellsOut = new (std::nothrow) float[static_cast<std::size_t>(cells)];
            if (!cellsOut) return kTooLarge;
        }
        for (std::size_t s = 0; s < sources.size(); ++s) {
            if (!used[s]) continue;
            Source& source = sources[s];
            if (source.resample) {
                // A level set is rebuilt under the reference's transform (its narrow band kept),
                // as OpenVDB resamples level sets; then it is read as a grid of that transform.
                if (GridBase::Ptr levelSet = rebuildLevelSet(*source.grid, transform)) {
                    source.grid = levelSet;
                    source.resample = false;
                    logResampled(fileName, source, sources[reference], "level set rebuilt");
                }
            }
            std::vector<DenseTarget> fills;
            for (const Target& t : targets) {
                if (t.source != s) continue;
                float* channel = owned.channels[t.channel];
                if (!source.staggered && !source.resample)
                    densifyGrid(*source.grid, source.kind, t.component, box, channel, t.factor);
                else
                    fills.push_back({t.component, t.factor, channel});
            }
            if (fills.empty()) continue;
            // Staggered grids centred, grids of another transform sampled, cell by cell.
            const char* method =
                fillCentredOrResampled(*source.grid, source.staggered, source.resample, transform,
                                       box, fills.data(), static_cast<int>(fills.size()));
            if (!method) return kDifferentTransforms;
            if (source.resample) logResampled(fileName, source, sources[reference], method);
        }
    }
    for (const Target& t : targets) {
        out.mask |= 1u << t.channel;
        out.channels[t.channel] = owned.channels[t.channel];
        owned.channels[t.channel] = nullptr;
    }
    return kOk;
}

}  // namespace

int initializeLibrary() {
    try {
        openvdb::initialize();
        return kOk;
    } catch (...) {
        return kBadArguments;
    }
}

int listGrids(const char* fileName, std::vector<ListedGrid>& out) {
    if (!fileName) return kBadArguments;
    try {
        if (int refused = checkVdbFile(fileName, FileWalk::Headers)) return refused;
        openvdb::io::File file(fileName);
        file.open(/*delayLoad=*/false);
        std::vector<ListedGrid> listed;
        for (const GridBase::Ptr& grid : gridsInFileOrder(file, fileName))
            appendListing(*grid, listed);
        out.swap(listed);
        return kOk;
    } catch (const std::bad_alloc&) {
        return kTooLarge;
    } catch (...) {
        return kUnreadableFile;
    }
}

int importGrids(const char* fileName, const ChannelRequest* requests, int count, bool headerOnly,
                ImportedGrid& out) {
    if (!fileName || count < 0 || (count > 0 && !requests)) return kBadArguments;
    ImportedGrid result;
    int code;
    try {
        code = importFromFile(fileName, requests, count, headerOnly, result);
    } catch (const std::bad_alloc&) {
        code = kTooLarge;
    } catch (...) {
        code = kUnreadableFile;
    }
    if (code != kOk) {
        for (float*& c : result.channels) delete[] c;
        return code;
    }
    out = result;
    return kOk;
}

}  // namespace vdblink
