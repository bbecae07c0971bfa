/*
 * Fills dense float cells from an OpenVDB grid whose values can't be copied voxel by voxel,
 * because they lie on voxel faces or belong to another transform. The fill picks the code for the
 * grid's stored type, then a value source (the tree, or face values averaged to centres) and a
 * sampler, and walks the box in parallel. One walk serves every target of the grid, so the
 * components of a vector grid share each sample. A separate path rebuilds a float or double level
 * set under the reference transform; importFromFile tries it first, and samples the grid here only
 * when it yields null.
 */
#include "VdbResample.h"

#include <openvdb/tools/GridTransformer.h>
#include <openvdb/tools/Interpolation.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstdint>
#include <type_traits>

namespace vdblink {
namespace {

using openvdb::Coord;
using openvdb::CoordBBox;
using openvdb::GridBase;

// The values of a staggered vector tree at its voxels' centres, read as the samplers read a tree
// (ValueType and getValue). One per thread: it holds a value accessor.
template <class TreeT>
class CentredValues {
    using Faces = typename TreeT::ValueType;
    using Stored = typename Faces::value_type;
    // Integer faces have a mean of half a unit: kept in double.
    using Element = std::conditional_t<std::is_floating_point<Stored>::value, Stored, double>;

public:
    using ValueType = openvdb::math::Vec3<Element>;

    explicit CentredValues(const TreeT& tree) : faces_(tree) {}

    ValueType getValue(const Coord& ijk) const {
        const Faces lower = faces_.getValue(ijk);
        ValueType centre;
        for (int a = 0; a < 3; ++a) {
            // The upper face on an axis is stored as the lower face of the next voxel along it, so
            // each component reads a different neighbour. With x faces 1 here and 2 at x + 1, the
            // centre gets 1.5.
            Coord next = ijk;
            next[a] += 1;
            centre[a] = (Element(lower[a]) + Element(faces_.getValue(next)[a])) * Element(0.5);
        }
        return centre;
    }

private:
    openvdb::tree::ValueAccessor<const TreeT> faces_;
};

template <class ValueT>
float channelValue(const ValueT& v, int component) {
    // A scalar grid ignores the component, which its targets carry as -1.
    if constexpr (openvdb::VecTraits<ValueT>::IsVec)
        return static_cast<float>(v[component]);
    else
        return static_cast<float>(v);
}

// Every cell of the box, in slabs along z that run in parallel, each with its own Values (a
// value accessor, or centred values over one).
template <class Values, class Sampler, class TreeT>
void fillCells(const TreeT& tree, const openvdb::math::Transform& own, bool resample,
               const openvdb::math::Transform& reference, const CoordBBox& box,
               const DenseTarget* targets, int count) {
    const std::int64_t nx = box.dim().x();
    const std::int64_t nxy = nx * box.dim().y();
    // The range excludes its end, hence the + 1. No two slabs share a z, so they write separate
    // cells and need no lock.
    tbb::parallel_for(
        tbb::blocked_range<int>(box.min().z(), box.max().z() + 1), [&](const auto& r) {
            const Values values(tree);
            for (int z = r.begin(); z != r.end(); ++z) {
                for (int y = box.min().y(); y <= box.max().y(); ++y) {
                    // Offset of the row's first cell, x fastest and z slowest. In a box 4 wide and
                    // 3 high, the row one up in y and two up in z starts at 1 * 4 + 2 * 12 = 28.
                    std::int64_t at = (y - box.min().y()) * nx + (z - box.min().z()) * nxy;
                    for (int x = box.min().x(); x <= box.max().x(); ++x, ++at) {
                        const Coord c(x, y, z);
                        // A reference voxel goes through world space to a fractional index of this
                        // grid. With both origins at 0, reference voxels of 0.5 and own voxels of
                        // 1, x = 3 is world 1.5 and own index 1.5, midway between voxels 1 and 2.
                        const typename Values::ValueType v =
                            resample ? Sampler::sample(values,
                                                       own.worldToIndex(reference.indexToWorld(c)))
                                     : values.getValue(c);
                        for (int t = 0; t < count; ++t) {
                            const float f = channelValue(v, targets[t].component);
                            targets[t].cells[at] =
                                targets[t].factor != 1.0f ? f * targets[t].factor : f;
                        }
                    }
                }
            }
        });
}

template <class GridT>
const char* fillTyped(const GridBase& grid, bool staggered, bool resample,
                      const openvdb::math::Transform& reference, const CoordBBox& box,
                      const DenseTarget* targets, int count) {
    using TreeT = typename GridT::TreeType;
    using ValueT = typename GridT::ValueType;
    using Element = typename openvdb::VecTraits<ValueT>::ElementType;
    // Decided by the stored element type: integer, bool and mask grids take the nearest voxel, so
    // sampling mixes no values.
    constexpr bool smooth = std::is_floating_point<Element>::value;
    using Sampler =
        std::conditional_t<smooth, openvdb::tools::BoxSampler, openvdb::tools::PointSampler>;
    const TreeT& tree = static_cast<const GridT&>(grid).tree();
    const openvdb::math::Transform& own = grid.transform();
    bool centred = false;
    // CentredValues compiles only for vector values, so the staggered branch must be discarded at
    // compile time for scalar grids.
    if constexpr (openvdb::VecTraits<ValueT>::IsVec) {
        if (staggered) {
            fillCells<CentredValues<TreeT>, Sampler>(tree, own, resample, reference, box, targets,
                                                     count);
            centred = true;
        }
    }
    if (!centred)
        fillCells<openvdb::tree::ValueAccessor<const TreeT>, Sampler>(
            tree, own, resample, reference, box, targets, count);
    // Empty but not null: the caller takes null as failure.
    if (!resample) return "";
    return smooth ? "trilinear" : "nearest";
}

template <class GridT>
GridBase::Ptr rebuilt(const GridBase& in, const openvdb::math::Transform& target) {
    // The copy keeps the metadata, grid class included, but starts with an empty tree. The target
    // transform must be set before resampleToMatch, which reads it from the output grid.
    GridBase::Ptr out = in.copyGridWithNewTree();
    out->setTransform(target.copy());
    // The three-argument form is the one libopenvdb instantiates.
    openvdb::util::NullInterrupter interrupter;
    openvdb::tools::resampleToMatch<openvdb::tools::BoxSampler>(
        static_cast<const GridT&>(in), static_cast<GridT&>(*out), interrupter);
    return out;
}

}  // namespace

// Returns the sampling method's name, "" when only centring was done, or null for an unsupported
// grid type. The box must not be empty, and each target needs room for all its cells.
const char* fillCentredOrResampled(const GridBase& grid, bool staggered, bool resample,
                                   const openvdb::math::Transform& reference, const CoordBBox& box,
                                   const DenseTarget* targets, int count) {
    using namespace openvdb;
    auto fill = [&](auto typed) {
        using GridT = typename decltype(typed)::element_type;
        return fillTyped<GridT>(grid, staggered, resample, reference, box, targets, count);
    };
    // Typed null pointers name the grid type for the lambda.
    if (grid.isType<FloatGrid>()) return fill(FloatGrid::Ptr());
    if (grid.isType<DoubleGrid>()) return fill(DoubleGrid::Ptr());
    if (grid.isType<Int32Grid>()) return fill(Int32Grid::Ptr());
    if (grid.isType<Int64Grid>()) return fill(Int64Grid::Ptr());
    if (grid.isType<BoolGrid>()) return fill(BoolGrid::Ptr());
    if (grid.isType<MaskGrid>()) return fill(MaskGrid::Ptr());
    if (grid.isType<Vec3SGrid>()) return fill(Vec3SGrid::Ptr());
    if (grid.isType<Vec3DGrid>()) return fill(Vec3DGrid::Ptr());
    if (grid.isType<Vec3IGrid>()) return fill(Vec3IGrid::Ptr());
    return nullptr;
}

// Null means nothing was rebuilt, and the input grid is left as it was.
GridBase::Ptr rebuildLevelSet(const GridBase& grid, const openvdb::math::Transform& reference) {
    if (grid.getGridClass() != openvdb::GRID_LEVEL_SET) return nullptr;
    if (grid.isType<openvdb::FloatGrid>()) return rebuilt<openvdb::FloatGrid>(grid, reference);
    if (grid.isType<openvdb::DoubleGrid>()) return rebuilt<openvdb::DoubleGrid>(grid, reference);
    return nullptr;
}

}  // namespace vdblink
