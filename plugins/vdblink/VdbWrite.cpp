// Writing frame channels as sparse OpenVDB float grids.
//
// Each channel becomes a FloatGrid over its background (0, or what the frame kept from the file it
// was imported from; GridNotes.h): a cell that holds the background (within half the channel's
// quantisation step; exactly its bits for a channel given exactly) is an inactive background
// voxel, every other cell (-0.0 and NaN included over 0) an active voxel with the cell's exact
// value. Dense cell (i, j, k) is voxel (i, j, k), and the frame's transform is the grids' linear
// transform, so an import of the file gives the frame back cell for cell.
#include <openvdb/io/File.h>
#include <openvdb/openvdb.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "FrameMetadata.h"
#include "VdbGrids.h"
#include "VdbMetadata.h"

namespace vdblink {
namespace {

using openvdb::Coord;
using openvdb::FloatGrid;

openvdb::math::Transform::Ptr frameTransform(const float tm[12]) {
    openvdb::Mat4d m = openvdb::Mat4d::identity();
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c) m(axis, c) = tm[axis * 3 + c];
    for (int c = 0; c < 3; ++c) m(3, c) = tm[9 + c];
    // Throws ArithmeticError for a singular matrix.
    return openvdb::math::Transform::createLinearTransform(m);
}

// Whether a cell holds `target` for the export: within the tolerance, or with exactly its bits
// when there is none (so that -0.0 and NaN stay what they are over a background of 0).
bool holds(float value, float target, float tolerance) {
    if (tolerance > 0.0f) return std::fabs(value - target) <= tolerance;
    return std::memcmp(&value, &target, sizeof value) == 0;
}

// The channel as a sparse grid over its background: a cell that holds the background is an
// inactive background voxel, in a level set a cell that holds its negation an inactive voxel of
// that value (the inside), every other cell an active voxel with the cell's exact value. Leaves
// with no active voxel become tiles.
FloatGrid::Ptr sparseGrid(const std::int32_t res[3], const ExportedChannel& channel) {
    using LeafT = FloatGrid::TreeType::LeafNodeType;
    constexpr int kDim = static_cast<int>(LeafT::DIM);
    const float background = channel.background, inside = -channel.background;
    const bool levelSet = channel.gridClass == GridClass::LevelSet;
    // From OpenVDB's registry: FloatGrid::create would instantiate every virtual operation of
    // the grid class in this file, for nothing but compile time.
    FloatGrid::Ptr grid =
        openvdb::gridPtrCast<FloatGrid>(openvdb::GridBase::createGrid(FloatGrid::gridType()));
    FloatGrid::TreeType& tree = grid->tree();
    tree.root().setBackground(background, /*updateChildNodes=*/false);
    const float* values = channel.values;
    const std::int64_t nx = res[0], nxy = std::int64_t(res[0]) * res[1];
    for (int z0 = 0; z0 < res[2]; z0 += kDim) {
        for (int y0 = 0; y0 < res[1]; y0 += kDim) {
            for (int x0 = 0; x0 < res[0]; x0 += kDim) {
                const int ex = std::min(x0 + kDim, res[0]);
                const int ey = std::min(y0 + kDim, res[1]);
                const int ez = std::min(z0 + kDim, res[2]);
                std::unique_ptr<LeafT> leaf;
                bool active = false, allInside = true;
                for (int z = z0; z < ez; ++z) {
                    for (int y = y0; y < ey; ++y) {
                        const float* row = values + y * nx + z * nxy;
                        for (int x = x0; x < ex; ++x) {
                            const bool isInside =
                                levelSet && holds(row[x], inside, channel.tolerance);
                            if (!isInside && holds(row[x], background, channel.tolerance)) {
                                allInside = false;
                                continue;
                            }
                            if (!leaf) leaf.reset(new LeafT(Coord(x0, y0, z0), background, false));
                            if (isInside) {
                                leaf->setValueOff(Coord(x, y, z), inside);
                            } else {
                                leaf->setValueOn(Coord(x, y, z), row[x]);
                                active = true;
                                allInside = false;
                            }
                        }
                    }
                }
                // Cells beyond the frame belong to nobody: a leaf wholly inside stays a tile.
                if (leaf && !active && allInside)
                    tree.addTile(1, Coord(x0, y0, z0), inside, false);
                else if (leaf)
                    tree.addLeaf(leaf.release());
            }
        }
    }
    return grid;
}

}  // namespace

int writeGrids(const char* file, const std::int32_t res[3], const float tm[12],
               const std::vector<ExportedChannel>& channels, const FrameInfo& info) {
    if (!file || !res || !tm) return kBadArguments;
    try {
        openvdb::math::Transform::Ptr transform;
        if (!channels.empty()) {
            for (int i = 0; i < 12; ++i)
                if (!std::isfinite(tm[i])) return kBadFrame;
            if (res[0] <= 0 || res[1] <= 0 || res[2] <= 0) return kBadFrame;
            try {
                transform = frameTransform(tm);
            } catch (const openvdb::Exception&) {
                return kBadFrame;
            }
        }
        openvdb::GridPtrVec grids;
        for (const ExportedChannel& channel : channels) {
            FloatGrid::Ptr grid = sparseGrid(res, channel);
            grid->setName(channel.gridName);
            grid->setTransform(transform);
            grid->setGridClass(channel.gridClass == GridClass::LevelSet ? openvdb::GRID_LEVEL_SET
                               : channel.gridClass == GridClass::FogVolume
                                   ? openvdb::GRID_FOG_VOLUME
                                   : openvdb::GRID_UNKNOWN);
            grid->insertMeta(kChannelMeta, openvdb::Int32Metadata(channel.channel));
            grid->insertMeta(kFrameMinMeta, openvdb::Vec3IMetadata(openvdb::Vec3i(0, 0, 0)));
            grid->insertMeta(kFrameMaxMeta, openvdb::Vec3IMetadata(openvdb::Vec3i(
                                                res[0] - 1, res[1] - 1, res[2] - 1)));
            grids.push_back(grid);
        }
        openvdb::MetaMap fileMeta;
        fileMeta.insertMeta(kKeepOrientationMeta, openvdb::BoolMetadata(true));
        putFrameInfo(info, fileMeta);
        openvdb::io::File(file).write(grids, fileMeta);
        return kOk;
    } catch (const std::bad_alloc&) {
        return kTooLarge;
    } catch (...) {
        return kUnwritableFile;
    }
}

}  // namespace vdblink
