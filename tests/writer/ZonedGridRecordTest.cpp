// Grid channels written as zoned records: slabs of whole layers along z sharing the channel's
// quantisation step, single records for small channels and on request, and what decodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cachefile/CodecRecord.h"
#include "codec/RecordBytes.h"
#include "codec/SGCompressor.h"
#include "jobs/TaskPool.h"

namespace {

using osk::codec::readF32;
using osk::codec::readI32;
using osk::codec::readU16;

// x runs fastest, then y, then z, so a slab of whole layers is one unbroken run of cells. The
// lower half in z is all zeros, which gives slabs that can be stored as constants, while the upper
// half varies and has to be coded.
std::vector<float> field(int nx, int ny, int nz) {
    std::vector<float> v(std::size_t(nx) * ny * nz);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v[(std::size_t(z) * ny + y) * nx + x] =
                    z < nz / 2 ? 0.0f : std::sin(0.1f * x) * std::cos(0.2f * y) + 0.05f * z;
    return v;
}

TEST(ZonedGridRecord, SlabsShareTheChannelsStepAndDecodeWithinIt) {
    const int nx = 32, ny = 16, nz = 40;
    const std::vector<float> v = field(nx, ny, nz);
    const std::int32_t dims[3] = {nx, ny, nz};
    CodecSettings settings;
    settings.zoneCells = std::int64_t(nx) * ny * 6;  // six layers a zone: 7 zones, the last of 4
    osk::jobs::TaskPool pool(3);
    // Runs once without a pool and once with one; the same checks must hold both ways.
    for (osk::jobs::TaskPool* p : {static_cast<osk::jobs::TaskPool*>(nullptr), &pool}) {
        // The previous pool is kept and put back right after encoding, so the decoding below does
        // not run on the local one.
        osk::jobs::TaskPool* had = osk::jobs::exchangeTaskPool(p);
        ByteArray record;
        ASSERT_TRUE(encodeGridRecord(v.data(), dims, settings, record));
        osk::jobs::exchangeTaskPool(had);
        const auto* r = reinterpret_cast<const std::uint8_t*>(record.Data());
        ASSERT_EQ(readU16(r), 0xFC02);
        ASSERT_EQ(readU16(r + 2), 7);
        // The header is a marker and a zone count of 2 bytes each, then 7 start cells and 7
        // offsets of 4 bytes: 4 + 56 = 60. The offsets count from its end.
        const std::uint8_t* area = r + 4 + 8 * 7;
        float lo = 0.0f, hi = 0.0f;
        for (float x : v) lo = std::min(lo, x), hi = std::max(hi, x);
        const float step = (hi - lo) / 65536.0f;
        for (int k = 0; k < 7; ++k) {
            // Starts are cell numbers, not layers: zone 6 starts at 32 * 16 * 6 * 6 = 18432.
            EXPECT_EQ(readI32(r + 4 + 4 * k), nx * ny * 6 * k);
            const std::uint8_t* zone = area + readI32(r + 4 + 4 * 7 + 4 * k);
            ASSERT_EQ(readU16(zone), 0xFC01);
            const int layers = k == 6 ? 4 : 6;
            if (zone[2] == 2) {  // coded: dims[2] of the slab, and the channel's step
                EXPECT_EQ(readI32(zone + 11), layers);
                // The record holds the inverse of the step. A zone that used its own smaller range
                // would store another number here.
                EXPECT_FLOAT_EQ(readF32(zone + 15), 1.0f / step);
            } else {  // the slabs of zeros: constant records
                EXPECT_EQ(zone[2], 1);
                EXPECT_EQ(readI32(zone + 3), nx * ny * layers);
            }
        }
        // Filled with -1 so that cells the decoder never wrote stand out, above all in the half
        // that should be 0.
        std::vector<float> out(v.size(), -1.0f);
        SGCompressor<3> codec;
        ASSERT_TRUE(codec.Decompress(record.Data(), record.Count(), out.data(),
                                     std::int64_t(out.size())));
        for (std::size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(out[i], v[i], step) << i;
    }
}

TEST(ZonedGridRecord, SmallChannelsAndZoneCellsZeroGiveSingleRecords) {
    const int nx = 16, ny = 16, nz = 16;
    const std::vector<float> v = field(nx, ny, nz);
    const std::int32_t dims[3] = {nx, ny, nz};
    struct Case {
        std::int64_t zoneCells;
        std::uint16_t marker;
    };
    // The channel has 4096 cells. With 2049 a zone there are not two full zones, so it stays
    // single; with 2048 there are exactly two and it is split.
    const Case cases[] = {
        {0, 0xFC01},                    // single records asked for
        {nx * ny * nz / 2 + 1, 0xFC01},  // fewer than two zones' worth
        {nx * ny * nz / 2, 0xFC02},
        {1, 0xFC02},  // less than a layer: one layer a zone
    };
    for (const Case& c : cases) {
        CodecSettings settings;
        settings.zoneCells = c.zoneCells;
        ByteArray record;
        ASSERT_TRUE(encodeGridRecord(v.data(), dims, settings, record));
        EXPECT_EQ(readU16(reinterpret_cast<const std::uint8_t*>(record.Data())), c.marker)
            << c.zoneCells;
        if (c.zoneCells == 1) {
            // A layer is never cut: the 1 cell asked for is raised to the 256 of a layer, which
            // gives 16 zones for 16 layers.
            EXPECT_EQ(readU16(reinterpret_cast<const std::uint8_t*>(record.Data()) + 2), nz);
        }
    }
}

}  // namespace
