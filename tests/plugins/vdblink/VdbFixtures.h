// OpenVDB files for the plug-in's tests, written by OpenVDB itself, and OpenVDB's own answers
// about them (values through a value accessor, positions through indexToWorld). Only
// VdbFixtures.cpp includes OpenVDB, so the tests compile quickly.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vdbtest {

using Index3 = std::array<int, 3>;

struct IndexBox {
    Index3 min{{0, 0, 0}};
    Index3 max{{-1, -1, -1}};
    bool empty() const { return max[0] < min[0] || max[1] < min[1] || max[2] < min[2]; }
    Index3 dims() const { return {max[0] - min[0] + 1, max[1] - min[1] + 1, max[2] - min[2] + 1}; }
};

// A fog volume: float "density" (fog class, an inactive voxel holding a value), float
// "temperature" (background 0.25, an active 8^3 tile) and Vec3f "vel"; all under one rotated,
// scaled (voxel size 0.5) and translated linear transform, active boxes offset from the origin.
void writeFogVolume(const std::string& path);
// Float grids "vel.x", "vel.y", "vel.z" and "density", voxel size 0.25 and an offset.
void writeScalarVelocity(const std::string& path);
// One grid of each kind, in an order that is not alphabetical: "temperature" (float), "vel"
// (Vec3f), "density" (float), "surface" (float level set), "count" (int32), "mask" (mask),
// "heat" (double), "dir" (Vec3d).
void writeMixedKinds(const std::string& path);
// "density" (float, voxel size 0.1) active over (0..31)^3; at velocityVoxelSize, a staggered
// Vec3f "tiles" of eight active 8^3 tiles over (0..15)^3, each of its own value, "leaves" the same
// grid with its tiles made voxels, and a mask "mask" with voxel (3, 3, 3) on.
void writeTiledVelocity(const std::string& path, double velocityVoxelSize);
// A pyro export as simulation tools write it: float "density" (fog volume), "temperature",
// "heat" and "flame" over index (0..15)^3 at voxel size 0.5, Vec3f "Cd" over (0..7)^3, and a
// staggered Vec3f "vel" at twice the voxel size over (-1..8)^3 whose faces hold pyroVelocity at
// the faces' world positions. Both transforms put index 0 at world (1, -2, 0.25).
void writePyroExport(const std::string& path);
// The velocity field of writePyroExport, linear in world space (so that centring and trilinear
// resampling reproduce it exactly).
std::array<double, 3> pyroVelocity(const std::array<double, 3>& world);
// Two active voxels of "density", 1100 voxels apart along each axis.
void writeFarApartVoxels(const std::string& path);
// "density" under a frustum transform.
void writeFrustum(const std::string& path);
// Small frames in each way OpenVDB stores values, for damage sweeps: "density" (float, two
// leaves, one with an inactive value, and an active tile), "vel" (Vec3f), "count" (int32),
// "flags" (bool) and "mask" (mask), written with blosc and active-value masks (storage 0, the
// default), zlib and masks (1), no compression (2), and blosc with floats as halves (3).
void writeStorageVariant(const std::string& path, int storage);
constexpr int kStorageVariants = 4;

// OpenVDB's view of one grid of a file.
class GridTruth {
public:
    GridTruth(const std::string& path, const std::string& gridName);
    ~GridTruth();
    // getValue of a voxel (component 0..2 of a vector grid; -1 for a scalar grid).
    float value(int component, const Index3& voxel) const;
    // Every value over box, x fastest, then y, then z.
    std::vector<float> dense(int component, const IndexBox& box) const;
    // A staggered grid's component at the voxel centres, (face(v) + face(v + e_c)) * 0.5 in
    // float, over box.
    std::vector<float> centred(int component, const IndexBox& box) const;
    std::array<double, 3> indexToWorld(const Index3& voxel) const;
    IndexBox activeBox() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

IndexBox unite(const IndexBox& a, const IndexBox& b);

// What OpenVDB says of a float grid of a file beyond its values.
struct GridFacts {
    std::string gridClass;  // OpenVDB's name of it: "level set", "fog volume", "unknown" ...
    float background = 0.0f;
    long long activeVoxels = 0;
    long long leaves = 0;
    bool active(const Index3& voxel) const;
    float value(const Index3& voxel) const;
    std::shared_ptr<void> grid;  // the grid itself
};
GridFacts gridFacts(const std::string& path, const std::string& gridName);

}  // namespace vdbtest
