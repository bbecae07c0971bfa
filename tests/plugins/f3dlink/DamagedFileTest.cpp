// Damaged and foreign files: each fault gives its result, leaves the frame as it was, and
// never crashes or allocates for what the file merely claims.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <random>

#include "F3dLinkPlugin.h"
#include "Field3dWriter.h"
#include "SweepLimits.h"
#include "support/Damage.h"
#include "support/TempDir.h"

namespace f3dtest {
namespace {

const Box kBox = {0, 0, 0, 5, 4, 3};  // 6 x 5 x 4
constexpr int kCells = 120;

std::vector<double> values(std::size_t n) {
    return std::vector<double>(n, 0.5);
}

std::string writeSound(const osk::test::TempDir& dir) {
    std::string path = dir.file("sound.f3d");
    Field3dWriter w(path);
    Matrix4 m = Matrix4::identity();
    m.m[3][2] = 4.0;
    w.matrixPartition("fluid.0", m);
    auto v = [](int x, int y, int z, int) { return 0.25 * (x + y + z); };
    w.dense("density", kBox, kBox, 1, Precision::Float, v);
    w.sparse(
        "fuel", kBox, kBox, 1, Precision::Half, 1, v, [](int bi, int, int) { return bi != 1; },
        [](int, int) { return 0.0; });
    w.mac("v_mac", kBox, kBox, Precision::Float, [](int, int, int, int) { return 1.0; });
    return path;
}

struct Damage {
    const char* what;
    const char* object;  // edited object below the root
    std::function<void(hid_t)> edit;
    const char* layer;  // the mapped layer
    int result;
};

TEST(F3dLinkDamagedFiles, EachFaultGivesItsResultAndLeavesTheFrameAlone) {
    ASSERT_TRUE(F3dLinkPlugin::instance().ready());
    const Damage cases[] = {
        {"dense data one value short", "fluid.0/density",
         [](hid_t g) {
             writeValues(g, "data", Precision::Float, values(kCells - 1), {kCells - 1});
         },
         "density", kDamaged},
        {"dense data missing", "fluid.0/density",
         [](hid_t g) { H5Ldelete(g, "data", H5P_DEFAULT); }, "density", kDamaged},
        {"data window beyond the data", "fluid.0/density",
         [](hid_t g) {
             writeIntAttribute(g, "data_window", {0, 0, 0, 6, 4, 3});
         },
         "density", kDamaged},
        {"data window of 2^33 voxels", "fluid.0/density",
         [](hid_t g) {
             writeIntAttribute(g, "data_window", {0, 0, 0, 65535, 65535, 1});
         },
         "density", kDamaged},
        {"data window of 2^30 voxels, data of 120", "fluid.0/density",
         [](hid_t g) {
             writeIntAttribute(g, "data_window", {0, 0, 0, 1023, 1023, 1023});
         },
         "density", kDamaged},
        {"data declared far larger than stored", "fluid.0/density",
         [](hid_t g) {
             H5Ldelete(g, "data", H5P_DEFAULT);
             hsize_t n = hsize_t(1) << 30, chunk = 1 << 16;
             hid_t space = H5Screate_simple(1, &n, nullptr);
             hid_t create = H5Pcreate(H5P_DATASET_CREATE);
             H5Pset_chunk(create, 1, &chunk);
             H5Dclose(
                 H5Dcreate2(g, "data", H5T_IEEE_F32LE, space, H5P_DEFAULT, create, H5P_DEFAULT));
             H5Pclose(create);
             H5Sclose(space);
             writeIntAttribute(g, "data_window", {0, 0, 0, 1023, 1023, 1023});
         },
         "density", kDamaged},
        {"deflated chunk inflating short", "fluid.0/density",
         [](hid_t g) {
             // A sound zlib stream of 100 bytes in a chunk of 60 floats (240 bytes).
             H5Ldelete(g, "data", H5P_DEFAULT);
             hsize_t n = kCells, chunk = 60;
             hid_t space = H5Screate_simple(1, &n, nullptr);
             hid_t create = H5Pcreate(H5P_DATASET_CREATE);
             H5Pset_chunk(create, 1, &chunk);
             H5Pset_deflate(create, 9);
             hid_t d =
                 H5Dcreate2(g, "data", H5T_IEEE_F32LE, space, H5P_DEFAULT, create, H5P_DEFAULT);
             std::vector<unsigned char> plain(100, 7), packed(256);
             uLongf size = packed.size();
             compress2(packed.data(), &size, plain.data(), plain.size(), 9);
             for (hsize_t origin : {hsize_t(0), hsize_t(60)})
                 H5Dwrite_chunk(d, H5P_DEFAULT, 0, &origin, size, packed.data());
             H5Dclose(d);
             H5Pclose(create);
             H5Sclose(space);
         },
         "density", kDamaged},
        {"extents max below min", "fluid.0/density",
         [](hid_t g) {
             writeIntAttribute(g, "extents", {0, 0, 0, 5, -1, 3});
         },
         "density", kDamaged},
        {"extents of five values", "fluid.0/density",
         [](hid_t g) {
             writeIntAttribute(g, "extents", {0, 0, 0, 5, 4});
         },
         "density", kDamaged},
        {"8 bits per component", "fluid.0/density",
         [](hid_t g) { writeIntAttribute(g, "bits_per_component", {8}); }, "density",
         kUnsupportedLayer},
        {"data of strings", "fluid.0/density",
         [](hid_t g) {
             H5Ldelete(g, "data", H5P_DEFAULT);
             hsize_t n = kCells;
             hid_t type = H5Tcopy(H5T_C_S1);
             H5Tset_size(type, 4);
             hid_t space = H5Screate_simple(1, &n, nullptr);
             std::vector<char> text(4 * kCells, 'a');
             hid_t d = H5Dcreate2(g, "data", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
             H5Dwrite(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data());
             H5Dclose(d);
             H5Sclose(space);
             H5Tclose(type);
         },
         "density", kDamaged},
        {"data behind an external link", "fluid.0/density",
         [](hid_t g) {
             H5Ldelete(g, "data", H5P_DEFAULT);
             H5Lcreate_external("other.f3d", "/fluid.0/density/data", g, "data", H5P_DEFAULT,
                                H5P_DEFAULT);
         },
         "density", kDamaged},
        {"sparse block_res off by one", "fluid.0/fuel",
         [](hid_t g) {
             writeIntAttribute(g, "block_res", {3, 3, 3});
         },
         "fuel", kDamaged},
        {"sparse num_blocks beyond block_res", "fluid.0/fuel",
         [](hid_t g) { writeIntAttribute(g, "num_blocks", {19}); }, "fuel", kDamaged},
        {"sparse occupied count beyond the flags", "fluid.0/fuel",
         [](hid_t g) { writeIntAttribute(g, "num_occupied_blocks", {13}); }, "fuel", kDamaged},
        {"sparse block order 31", "fluid.0/fuel",
         [](hid_t g) { writeIntAttribute(g, "block_order", {31}); }, "fuel", kDamaged},
        {"sparse block data missing", "fluid.0/fuel",
         [](hid_t g) { H5Ldelete(g, "data", H5P_DEFAULT); }, "fuel", kDamaged},
        {"sparse empty values short", "fluid.0/fuel",
         [](hid_t g) {
             writeValues(g, "block_empty_value_data", Precision::Half, values(17), {17});
         },
         "fuel", kDamaged},
        {"sparse flags short", "fluid.0/fuel",
         [](hid_t g) {
             H5Ldelete(g, "block_is_allocated_data", H5P_DEFAULT);
             hsize_t n = 17;
             hid_t space = H5Screate_simple(1, &n, nullptr);
             H5Dclose(H5Dcreate2(g, "block_is_allocated_data", H5T_STD_I8LE, space, H5P_DEFAULT,
                                 H5P_DEFAULT, H5P_DEFAULT));
             H5Sclose(space);
         },
         "fuel", kDamaged},
        {"mac u faces of the cell count", "fluid.0/v_mac",
         [](hid_t g) { writeValues(g, "u_data", Precision::Float, values(kCells), {kCells}); },
         "v_mac(y)", kDamaged},
        {"mac w faces missing", "fluid.0/v_mac",
         [](hid_t g) { H5Ldelete(g, "w_data", H5P_DEFAULT); }, "v_mac(x)", kDamaged},
        {"mapping type missing", "fluid.0/mapping", [](hid_t g) { H5Adelete(g, "mapping_type"); },
         "density", kDamaged},
        {"unknown mapping type", "fluid.0/mapping",
         [](hid_t g) { writeStringAttribute(g, "mapping_type", "CurvedFieldMapping"); }, "density",
         kUnsupportedMapping},
        {"matrix of 15 values", "fluid.0/mapping",
         [](hid_t g) { writeDoubleAttribute(g, "matrix_0", std::vector<double>(15, 1.0)); },
         "density", kDamaged},
        {"matrix holding NaN", "fluid.0/mapping",
         [](hid_t g) {
             std::vector<double> m(16, 0.0);
             m[5] = std::numeric_limits<double>::quiet_NaN();
             writeDoubleAttribute(g, "matrix_0", m, 2);
         },
         "density", kDamaged},
        {"negative time sample count", "fluid.0/mapping",
         [](hid_t g) { writeIntAttribute(g, "num_time_samples", {-1}); }, "density", kDamaged},
        {"two samples, second missing", "fluid.0/mapping",
         [](hid_t g) { writeIntAttribute(g, "num_time_samples", {2}); }, "density", kDamaged},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        osk::test::TempDir dir;
        std::string path = writeSound(dir);
        editObject(path, d.object, d.edit);
        TestFrame frame;
        EXPECT_EQ(d.result, importFrame(path, frame, {{"density", 1}, {d.layer, 2}}));
        EXPECT_TRUE(frame.untouched());
    }
}

TEST(F3dLinkDamagedFiles, FilesOfOtherKindsAreRefused) {
    osk::test::TempDir dir;
    struct Case {
        const char* what;
        std::string path;
        int result;
    } cases[] = {
        {"missing", dir.file("missing.f3d"), kCannotOpen},
        {"empty", dir.write("empty.f3d", ""), kCannotOpen},
        {"text", dir.write("text.f3d", "density 1 2 3\n"), kCannotOpen},
        // The Ogawa container's magic on a file too short for its header.
        {"Ogawa container", dir.write("ogawa.f3d", std::string("Ogawa\xff\x00\x01\0\0\0\0", 12)),
         kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFrame frame;
        EXPECT_EQ(c.result, importFrame(c.path, frame, {{"density", 2}}));
        EXPECT_TRUE(frame.untouched());
    }
}

// Every byte of a small sound file changed in turn: whatever HDF5 makes of it, the plug-in
// answers with a result (checked under the sanitizers for reads outside buffers).
TEST(F3dLinkDamagedFiles, ChangedAndCutBytesNeverCrash) {
    osk::test::TempDir dir;
    std::string sound = osk::test::readFile(writeSound(dir));
    ASSERT_FALSE(sound.empty());
    const std::vector<Mapping> all = {
        {"density", 2}, {"fuel", 10}, {"v_mac(x)", 4}, {"v_mac(y)", 5}, {"v_mac(z)", 6}};
    int succeeded = 0;
    // About 600 positions spread over the file, each changed on its own.
    const std::size_t step = sound.size() / 600 + 1;
    for (std::size_t at = 0; at < sound.size(); at += step) {
        std::string bytes = sound;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        std::string path = dir.write("changed.f3d", bytes);
        listChannels(path);
        TestFrame frame;
        int r = importFrame(path, frame, all);
        // Any result of the plug-in but out-of-memory: nothing in a file this small may make
        // the plug-in allocate beyond what it holds.
        EXPECT_TRUE(r == kOk || (r >= kCannotOpen && r <= kDamaged))
            << "byte " << at << " result " << r;
        succeeded += r == kOk;
    }
    for (std::size_t length : {sound.size() / 2, sound.size() - 1}) {
        std::string path = dir.write("cut.f3d", sound.substr(0, length));
        TestFrame frame;
        EXPECT_NE(kOk, importFrame(path, frame, all));
        EXPECT_TRUE(frame.untouched());
    }
    EXPECT_GT(succeeded, 0);  // changes in unused bytes leave a readable file
}

// HDF5 decodes an attribute message with the lengths it states: it steps over the datatype and
// the dataspace by their sizes and copies the values from where that lands, past the object
// header's chunk when a size claims more than the message holds (a crash in H5Aexists, found by
// the sweep below in 2 of 3000 files). Here the size of the dataspace, or of the datatype, of
// the density layer's "data_window" message (version 1, as HDF5 writes it for a Field3D file)
// is 61,000 bytes too large: the layer is not read.
TEST(F3dLinkDamagedFiles, AttributeMessagesClaimingMoreThanTheyHoldAreNotDecoded) {
    // Bytes 4 and 5 of the message hold the datatype's size, 6 and 7 the dataspace's.
    for (std::size_t sizeField : {std::size_t(6), std::size_t(4)}) {
        SCOPED_TRACE(sizeField == 6 ? "dataspace" : "datatype");
        osk::test::TempDir dir;
        std::string bytes = osk::test::readFile(writeSound(dir));
        const std::size_t name = bytes.find(std::string("data_window\0", 12));
        ASSERT_NE(name, std::string::npos);
        const std::size_t message = name - 8;
        ASSERT_EQ(bytes.substr(message, 4), std::string("\x01\x00\x0c\x00", 4));
        bytes[message + sizeField + 1] = '\xF0';
        const std::string path = dir.write("claims.f3d", bytes);
        EXPECT_EQ(listChannels(path).size(), 4u);  // fuel and the three faces of v_mac
        TestFrame frame;
        EXPECT_NE(kOk, importFrame(path, frame, {{"density", 2}}));
        EXPECT_TRUE(frame.untouched());
    }
}

// Seeded damage of every kind the osk sweep applies (bits, bytes, extreme words, cuts, bytes
// removed or inserted) over the whole file, HDF5's superblock, object headers, B-trees and heaps
// included: listing and import answer with a result. Checked under the sanitizers, with the
// address space capped in the normal build (SweepLimits.h). OSK_PLUGIN_SWEEP_FILES sets the
// number of files (300).
TEST(F3dLinkDamagedFiles, SeededDamageAnywhereGivesAResult) {
    osk::test::AddressSpaceLimit limit(std::uint64_t(3) << 30);
    osk::test::FrameCellLimit cells(1 << 22);
    osk::test::TempDir dir;
    const std::string sound = osk::test::readFile(writeSound(dir));
    ASSERT_FALSE(sound.empty());
    const std::vector<Mapping> all = {
        {"density", 2}, {"fuel", 10}, {"v_mac(x)", 4}, {"v_mac(y)", 5}, {"v_mac(z)", 6}};
    std::mt19937 rng(20261220);
    int succeeded = 0;
    const int files = osk::test::sweepSize("OSK_PLUGIN_SWEEP_FILES", 300);
    for (int i = 0; i < files; ++i) {
        std::string bytes = osk::test::damage(sound, rng);
        if (rng() % 4 == 0) bytes = osk::test::damage(bytes, rng);
        const std::string path = dir.write("damaged.f3d", bytes);
        listChannels(path);
        for (bool headerOnly : {false, true}) {
            TestFrame frame;
            const int r = importFrame(path, frame, all, headerOnly);
            EXPECT_TRUE(r == kOk || (r >= kCannotOpen && r <= kDamaged))
                << "file " << i << " result " << r;
            if (r != kOk) {
                EXPECT_TRUE(frame.untouched()) << "file " << i;
            }
            succeeded += r == kOk;
        }
    }
    EXPECT_GT(succeeded, 0);
}

}  // namespace
}  // namespace f3dtest
