// Writing frame channels as sparse OpenVDB float grids.
//
// Each channel becomes a FloatGrid with background 0: a cell whose float is +0.0 (bit pattern 0)
// is an inactive background voxel, every other cell (-0.0 and NaN included) an active voxel with
// the cell's exact value. Dense cell (i, j, k) is voxel (i, j, k), and the frame's transform is
// the grids' linear transform, so an import of the file gives the frame back cell for cell.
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

FloatGrid::Ptr sparseGrid(const std::int32_t res[3], const float* values) {
    using LeafT = FloatGrid::TreeType::LeafNodeType;
    constexpr int kDim = static_cast<int>(LeafT::DIM);
    // From OpenVDB's registry (background 0): FloatGrid::create would instantiate every virtual
    // operation of the grid class in this file, for nothing but compile time.
    FloatGrid::Ptr grid =
        openvdb::gridPtrCast<FloatGrid>(openvdb::GridBase::createGrid(FloatGrid::gridType()));
    FloatGrid::TreeType& tree = grid->tree();
    const std::int64_t nx = res[0], nxy = std::int64_t(res[0]) * res[1];
    for (int z0 = 0; z0 < res[2]; z0 += kDim) {
        for (int y0 = 0; y0 < res[1]; y0 += kDim) {
            for (int x0 = 0; x0 < res[0]; x0 += kDim) {
                const int ex = std::min(x0 + kDim, res[0]);
                const int ey = std::min(y0 + kDim, res[1]);
                const int ez = std::min(z0 + kDim, res[2]);
                std::unique_ptr<LeafT> leaf;
                for (int z = z0; z < ez; ++z) {
                    for (int y = y0; y < ey; ++y) {
                        const float* row = values + y * nx + z * nxy;
                        for (int x = x0; x < ex; ++x) {
                            std::uint32_t bits;
                            std::memcpy(&bits, row + x, sizeof bits);
                            if (bits == 0) continue;
                            if (!leaf) leaf.reset(new LeafT(Coord(x0, y0, z0), 0.0f, false));
                            leaf->setValueOn(Coord(x, y, z), row[x]);
                        }
                    }
                }
                if (leaf) tree.addLeaf(leaf.release());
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
            FloatGrid::Ptr grid = sparseGrid(res, channel.values);
            grid->setName(channel.gridName);
            grid->setTransform(transform);
            grid->setGridClass(channel.channel == 2 ? openvdb::GRID_FOG_VOLUME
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
