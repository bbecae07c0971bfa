/*
 * Writes small OpenVDB files with known contents and reads single grids back to tell what they
 * hold. A writer builds its grids through named(), fills them by voxel or by tile and passes them
 * to writeFile; writeStorageVariant opens the file itself because it has to choose the
 * compression. On the reading side, GridTruth and gridFacts load one grid by name and keep it in
 * memory, so later queries do not touch the file. OpenVDB must be initialised before a grid is
 * created by type name or a file is read, so these paths call initialize() themselves; repeating
 * the call does no harm.
 */
#include "VdbFixtures.h"

#include <openvdb/io/File.h>
#include <openvdb/openvdb.h>

#include <cmath>

namespace vdbtest {
namespace {

using openvdb::Coord;
using openvdb::CoordBBox;

void writeFile(const std::string& path, const openvdb::GridPtrVec& grids) {
    openvdb::initialize();
    openvdb::io::File(path).write(grids);
}

// Rotated 30 degrees about z, then about x by 20, scaled to voxel size 0.5, translated.
openvdb::math::Transform::Ptr fogTransform() {
    // The order matters: the translation comes last, so it is in world units and is neither scaled
    // nor rotated. Index (0, 0, 0) lands at (1.25, -2, 3.5).
    openvdb::math::Transform::Ptr t = openvdb::math::Transform::createLinearTransform(0.5);
    t->postRotate(M_PI / 6.0, openvdb::math::Z_AXIS);
    t->postRotate(M_PI / 9.0, openvdb::math::X_AXIS);
    t->postTranslate(openvdb::Vec3d(1.25, -2.0, 3.5));
    return t;
}

// The result lies in 0..1, with 0.5 at the origin. Each axis has its own rate, so values read with
// swapped axes do not match.
float wave(int x, int y, int z) {
    return static_cast<float>(std::sin(x * 0.3 + y * 0.7 + z * 1.1) * 0.5 + 0.5);
}

// Grids come from OpenVDB's grid registry rather than GridT::create: constructing a grid here
// would instantiate every virtual operation of Grid<TreeT> in this file for each of the six
// types, which multiplies its compile time.
template <class GridT>
typename GridT::Ptr named(const char* name, openvdb::math::Transform::Ptr transform,
                          const typename GridT::ValueType& background) {
    // createGrid looks the type name up in the registry that initialize() fills, so this call has
    // to come first.
    openvdb::initialize();
    typename GridT::Ptr grid =
        openvdb::gridPtrCast<GridT>(openvdb::GridBase::createGrid(GridT::gridType()));
    // The tree is still empty, so there are no child nodes to update. Set later with the same
    // flag, the background would not reach nodes that already exist.
    grid->tree().root().setBackground(background, /*updateChildNodes=*/false);
    grid->setName(name);
    // The pointer is stored, not a copy: grids given the same transform share it, and changing it
    // through one would move them all.
    grid->setTransform(transform);
    return grid;
}

}  // namespace

void writeFogVolume(const std::string& path) {
    openvdb::math::Transform::Ptr t = fogTransform();

    auto density = named<openvdb::FloatGrid>("density", t, 0.0f);
    density->setGridClass(openvdb::GRID_FOG_VOLUME);
    auto d = density->getAccessor();
    // A ball of radius 6 about (3, -4, 10). The loop bounds are its bounding box, so the active
    // box is (-3, -10, 4)..(9, 2, 16).
    for (int z = 4; z <= 16; ++z)
        for (int y = -10; y <= 2; ++y)
            for (int x = -3; x <= 9; ++x)
                if ((x - 3) * (x - 3) + (y + 4) * (y + 4) + (z - 10) * (z - 10) <= 36)
                    d.setValue(Coord(x, y, z), wave(x, y, z));
    // This is the ball's centre, which the loop has just made active, so it has to be switched off
    // afterwards. The active box stays the same.
    d.setValueOff(Coord(3, -4, 10), 0.75f);  // inactive, inside a leaf, not background

    auto temperature = named<openvdb::FloatGrid>("temperature", t, 0.25f);
    // The box is aligned to multiples of 8 and is 8 voxels wide along each axis, so fill stores it
    // as one tile; a shifted box would be broken up into leaf voxels.
    temperature->tree().fill(CoordBBox(Coord(-16, -8, 0), Coord(-9, -1, 7)), 300.0f, true);
    auto tt = temperature->getAccessor();
    // Six voxels on a diagonal, from (10, 2, 3) to (15, -3, 13), outside the tile. With the tile's
    // 512 voxels the grid has 518 active ones, but just two leaves.
    for (int i = 0; i < 6; ++i) tt.setValue(Coord(10 + i, 2 - i, 3 + 2 * i), 280.0f + i * 1.5f);

    auto vel = named<openvdb::Vec3SGrid>("vel", t, openvdb::Vec3s(0.0f));
    vel->setGridClass(openvdb::GRID_STAGGERED);
    auto v = vel->getAccessor();
    for (int z = 6; z <= 12; ++z)
        for (int y = -6; y <= -1; ++y)
            for (int x = 0; x <= 5; ++x)
                v.setValue(Coord(x, y, z), openvdb::Vec3s(x * 0.5f, -y * 1.0f, z * 0.25f + 1.0f));

    writeFile(path, {density, temperature, vel});
}

void writeScalarVelocity(const std::string& path) {
    openvdb::math::Transform::Ptr t = openvdb::math::Transform::createLinearTransform(0.25);
    t->postTranslate(openvdb::Vec3d(-3.0, 0.5, 10.0));
    openvdb::GridPtrVec grids;
    const char* names[] = {"density", "vel.x", "vel.y", "vel.z"};
    for (int g = 0; g < 4; ++g) {
        auto grid = named<openvdb::FloatGrid>(names[g], t, 0.0f);
        auto a = grid->getAccessor();
        // Each grid is shifted by g along x, so the active boxes differ: x is -5..2 for "density"
        // and -2..5 for "vel.z". A reader that wants all four on one lattice needs the union,
        // -5..5. Values span -g..1, which tells the grids apart; where wave gives 0.5, "vel.z"
        // holds 0.5 * 4 - 3 = -1.
        for (int z = 20; z < 26; ++z)
            for (int y = 30; y < 33; ++y)
                for (int x = -5; x < 3; ++x)
                    a.setValue(Coord(x + g, y, z), wave(x, y, z) * (g + 1) - g);
        grids.push_back(grid);
    }
    writeFile(path, grids);
}

void writeMixedKinds(const std::string& path) {
    openvdb::math::Transform::Ptr t = openvdb::math::Transform::createLinearTransform(1.0);
    // The same voxel is set in each grid, so one index is enough to check all the value types.
    const Coord c(1, 2, 3);
    auto temperature = named<openvdb::FloatGrid>("temperature", t, 0.0f);
    temperature->tree().setValue(c, 1.0f);
    auto vel = named<openvdb::Vec3SGrid>("vel", t, openvdb::Vec3s(0.0f));
    vel->tree().setValue(c, openvdb::Vec3s(1.0f, 2.0f, 3.0f));
    auto density = named<openvdb::FloatGrid>("density", t, 0.0f);
    density->tree().setValue(c, 0.5f);
    auto surface = named<openvdb::FloatGrid>("surface", t, 3.0f);
    surface->setGridClass(openvdb::GRID_LEVEL_SET);
    surface->tree().setValue(c, -0.5f);
    auto count = named<openvdb::Int32Grid>("count", t, 0);
    count->tree().setValue(c, 7);
    // A mask grid stores no values apart from the active state, so its voxel is switched on rather
    // than given a value.
    auto mask = named<openvdb::MaskGrid>("mask", t, false);
    mask->tree().setValueOn(c);
    auto heat = named<openvdb::DoubleGrid>("heat", t, 0.0);
    heat->tree().setValue(c, 2.5);
    auto dir = named<openvdb::Vec3DGrid>("dir", t, openvdb::Vec3d(0.0));
    dir->tree().setValue(c, openvdb::Vec3d(0.5, 0.25, 0.125));
    writeFile(path, {temperature, vel, density, surface, count, mask, heat, dir});
}

void writeTiledVelocity(const std::string& path, double velocityVoxelSize) {
    auto density = named<openvdb::FloatGrid>(
        "density", openvdb::math::Transform::createLinearTransform(0.1), 0.0f);
    // 32 voxels of size 0.1 span 3.2 world units per axis; with velocityVoxelSize 0.2 the 16
    // velocity voxels span the same length.
    density->tree().fill(CoordBBox(Coord(0), Coord(31)), 0.5f, true);
    const openvdb::math::Transform::Ptr t =
        openvdb::math::Transform::createLinearTransform(velocityVoxelSize);
    auto tiles = named<openvdb::Vec3SGrid>("tiles", t, openvdb::Vec3s(0.0f));
    tiles->setGridClass(openvdb::GRID_STAGGERED);
    // Each box starts at a multiple of 8 and covers 8 voxels per axis, so it stays a single tile.
    // The tile at (8, 8, 8) holds (9, -6, 4), the one at the origin (1, 2, 0).
    for (int z = 0; z < 16; z += 8)
        for (int y = 0; y < 16; y += 8)
            for (int x = 0; x < 16; x += 8)
                tiles->tree().fill(CoordBBox(Coord(x, y, z), Coord(x + 7, y + 7, z + 7)),
                                   openvdb::Vec3s(1.0f + x, 2.0f - y, 0.5f * z), true);
    // The deep copy has a tree of its own, so turning its tiles into voxels leaves those of
    // "tiles" alone. Name and grid class are copied too, hence the new name and no second
    // setGridClass.
    auto leaves = openvdb::gridPtrCast<openvdb::Vec3SGrid>(tiles->deepCopyGrid());
    leaves->setName("leaves");
    leaves->tree().voxelizeActiveTiles();
    auto mask = named<openvdb::MaskGrid>("mask", t, false);
    mask->tree().setValueOn(Coord(3, 3, 3));
    writeFile(path, {density, tiles, leaves, mask});
}

// At world (1, -2, 0.25), where index 0 lies, this gives (-1, 1.875, -1.875).
std::array<double, 3> pyroVelocity(const std::array<double, 3>& w) {
    return {0.5 * w[0] + 0.25 * w[1] - 1.0, 2.0 - 0.5 * w[2], 0.125 * w[0] + w[1]};
}

void writePyroExport(const std::string& path) {
    // The translation follows the scaling, so it is the same world offset for both voxel sizes and
    // the two lattices share their origin.
    auto placed = [](double voxelSize) {
        openvdb::math::Transform::Ptr t =
            openvdb::math::Transform::createLinearTransform(voxelSize);
        t->postTranslate(openvdb::Vec3d(1.0, -2.0, 0.25));
        return t;
    };
    openvdb::math::Transform::Ptr fine = placed(0.5), coarse = placed(1.0);
    auto density = named<openvdb::FloatGrid>("density", fine, 0.0f);
    density->setGridClass(openvdb::GRID_FOG_VOLUME);
    auto temperature = named<openvdb::FloatGrid>("temperature", fine, 0.0f);
    auto heat = named<openvdb::FloatGrid>("heat", fine, 0.0f);
    auto flame = named<openvdb::FloatGrid>("flame", fine, 0.0f);
    auto cd = named<openvdb::Vec3SGrid>("Cd", fine, openvdb::Vec3s(0.0f));
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const Coord c(x, y, z);
                density->tree().setValue(c, wave(x, y, z));
                temperature->tree().setValue(c, 300.0f + x);
                heat->tree().setValue(c, 0.5f * y);
                // Voxels with z >= 4 get 0, the background value, but setValue still makes them
                // active; the active box of "flame" is therefore the full block.
                flame->tree().setValue(c, z < 4 ? 1.0f : 0.0f);
                // "Cd" fills a single leaf, so its active box is smaller than that of the other
                // fine grids.
                if (x < 8 && y < 8 && z < 8)
                    cd->tree().setValue(c, openvdb::Vec3s(x / 8.0f, y / 8.0f, z / 8.0f));
            }
    auto vel = named<openvdb::Vec3SGrid>("vel", coarse, openvdb::Vec3s(0.0f));
    vel->setGridClass(openvdb::GRID_STAGGERED);
    // One voxel more than 0..7 on each side: centring voxel 7 reads the face stored in voxel 8.
    for (int z = -1; z <= 8; ++z)
        for (int y = -1; y <= 8; ++y)
            for (int x = -1; x <= 8; ++x) {
                // Each component is sampled at its own face, so face is rebuilt from the voxel
                // centre for each a. For voxel 0, component 0 sits at world (0.5, -2, 0.25) and is
                // -1.25; the next face along x gives -0.75. Their mean, -1, is pyroVelocity at the
                // voxel centre, the result GridTruth::centred should give.
                openvdb::Vec3s faces;
                for (int a = 0; a < 3; ++a) {
                    openvdb::Vec3d face(x, y, z);
                    face[a] -= 0.5;  // component a lives on the voxel's lower face along a
                    const openvdb::Vec3d w = coarse->indexToWorld(face);
                    faces[a] = static_cast<float>(pyroVelocity({w[0], w[1], w[2]})[a]);
                }
                vel->tree().setValue(Coord(x, y, z), faces);
            }
    writeFile(path, {density, temperature, heat, flame, vel, cd});
}

void writeFarApartVoxels(const std::string& path) {
    auto density = named<openvdb::FloatGrid>(
        "density", openvdb::math::Transform::createLinearTransform(), 0.0f);
    density->tree().setValue(Coord(0, 0, 0), 1.0f);
    // The file holds just two leaves, but the box around them has 1101^3, about 1.33 billion,
    // voxels: more than 5 GB as dense floats.
    density->tree().setValue(Coord(1100, 1100, 1100), 1.0f);
    writeFile(path, {density});
}

void writeFrustum(const std::string& path) {
    // The taper of 0.5 makes the voxel size change with depth, so no single linear matrix can
    // describe this transform.
    openvdb::math::Transform::Ptr t = openvdb::math::Transform::createFrustumTransform(
        openvdb::BBoxd(openvdb::Vec3d(0), openvdb::Vec3d(16)), 0.5, 2.0, 1.0);
    auto density = named<openvdb::FloatGrid>("density", t, 0.0f);
    density->tree().setValue(Coord(1, 1, 1), 1.0f);
    writeFile(path, {density});
}

// storage indexes the compression table below and must lie in 0..kStorageVariants - 1.
void writeStorageVariant(const std::string& path, int storage) {
    openvdb::math::Transform::Ptr t = openvdb::math::Transform::createLinearTransform(0.5);
    auto density = named<openvdb::FloatGrid>("density", t, 0.0f);
    auto d = density->getAccessor();
    // x runs over 0..11 and so crosses the leaf boundary at 8, which gives the two leaves.
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 3; ++y) d.setValue(Coord(x, y, 1), wave(x, y, 1));
    d.setValueOff(Coord(2, 2, 2), 0.5f);
    // Level 1 is a tile of 8^3 voxels, here x 128..135, well away from the two leaves.
    density->tree().addTile(1, Coord(128, 0, 0), 2.0f, true);
    auto vel = named<openvdb::Vec3SGrid>("vel", t, openvdb::Vec3s(0.0f));
    vel->tree().setValue(Coord(1, 2, 3), openvdb::Vec3s(1.0f, 2.0f, 3.0f));
    vel->tree().setValue(Coord(9, 2, 3), openvdb::Vec3s(-1.0f, 0.5f, 0.0f));
    auto count = named<openvdb::Int32Grid>("count", t, 0);
    count->tree().setValue(Coord(1, 2, 3), 7);
    auto flags = named<openvdb::BoolGrid>("flags", t, false);
    flags->tree().setValue(Coord(1, 2, 3), true);
    // Active but false: in a bool grid the state and the value are stored separately, and this
    // voxel tells them apart.
    flags->tree().setValueOn(Coord(4, 2, 3), false);
    auto mask = named<openvdb::MaskGrid>("mask", t, false);
    mask->tree().setValueOn(Coord(1, 2, 3));
    // This changes how floats are written, not the grids in memory. Values read back from such a
    // file are rounded to half precision, so compare with GridTruth of the file rather than with
    // wave.
    if (storage == 3) {
        density->setSaveFloatAsHalf(true);
        vel->setSaveFloatAsHalf(true);
    }
    openvdb::initialize();
    openvdb::io::File file(path);
    const std::uint32_t compression[kStorageVariants] = {
        openvdb::io::COMPRESS_BLOSC | openvdb::io::COMPRESS_ACTIVE_MASK,
        openvdb::io::COMPRESS_ZIP | openvdb::io::COMPRESS_ACTIVE_MASK, openvdb::io::COMPRESS_NONE,
        openvdb::io::COMPRESS_BLOSC | openvdb::io::COMPRESS_ACTIVE_MASK};
    // Has to precede write, which uses the flags set at that time. Storage 0 and 3 have the same
    // flags and differ just in the halves chosen above.
    file.setCompression(compression[storage]);
    file.write({density, vel, count, flags, mask});
}

// Keeps OpenVDB types out of the header.
struct GridTruth::Impl {
    openvdb::GridBase::Ptr grid;
};

GridTruth::GridTruth(const std::string& path, const std::string& gridName) : impl_(new Impl) {
    openvdb::initialize();
    openvdb::io::File file(path);
    // false turns delayed loading off: the values are read now, and the grid stays usable once the
    // local File is gone.
    file.open(false);
    impl_->grid = file.readGrid(gridName);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
GridTruth::~GridTruth() = default;

// The grid's type is tested before each static_cast. Scalar grids ignore component, while vector
// grids index with it unchecked. An inactive voxel gives its stored value, and one without a node
// gives the tile value or background.
float GridTruth::value(int component, const Index3& voxel) const {
    const Coord c(voxel[0], voxel[1], voxel[2]);
    const openvdb::GridBase& g = *impl_->grid;
    if (g.isType<openvdb::FloatGrid>())
        return static_cast<const openvdb::FloatGrid&>(g).getConstAccessor().getValue(c);
    if (g.isType<openvdb::Vec3SGrid>())
        return static_cast<const openvdb::Vec3SGrid&>(g).getConstAccessor().getValue(c)[component];
    if (g.isType<openvdb::Vec3DGrid>())
        return static_cast<float>(
            static_cast<const openvdb::Vec3DGrid&>(g).getConstAccessor().getValue(c)[component]);
    if (g.isType<openvdb::DoubleGrid>())
        return static_cast<float>(
            static_cast<const openvdb::DoubleGrid&>(g).getConstAccessor().getValue(c));
    if (g.isType<openvdb::Int32Grid>())
        return static_cast<float>(
            static_cast<const openvdb::Int32Grid&>(g).getConstAccessor().getValue(c));
    if (g.isType<openvdb::MaskGrid>())
        return static_cast<const openvdb::MaskGrid&>(g).getConstAccessor().isValueOn(c) ? 1.0f
                                                                                        : 0.0f;
    // Other kinds, such as a bool grid, end here; NaN compares unequal to any number, so they
    // cannot pass for a match.
    return NAN;
}

// Both ends of the box are included, and an empty box gives an empty vector. The value of (x, y,
// z) is at (x - min[0]) + nx * ((y - min[1]) + ny * (z - min[2])), with nx and ny from box.dims().
std::vector<float> GridTruth::dense(int component, const IndexBox& box) const {
    std::vector<float> out;
    for (int z = box.min[2]; z <= box.max[2]; ++z)
        for (int y = box.min[1]; y <= box.max[1]; ++y)
            for (int x = box.min[0]; x <= box.max[0]; ++x)
                out.push_back(value(component, {x, y, z}));
    return out;
}

std::vector<float> GridTruth::centred(int component, const IndexBox& box) const {
    std::vector<float> out;
    for (int z = box.min[2]; z <= box.max[2]; ++z)
        for (int y = box.min[1]; y <= box.max[1]; ++y)
            for (int x = box.min[0]; x <= box.max[0]; ++x) {
                // component picks the axis to step along, so it must be 0..2 here; -1 is not
                // allowed. At the upper end of the box this reads one voxel beyond it, which may
                // be background: a face of 4 next to a background of 0 gives 2.
                Index3 next = {x, y, z};
                next[component] += 1;
                out.push_back((value(component, {x, y, z}) + value(component, next)) * 0.5f);
            }
    return out;
}

std::array<double, 3> GridTruth::indexToWorld(const Index3& voxel) const {
    const openvdb::Vec3d w =
        impl_->grid->transform().indexToWorld(Coord(voxel[0], voxel[1], voxel[2]));
    return {w[0], w[1], w[2]};
}

// Active tiles count with their full extent, and inactive values do not count.
IndexBox GridTruth::activeBox() const {
    const CoordBBox b = impl_->grid->evalActiveVoxelBoundingBox();
    IndexBox out;
    // OpenVDB's empty box has extreme integer corners, on which dims() would overflow; the default
    // IndexBox has dims of 0 instead.
    if (b.empty()) return out;
    out.min = {b.min().x(), b.min().y(), b.min().z()};
    out.max = {b.max().x(), b.max().y(), b.max().z()};
    return out;
}

// The empty checks are needed because a default box still has corners 0 and -1: merged by min and
// max with 5..9 it would give 0..9.
IndexBox unite(const IndexBox& a, const IndexBox& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    IndexBox out;
    for (int i = 0; i < 3; ++i) {
        out.min[i] = std::min(a.min[i], b.min[i]);
        out.max[i] = std::max(a.max[i], b.max[i]);
    }
    return out;
}

GridFacts gridFacts(const std::string& path, const std::string& gridName) {
    openvdb::initialize();
    openvdb::io::File file(path);
    file.open(false);
    // The cast gives null for a grid that is not a float grid. The facts then keep their defaults
    // and a null grid, on which active() and value() must not be called.
    openvdb::FloatGrid::Ptr grid =
        openvdb::gridPtrCast<openvdb::FloatGrid>(file.readGrid(gridName));
    GridFacts facts;
    if (!grid) return facts;
    facts.gridClass = openvdb::GridBase::gridClassToString(grid->getGridClass());
    facts.background = grid->background();
    // Counts the voxels inside active tiles too, whereas leafCount leaves tiles out.
    facts.activeVoxels = static_cast<long long>(grid->activeVoxelCount());
    facts.leaves = static_cast<long long>(grid->tree().leafCount());
    // Stored from a FloatGrid pointer, which lets active() and value() cast the void pointer
    // straight back to FloatGrid. It also keeps the grid alive as long as the facts.
    facts.grid = grid;
    return facts;
}

bool GridFacts::active(const Index3& v) const {
    return static_cast<const openvdb::FloatGrid*>(grid.get())
        ->getConstAccessor()
        .isValueOn(Coord(v[0], v[1], v[2]));
}

float GridFacts::value(const Index3& v) const {
    return static_cast<const openvdb::FloatGrid*>(grid.get())
        ->getConstAccessor()
        .getValue(Coord(v[0], v[1], v[2]));
}

}  // namespace vdbtest
