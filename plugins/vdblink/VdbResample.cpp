#include "VdbResample.h"

#include <openvdb/tools/GridTransformer.h>
#include <openvdb/tools/Interpolation.h>
#include <openvdb/tree/LeafManager.h>

namespace vdblink {
namespace {

using openvdb::Coord;
using openvdb::GridBase;

template <class GridT>
GridBase::Ptr centred(const GridBase& in) {
    using TreeT = typename GridT::TreeType;
    using LeafT = typename TreeT::LeafNodeType;
    using ValueT = typename GridT::ValueType;
    using T = typename ValueT::value_type;
    const GridT& grid = static_cast<const GridT&>(in);
    // Grids are made through GridBase's virtual operations: constructing a GridT here would
    // instantiate all of the grid class for every type (minutes of compile time).
    GridBase::Ptr out = in.deepCopyGrid();
    out->setGridClass(openvdb::GRID_UNKNOWN);
    openvdb::tree::LeafManager<TreeT> leaves(static_cast<GridT&>(*out).tree());
    leaves.foreach ([&grid](LeafT& leaf, std::size_t) {
        openvdb::tree::ValueAccessor<const TreeT> faces(grid.tree());
        const LeafT* source = faces.probeConstLeaf(leaf.origin());  // the same topology
        for (openvdb::Index n = 0; n < LeafT::SIZE; ++n) {
            const Coord ijk = leaf.offsetToGlobalCoord(n);
            const ValueT lower = source ? source->getValue(n) : faces.getValue(ijk);
            ValueT centre;
            for (int a = 0; a < 3; ++a) {
                Coord next = ijk;
                next[a] += 1;
                centre[a] = static_cast<T>((lower[a] + faces.getValue(next)[a]) * T(0.5));
            }
            leaf.setValueOnly(n, centre);
        }
    });
    return out;
}

template <class GridT, class Sampler>
GridBase::Ptr resampled(const GridBase& in, const openvdb::math::Transform& target) {
    GridBase::Ptr out = in.copyGridWithNewTree();
    out->setTransform(target.copy());
    // The three-argument form is the one libopenvdb instantiates.
    openvdb::util::NullInterrupter interrupter;
    openvdb::tools::resampleToMatch<Sampler>(static_cast<const GridT&>(in),
                                             static_cast<GridT&>(*out), interrupter);
    return out;
}

}  // namespace

GridBase::Ptr centreStaggered(const GridBase& grid) {
    if (grid.isType<openvdb::Vec3SGrid>()) return centred<openvdb::Vec3SGrid>(grid);
    if (grid.isType<openvdb::Vec3DGrid>()) return centred<openvdb::Vec3DGrid>(grid);
    if (grid.isType<openvdb::Vec3IGrid>()) return centred<openvdb::Vec3IGrid>(grid);
    return grid.deepCopyGrid();
}

Resampled resampleOnto(const GridBase& grid, const openvdb::math::Transform& target) {
    using namespace openvdb;
    using tools::BoxSampler;
    using tools::PointSampler;
    Resampled r;
    r.method = "trilinear";
    if (grid.isType<FloatGrid>()) {
        r.grid = resampled<FloatGrid, BoxSampler>(grid, target);
    } else if (grid.isType<DoubleGrid>()) {
        r.grid = resampled<DoubleGrid, BoxSampler>(grid, target);
    } else if (grid.isType<Vec3SGrid>()) {
        r.grid = resampled<Vec3SGrid, BoxSampler>(grid, target);
    } else if (grid.isType<Vec3DGrid>()) {
        r.grid = resampled<Vec3DGrid, BoxSampler>(grid, target);
    } else {
        r.method = "nearest";
        if (grid.isType<Int32Grid>())
            r.grid = resampled<Int32Grid, PointSampler>(grid, target);
        else if (grid.isType<Int64Grid>())
            r.grid = resampled<Int64Grid, PointSampler>(grid, target);
        else if (grid.isType<BoolGrid>())
            r.grid = resampled<BoolGrid, PointSampler>(grid, target);
        else if (grid.isType<Vec3IGrid>())
            r.grid = resampled<Vec3IGrid, PointSampler>(grid, target);
    }
    return r;
}

}  // namespace vdblink
