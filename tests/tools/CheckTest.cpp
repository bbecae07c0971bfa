// osk check: every faulty record of a frame, named as the file stores it; decoded values
// against the stored ranges; damage to the trailer and framing that the reader does not notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "frame/MirelanFrame.h"
#include "support/CacheFileBuilder.h"
#include "tests/tools/ToolRun.h"

using namespace osk::test;

namespace {

// Adds nothing to the shared sample sequence but a suite name of its own.
class OskCheck : public SampleSequence {};

// Picks the report lines of one file and cuts the "path: " prefix, so "a.osk: ok" gives "ok" for
// a.osk. The 2 is the length of the colon and the space.
std::vector<std::string> linesOf(const Outcome& r, const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : lines(r.out))
        if (line.rfind(path + ": ", 0) == 0) out.push_back(line.substr(path.size() + 2));
    return out;
}

}  // namespace

TEST_F(OskCheck, CountsGridRecordsAndParticleChannelsApart) {
    Outcome r = runTool({"check", pattern()});
    EXPECT_EQ(r.status, 0) << r.out;
    // One line for each of the three frames of the sequence.
    EXPECT_EQ(lines(r.out).size(), 3u) << r.out;
    EXPECT_EQ(linesOf(r, frame(1)),
              std::vector<std::string>{"ok, 7 grid records and 9 particle channels decoded"});
}

TEST_F(OskCheck, ReportsEveryFaultyRecordByTheNameItIsStoredUnder) {
    // 16 bytes in the middle of the vel.z record and of the packed colour record.
    std::string bytes = readFile(frame(2));
    std::int32_t words;
    // recordPayload returns where the payload starts and sets words to its length in 4-byte words.
    // Twice that number is therefore half the payload in bytes: for 100 words, 400 bytes long, the
    // damage starts at byte 200.
    std::size_t velz = recordPayload(bytes, 6, words);
    overwrite(bytes, velz + 2 * std::size_t(words), 16);
    std::size_t colour = recordPayload(bytes, 18, words);
    overwrite(bytes, colour + 2 * std::size_t(words), 16);
    std::string path = dir().write("two-faults.osk", bytes);
    // The intact frame in the same run shows that the faults stay with their own file, while the
    // status 1 holds for the whole run.
    Outcome r = runTool({"check", path, frame(1)});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> faults = linesOf(r, path);
    // Exactly two faults, in the order vel.z, then packed colour; the assertion also guards the
    // indexing below.
    ASSERT_EQ(faults.size(), 2u) << r.out;
    EXPECT_EQ(faults[0].rfind("damaged: vel.z: ", 0), 0u) << faults[0];
    EXPECT_TRUE(has(faults[0], "outside the stored range")) << faults[0];
    EXPECT_EQ(faults[1].rfind("damaged: packed.colour (zlib) does not decode", 0), 0u) << faults[1];
    // Speed and red are not stored under those names here, so the faults must not show up a second
    // time as theirs.
    EXPECT_FALSE(has(r.out, "damaged: speed") || has(r.out, "damaged: red")) << r.out;
    EXPECT_EQ(linesOf(r, frame(1)).size(), 1u);
}

TEST_F(OskCheck, ALostTrailerIsDamageAndUnreadBytesAWarning) {
    std::string flipped = damaged("flipped.osk", [](std::string& b) {
        // Inverting all bits changes each of the last 8 bytes, whatever they held.
        for (std::size_t i = b.size() - 8; i < b.size(); ++i) b[i] = static_cast<char>(~b[i]);
    });
    // 12 bytes from the end is offset 8 in the 20-byte trailer, where the version is stored; the
    // highest version among the samples is 4.
    std::string newer = damaged("newer.osk", [](std::string& b) { b[b.size() - 12] = 5; });
    // A frame with no chunk area, followed by the 9 bytes of "left over"; nothing is missing from
    // it, so it earns a warning and still counts as ok.
    std::string plain =
        dir().write("tail.osk", CacheFileBuilder()
                                    .magic()
                                    .mask(1u << 2)
                                    .grid(2, 2, 1, channelRecord(2, constantRecord(4, 1)))
                                    .end()
                                    .raw("left over")
                                    .bytes());
    Outcome r = runTool({"check", flipped, newer, plain});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> out = linesOf(r, flipped);
    ASSERT_EQ(out.size(), 1u) << r.out;
    // The reader itself refuses a chunk area without its trailer.
    EXPECT_EQ(out[0].rfind("damaged: the trailer is missing or damaged (the file of ", 0), 0u)
        << out[0];
    EXPECT_TRUE(has(out[0],
                    "the particles, value ranges and comment of its chunk area cannot be "
                    "read [Chunk area without its trailer"))
        << out[0];
    out = linesOf(r, newer);
    ASSERT_EQ(out.size(), 1u) << r.out;
    EXPECT_TRUE(has(out[0], "damaged: the trailer's version is 5")) << out[0];
    EXPECT_EQ(linesOf(r, plain),
              (std::vector<std::string>{
                  "warning: 9 bytes behind the tag stream (from byte 56) are never read",
                  "ok, 1 grid record and 0 particle channels decoded, 1 warning"}));
    // Checked alone, the file with only a warning gives status 0; the 1 above came from the two
    // damaged files.
    EXPECT_EQ(runTool({"check", plain}).status, 0);
}

TEST_F(OskCheck, NamesTheFaultOfDamagedFilesOfEveryKind) {
    // Mask and record block are passed separately so that a case can make them disagree, such as a
    // mask bit with no record.
    auto plainFrame = [](const std::vector<std::int32_t>& block, std::uint32_t mask) {
        return CacheFileBuilder().magic().mask(mask).grid(2, 2, 1, block).end().bytes();
    };
    // One group of one particle whose positions are the zlib stream `stored`.
    auto particles = [](const std::string& stored) {
        CacheFileBuilder f(4);
        f.magic().end().dataOffsetWord();
        // After the 8 zero bytes come the channel count 1, channel 0, method 1 and the length of
        // the stream, in the order the reader expects them. The length is the true size of the
        // stored bytes, so the fault lies in the stream and not in the framing.
        f.chunk(1002, CacheFileBuilder()
                          .i32(1)
                          .str("foam")
                          .i32(0)
                          .i32(1)
                          .raw(std::string(8, '\0'))
                          .i32(1)
                          .i32(0)
                          .i32(1)
                          .i32(static_cast<std::int32_t>(stored.size()))
                          .raw(stored)
                          .bytes());
        f.endChunks().trailer();
        return f.bytes();
    };
    std::string bytes = readFile(frame(1));
    // Here fault is the text that the first report line must begin with; what follows it may vary.
    struct Case {
        const char* name;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"cut", bytes.substr(0, bytes.size() / 2), "damaged: truncated at byte "},
        {"no magic", "X" + bytes.substr(1),
         "damaged: not a frame: it does not begin with \"OSKA\""},
        {"no end tag", CacheFileBuilder().magic().frameNumber(1).bytes(),
         "damaged: truncated at byte 12: it ends inside the tag stream, which has no end [0]"},
        {"unknown method", plainFrame(channelRecord(2, std::string("\x01\xFC\x09", 3)), 1u << 2),
         "damaged: smoke (unknown method 9) does not decode [Invalid cache file!!!]"},
        {"record past the block",
         plainFrame(channelRecordWithLength(2, 40, constantRecord(4, 1)), 0),
         "damaged: smoke: its record reaches past the record block"},
        {"mask without record", plainFrame({}, 1u << 4),
         "damaged: vel.x: the channel mask holds it, but no record is stored"},
        {"particle stream cut", particles("x\x9c\x01"),
         "damaged: group foam: position (zlib) does not decode"},
        {"missing", "", "cannot be read: no such file"},
    };
    for (const Case& c : cases) {
        // The "missing" case only gets a path and no file is written, so its empty bytes are not
        // used.
        std::string path = std::string(c.name) == "missing"
                               ? dir().file("missing.osk")
                               : dir().write(std::string("damaged-") + c.name + ".osk", c.bytes);
        Outcome r = runTool({"check", path});
        EXPECT_EQ(r.status, 1) << c.name;
        std::vector<std::string> out = linesOf(r, path);
        ASSERT_FALSE(out.empty()) << c.name << ": " << r.out;
        EXPECT_EQ(out[0].rfind(c.fault, 0), 0u) << c.name << ": " << out[0];
    }
}

// Seeded damage over a sample frame: every file whose trailer changed, and every file whose
// decoded values leave the ranges it stores (by far more than any quantisation), is reported
// damaged.
TEST_F(OskCheck, ReportsEveryChangedTrailerAndValuesFarOutsideTheirRanges) {
    const std::string original = readFile(frame(3));
    // Length of the trailer in bytes; it steers where damage falls and which bytes are compared
    // below.
    const std::size_t trailer = 20;
    // The fixed seed makes a failure repeatable with the same build, and the index i in the
    // messages identifies the file.
    std::mt19937 rng(20240611);
    int changedTrailers = 0, farOutside = 0;
    for (int i = 0; i < 160; ++i) {
        std::string bytes = original;
        // The upper bound is exclusive, so at(0, size) never gives a position past the last byte.
        auto at = [&](std::size_t lo, std::size_t hi) {
            return std::uniform_int_distribution<std::size_t>(lo, hi - 1)(rng);
        };
        // Each kind of damage gets 40 of the 160 files.
        switch (i % 4) {
            case 0:  // a bit of the trailer
                bytes[at(bytes.size() - trailer, bytes.size())] ^=
                    static_cast<char>(1u << (rng() % 8));
                break;
            case 1:  // 16 bytes anywhere before it
                // The bound leaves room for all 16 bytes, so this kind never touches the trailer.
                overwrite(bytes, at(0, bytes.size() - trailer - 16), 16);
                break;
            case 2:  // one byte anywhere
                bytes[at(0, bytes.size())] = static_cast<char>(rng());
                break;
            default:  // cut short
                bytes.resize(at(bytes.size() / 2, bytes.size()));
                break;
        }
        // A random byte can equal the one it replaces; such a file is not damaged and proves
        // nothing.
        if (bytes == original) continue;
        // The size test comes first because the subtraction after it would wrap for a file shorter
        // than 20 bytes.
        bool trailerChanged =
            bytes.size() < trailer || bytes.compare(bytes.size() - trailer, trailer, original,
                                                    original.size() - trailer, trailer) != 0;
        std::string path = dir().write("sweep-" + std::to_string(i) + ".osk", bytes);
        bool outside = false;
        MirelanFrameData f;
        // The frame is read directly, apart from the tool, to find out what its values are. If the
        // import fails, outside stays false and only the trailer decides what is expected.
        if (f.ImportOsk(path.c_str(), true, false) == 0) {
            for (int k = 0; k < 32 && !outside; ++k) {
                // Written as a negation so that a NaN limit is skipped as well as an empty range.
                if (!(f.rangeMax[k] > f.rangeMin[k]) || k == 3) continue;
                const float* v = f.channelData(k);
                // A tenth of the range on either side: for 0 to 2, only values below -0.2 or above
                // 2.2 count as outside.
                double margin = 0.1 * (f.rangeMax[k] - f.rangeMin[k]);
                for (std::int64_t c = 0; v && c < f.cellCount() && !outside; ++c)
                    outside = std::isfinite(v[c]) &&
                              (v[c] < f.rangeMin[k] - margin || v[c] > f.rangeMax[k] + margin);
            }
        }
        changedTrailers += trailerChanged;
        farOutside += outside;
        Outcome r = runTool({"check", path});
        ASSERT_TRUE(r.status == 0 || r.status == 1) << i;
        // The rule works one way only. A file that meets neither condition may be reported or not,
        // as damage elsewhere can go either way.
        if (trailerChanged || outside) {
            EXPECT_TRUE(r.status == 1 && has(r.out, ": damaged: "))
                << "damage " << i << (trailerChanged ? ", trailer changed" : "")
                << (outside ? ", values outside" : "") << ": " << r.out;
        }
    }
    // The sweep meets both kinds of damage often.
    EXPECT_GT(changedTrailers, 60) << changedTrailers;
    EXPECT_GT(farOutside, 10) << farOutside;
}
