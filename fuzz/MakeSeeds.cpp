// Writes small valid inputs for every fuzz target into <dir>/<target>/: records of each form,
// bit streams of both forms, zlib streams. libFuzzer starts from them, and ctest replays them.
//   osk_fuzz_seeds <dir>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/BitWriter.h"
#include "support/SampleFrames.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a seed's bytes low byte first whatever the host's order, and each call returns the
// writer, so a header reads as one chain. For example u16(0xFC01) appends 01 FC, the two bytes
// FuzzRecord looks for at the start of a single record.
struct Writer {
    Bytes b;
    Writer& u8(std::uint32_t v) {
        // The cast keeps only the low 8 bits, so u16 and u32 can pass their shifted values
        // unmasked.
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Writer& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    Writer& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    Writer& f32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    Writer& bytes(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

using osk::test::BitWriter;

// A direct-form stream: every value in `bits` bits above minValue.
Bytes directStream(const std::vector<std::int32_t>& values, int bits, std::int32_t minValue) {
    BitWriter w;
    // The width takes the leading byte; codedStream puts 0 there instead, so a direct stream needs
    // a nonzero width.
    w.put(static_cast<std::uint64_t>(bits), 8);
    w.put(static_cast<std::uint32_t>(minValue), 32);
    // Only the distance from minValue is stored: minValue may not exceed any value, and the
    // largest distance must fit in `bits`. With minValue -8 and 5 bits, 7 is stored as 15.
    for (std::int32_t v : values) w.put(static_cast<std::uint32_t>(v - minValue), bits);
    return w.bytes;
}

// A coded-form stream over a two-symbol table (weights 3 and 1), values given as symbols.
Bytes codedStream(const std::vector<int>& symbolIndices, std::int32_t minValue) {
    BitWriter w;
    w.put(0, 8);
    w.put(2, 32);
    w.put(static_cast<std::uint32_t>(minValue), 32);
    w.put(4, 6);                            // weightBits
    w.put(8, 6);                            // valueBits
    w.put(1, 1), w.put(3, 4), w.put(0, 8);  // symbol 0, weight 3
    w.put(1, 1), w.put(1, 4), w.put(1, 8);  // symbol 1, weight 1
    // One bit is enough to tell two symbols apart, so the indices may only be 0 or 1.
    for (int s : symbolIndices) w.put(static_cast<std::uint64_t>(s), 1);
    return w.bytes;
}

// The header takes 16 + 4 * N bytes. Scale lands at 3 + 4 * N and offset at 7 + 4 * N, where
// FuzzRoundTrip reads them back, so the field order must stay.
template <int N>
Bytes codedRecord(const std::int32_t (&dims)[N], float scale, float offset, std::int32_t base,
                  int passes, const Bytes& stream) {
    Writer w;
    w.u16(0xFC01).u8(2);
    for (int i = 0; i < N; ++i) w.u32(static_cast<std::uint32_t>(dims[i]));
    w.f32(scale)
        .f32(offset)
        .u32(static_cast<std::uint32_t>(base))
        .u8(static_cast<std::uint32_t>(passes));
    return w.bytes(stream).b;
}

// Method 0 stores a single count instead of N dimensions, then the floats bit for bit, so the
// layout does not depend on N.
Bytes rawRecord(const std::vector<float>& values) {
    Writer w;
    w.u16(0xFC01).u8(0).u32(static_cast<std::uint32_t>(values.size()));
    for (float f : values) w.f32(f);
    return w.b;
}

// Method 1 stores the value once, so the record is 11 bytes long for any count.
Bytes constantRecord(std::int32_t count, float value) {
    return Writer().u16(0xFC01).u8(1).u32(static_cast<std::uint32_t>(count)).f32(value).b;
}

// Layout: marker, zone count, the output offsets, the byte offsets, then the zones end to end.
// outOffsets needs one entry per zone; nothing here checks that.
Bytes zonedRecord(const std::vector<std::int32_t>& outOffsets, const std::vector<Bytes>& zones) {
    Writer w;
    w.u16(0xFC02).u16(static_cast<std::uint32_t>(zones.size()));
    for (std::int32_t o : outOffsets) w.u32(static_cast<std::uint32_t>(o));
    std::uint32_t at = 0;
    for (const Bytes& z : zones) {
        // Byte offsets count from the start of the first zone, not of the record. In the zoned3
        // seed the 11-byte constant record puts the second zone at 11.
        w.u32(at);
        at += static_cast<std::uint32_t>(z.size());
    }
    for (const Bytes& z : zones) w.bytes(z);
    return w.b;
}

Bytes zlibOf(const Bytes& data) {
    // compressBound gives the worst-case size; compress2 then replaces n with the real length, to
    // which the buffer is cut.
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    Bytes out(n);
    compress2(out.data(), &n, data.data(), static_cast<uLong>(data.size()), 6);
    out.resize(n);
    return out;
}

// A file already there under the same name is overwritten, so names must be unique within a
// target.
void save(const fs::path& dir, const std::string& target, const std::string& name,
          const Bytes& bytes) {
    fs::create_directories(dir / target);
    std::ofstream(dir / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The prefix mirrors what FuzzRecord reads: codec bit, then room. When that target can tell the
// described count, an odd room becomes count + (room >> 1) % 8: 33 leaves exactly enough, 9 leaves
// four floats to spare.
void recordSeeds(const fs::path& dir) {
    auto seed = [&](const std::string& name, int n, std::uint32_t room, const Bytes& record) {
        save(dir, "Record", name, Writer().u8(n == 1 ? 1 : 0).u16(room).bytes(record).b);
    };
    seed("raw3", 3, 9, rawRecord({1.5f, -2.0f, 0.25f, 8.0f}));
    seed("constant1", 1, 33, constantRecord(12, 0.5f));
    const std::int32_t dims3[3] = {3, 2, 2};
    std::vector<std::int32_t> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    seed("direct3", 3, 25, codedRecord(dims3, 16.0f, 0.0f, 0, 1, directStream(ramp, 4, 0)));
    // Eight entries for twelve cells: unlike ramp, this stream does not hold one entry per cell.
    std::vector<std::int32_t> withRun = {5, -3, 2, 7, -4, 1, 0, 0};
    seed("run3", 3, 25, codedRecord(dims3, 4.0f, -1.0f, 2, 3, directStream(withRun, 5, -8)));
    const std::int32_t dims1[1] = {10};
    seed("coded1", 1, 21,
         codedRecord(dims1, 2.0f, 0.5f, 0, 0, codedStream({0, 1, 0, 0, 1, 1, 0, 0, 0, 1}, 7)));
    seed("zoned3", 3, 25,
         zonedRecord({0, 4}, {constantRecord(4, 1.0f), rawRecord({2, 3, 4, 5, 6, 7, 8, 9})}));
}

void bitStreamSeeds(const fs::path& dir) {
    auto seed = [&](const std::string& name, std::uint32_t mode, std::uint32_t count,
                    const Bytes& s) {
        save(dir, "BitStream", name, Writer().u8(mode).u16(count).u32(3).bytes(s).b);
    };
    seed("direct", 0, 8, directStream({1, 2, -3, 4, 5, 6, 7, 8}, 6, -10));
    seed("direct-values", 1, 8, directStream({1, 2, 3}, 32, 0));
    seed("coded", 0, 12, codedStream({0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1}, -2));
}

void unzipSeeds(const fs::path& dir) {
    Bytes cells(64 * 4);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7);
    // FuzzUnzip multiplies the room by 4, so 64 gives exactly the 256 bytes of cells, while the 10
    // below gives only 40.
    save(dir, "Unzip", "exact", Writer().u16(64).bytes(zlibOf(cells)).b);
    save(dir, "Unzip", "short-room", Writer().u16(10).bytes(zlibOf(cells)).b);
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Sample frames are saved as they are, with no prefix of parameters.
void frameSeeds(const fs::path& dir) {
    for (const auto& frame : osk::test::sampleFrames())
        save(dir, "Frame", frame.first, bytesOf(frame.second));
}

// The prefix is mode, frame number 42 and name buffer size 12, which just holds "temperature" and
// its terminator. An odd mode selects the mapping branch of FuzzNaming; an even one selects the
// patterns, its higher bits setting the arguments of formatFrameNumber.
void namingSeeds(const fs::path& dir) {
    auto seed = [&](const std::string& name, std::uint32_t mode, const std::string& text) {
        save(dir, "Naming", name, Writer().u8(mode).u32(42).u8(12).bytes(bytesOf(text)).b);
    };
    seed("mapping", 1, "2,density;4,vel.x;5,vel.y;6,vel.z;1,temperature;");
    seed("mapping-cut", 1, "2,density;4,vel");
    seed("pattern-printf", 0, "cache/smoke_%04d.osk");
    seed("pattern-tag", 6, "cache/smoke_<frame05>.vdb");
    seed("pattern-hash", 2, "cache.r2/fluid_####.f3d");
    seed("numbered", 0, "frame-0012.osk");
}

void particleSeeds(const fs::path& dir) {
    // Positions of three particles (nine floats), stored by methods 0, 1 and 4 (via zlib).
    Bytes positions;
    for (int i = 0; i < 9; ++i) {
        float f = 0.5f * i - 1.0f;
        Bytes b(4);
        std::memcpy(b.data(), &f, 4);
        positions.insert(positions.end(), b.begin(), b.end());
    }
    auto seed = [&](const std::string& name, std::uint32_t method, std::uint32_t channel,
                    std::uint32_t count, const Bytes& stored) {
        // Methods below 6 and channels below 32 pass unchanged through the modulo in
        // FuzzParticleChannel.
        save(dir, "ParticleChannel", name,
             Writer().u8(method).u8(channel).u16(count).bytes(stored).b);
    };
    seed("copy", 0, 0, 3, positions);
    seed("zlib", 1, 0, 3, zlibOf(positions));
    // Bit planes of one-word values for 33 particles: 32 planes of 2 words.
    Bytes planes(32 * 2 * 4, 0);
    // 33 particles need 33 bits per plane, hence two words, and plane b starts at byte b * 8.
    // Every third plane gets a few bits among its first particles.
    for (int b = 0; b < 32; b += 3) planes[static_cast<std::size_t>(b * 8)] = 0x5A;
    seed("bitplanes", 4, 3, 33, zlibOf(planes));
    const std::int32_t dims1[1] = {9};
    seed(
        "codec", 2, 0, 3,
        codedRecord(dims1, 4.0f, -1.0f, 0, 1, directStream({0, 2, 4, 6, 8, 10, 12, 14, 16}, 5, 0)));
    seed("codec-components", 3, 1, 3, rawRecord({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    Bytes ids(2 * 4 * 4, 0);
    // An ID takes two words, low word first, so byte i * 8 is its lowest. The IDs are 9, 7, 5 and
    // 3, in descending order.
    for (int i = 0; i < 4; ++i)
        ids[static_cast<std::size_t>(i * 8)] = static_cast<std::uint8_t>(9 - 2 * i);
    seed("ids", 0, 10, 4, ids);
}

void roundTripSeeds(const fs::path& dir) {
    auto seed = [&](const std::string& name, std::uint32_t bits, std::uint32_t passes) {
        Writer w;
        w.u8(5).u8(3).u8(2).u8(bits).u8(1).u8(passes);
        for (int i = 0; i < 6 * 4 * 3; ++i) w.u16(static_cast<std::uint32_t>((i * i * 37) % 4000));
        save(dir, "RoundTrip", name, w.b);
    };
    seed("bits16-pass1", 16, 1);
    seed("step-pass3", 0, 3);
    seed("raw", 21, 0);
}

}  // namespace

// Each writer fills a subdirectory of its own and shares no state with the others, so their order
// is free.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    fs::path dir(argv[1]);
    recordSeeds(dir);
    bitStreamSeeds(dir);
    unzipSeeds(dir);
    frameSeeds(dir);
    namingSeeds(dir);
    particleSeeds(dir);
    roundTripSeeds(dir);
    return 0;
}
