/*
 * Builds one frame of a made-up smoke plume, a grid and two particle groups, from formulas and a
 * hash; nothing carries over from frame to frame, so frames can be made in any order.
 * makePlumeFrame sets size, time and placement, derives one Plume from them and passes it to
 * fillGrid, makeEmbers and makeSparks, so smoke and particles follow the same swaying axis. The
 * grid buffers must be allocated before they are filled, and filled before they are encoded. A
 * step that reports failure makes the whole result null.
 */
#include "tools/osk/SamplePlume.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cachefile/GridChannelEncoder.h"
#include "cachefile/ParticleChannelEncoder.h"
#include "foundations/Allocation.h"
#include "frame/PGroup.h"

namespace osktool {

namespace {

constexpr float kFps = 24.0f;

// A hash of integers to [0, 1).
float hash01(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0, std::uint32_t d = 0) {
    // b, c and d are offset before multiplying so that zero, their default, still contributes.
    // Unsigned arithmetic wraps, which is well defined.
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^
                      (c + 0x165667B1u) * 0xC2B2AE3Du ^ (d + 0x27D4EB2Fu) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The upper 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is
    // never reached.
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// For t from 0 to 1: 0, 0.5 and 1 stay put, 0.25 becomes 0.15625. The slope is zero at both ends,
// so neighbouring noise cells join without a crease.
float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// Value noise: the hash at lattice points, blended smoothly in between.
float noise3(float x, float y, float z, std::uint32_t seed) {
    // floor, not a plain cast, because coordinates go negative as time is subtracted: -0.25 must
    // give cell -1 and fraction 0.75, not cell 0.
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy),
         iz = static_cast<std::int32_t>(fz);
    float tx = smooth(x - fx), ty = smooth(y - fy), tz = smooth(z - fz);
    float v = 0.0f;
    // The three bits of c choose a corner of the cell: 5 is dx 1, dy 0, dz 1. The eight weights
    // add up to 1, so the result is an average of the corner hashes.
    for (int c = 0; c < 8; ++c) {
        int dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
        float w = (dx ? tx : 1 - tx) * (dy ? ty : 1 - ty) * (dz ? tz : 1 - tz);
        v += w * hash01(static_cast<std::uint32_t>(ix + dx), static_cast<std::uint32_t>(iy + dy),
                        static_cast<std::uint32_t>(iz + dz), seed);
    }
    return v;
}

// The shape at one moment; lengths are in grid cells and t in seconds. The sway is scaled by y /
// ny, so the axis stays fixed at the base and moves most at the top of the grid.
struct Plume {
    float nx, ny, nz, cx, cz, t, top;
    float centreX(float y) const { return cx + 2.5f * std::sin(0.15f * y - 0.8f * t) * y / ny; }
    float centreZ(float y) const { return cz + 2.0f * std::cos(0.11f * y + 0.6f * t) * y / ny; }
    float radius(float y) const { return 1.5f + 0.14f * y; }
    // 1 in the plume's core, falling off across it and above its top.
    float profile(float x, float y, float z) const {
        float dx = x - centreX(y), dz = z - centreZ(y), r = radius(y);
        float across = std::exp(-(dx * dx + dz * dz) / (r * r));
        // Full strength up to top, then a soft end: 5 cells higher the factor is exp(-2.5), about
        // 0.08.
        float above = y < top ? 1.0f : std::exp(-(y - top) * (y - top) / 10.0f);
        // Fades the plume in at the floor: 1/3 at y = 0, 2/3 at 1 and full from 2 upwards.
        float below = std::min(1.0f, (y + 1.0f) / 3.0f);
        return across * above * below;
    }
};

// Gives channel k a zeroed buffer four floats longer than the grid. On failure the channel is left
// as it was.
bool allocate(MirelanFrameData& f, int k, std::int64_t cells) {
    float* buffer = nullptr;
    if (!newArray(buffer, cells + 4)) return false;
    std::fill(buffer, buffer + cells + 4, 0.0f);
    f.channels[k] = buffer;
    return true;
}

// Writes through nine channel buffers without testing them, so allocate must have succeeded for
// each. The index i just counts up, which puts x fastest, then y, then z; reordering the loops
// would change the layout.
void fillGrid(MirelanFrameData& f, const Plume& p) {
    const int nx = f.resolution[0], ny = f.resolution[1], nz = f.resolution[2];
    using namespace osk;
    float* temperature = f.channels[kGridTemperature];
    float* smoke = f.channels[kGridSmoke];
    float *vx = f.channels[kGridVelocityX], *vy = f.channels[kGridVelocityY],
          *vz = f.channels[kGridVelocityZ];
    float *red = f.channels[kGridRed], *green = f.channels[kGridGreen],
          *blue = f.channels[kGridBlue];
    float* fuel = f.channels[kGridFuel];
    std::int64_t i = 0;
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x, ++i) {
                float fxx = static_cast<float>(x), fy = static_cast<float>(y),
                      fz = static_cast<float>(z);
                float core = p.profile(fxx, fy, fz);
                // A noise cell spans four grid cells. Subtracting 1.5 t moves the pattern upwards
                // by 6 grid cells a second, so the smoke seems to rise.
                float n = noise3(fxx * 0.25f, fy * 0.25f - p.t * 1.5f, fz * 0.25f, 7);
                float density = core * (0.55f + 0.45f * n);
                // Faint smoke becomes exactly zero, and the colour tests below depend on that to
                // leave empty cells black.
                if (density < 1e-3f) density = 0.0f;
                // Heat fades with height, to about 0.37 of its strength halfway up the grid.
                float heat = density * std::exp(-fy / (0.5f * p.ny)) * 1.6f;
                smoke[i] = density;
                temperature[i] = heat;
                float dx = fxx - p.centreX(fy), dz = fz - p.centreZ(fy);
                vy[i] = core * (1.2f + 0.6f * n) + 0.05f;
                // Taking vx from -dz and vz from +dx turns the flow around the axis; the noise,
                // shifted to centre on zero, disturbs it.
                vx[i] = core * (-0.12f * dz + 0.3f * (n - 0.5f));
                vz[i] = core *
                        (0.12f * dx + 0.3f * (noise3(fxx * 0.3f, fy * 0.3f, fz * 0.3f, 11) - 0.5f));
                // Fuel is measured from the fixed base at height 1.5, not from the swaying axis.
                float sx = fxx - p.cx, sz = fz - p.cz, sy = fy - 1.5f;
                fuel[i] = std::exp(-(sx * sx + sz * sz) / 3.0f - sy * sy / 2.0f);
                if (fuel[i] < 1e-3f) fuel[i] = 0.0f;
                // A heat of 0.4 gives hot 0.6, and so red 0.78, green 0.51 and blue 0.26.
                float hot = std::min(1.0f, heat * 1.5f);
                red[i] = density > 0 ? std::min(1.0f, 0.45f + 0.55f * hot) : 0.0f;
                green[i] = density > 0 ? 0.45f + 0.1f * hot : 0.0f;
                blue[i] = density > 0 ? std::max(0.1f, 0.5f - 0.4f * hot) : 0.0f;
            }
        }
    }
}

// Sets channel k of the group from particle-major floats (or words) packed with `method`.
bool setChannel(MirelanFrameData::PGroup& g, int k, int method, const void* words,
                const CodecSettings& codec) {
    // g.count must be set before this call, and words must hold count times wordsOf(k) words.
    MirelanFrameData::PGroup::ChannelRecord* record = g.recordFor(k);
    if (!record) return false;
    ByteArray& out = record->compressed;
    record->method = method;
    if (!encodeParticleChannel(method, MirelanFrameData::PGroup::wordsOf(k), g.count,
                               static_cast<const char*>(words), out, codec))
        return false;
    // The bit is set only once encoding has succeeded, so the mask does not announce a channel
    // that failed.
    g.prtChannelsMask |= 1u << k;
    return true;
}

void widenBox(MirelanFrameData& f, const std::vector<float>& pos) {
    for (std::size_t i = 0; i + 2 < pos.size(); i += 3)
        for (int a = 0; a < 3; ++a) {
            f.particleBox[0][a] = std::min(f.particleBox[0][a], pos[i + a]);
            f.particleBox[1][a] = std::max(f.particleBox[1][a], pos[i + a]);
        }
}

bool makeEmbers(MirelanFrameData& f, MirelanFrameData::PGroup& g, const Plume& p, int frame,
                const CodecSettings& codec) {
    // 120 more embers each frame up to 3000, reached at frame 25; frame 0 or below counts as 1.
    const int n = std::min(3000, 120 * std::max(frame, 1));
    g.name = "embers";
    g.kind = 0;
    g.count = n;
    std::vector<float> pos(3 * n), vel(3 * n), size(n), age(n), colour(3 * n);
    std::vector<std::int64_t> id(n);
    for (int i = 0; i < n; ++i) {
        auto u = static_cast<std::uint32_t>(i);
        // The lowest index is the oldest. At frame 10, with n = 1200, ember 0 has (10 + hash) / 24
        // * 6, between 2.5 and 2.75. The hash takes no frame number, so an ember keeps its traits
        // and ages by one step per frame while n grows.
        float a = (static_cast<float>(n - i) / 120.0f + hash01(u, 1)) / kFps * 6.0f;
        float rise = 3.0f + 6.0f * hash01(u, 2);
        float y = 1.0f + a * rise;
        float spread = p.radius(y) * 0.8f;
        float x = p.centreX(y) + (hash01(u, 3) - 0.5f) * 2.0f * spread;
        float z = p.centreZ(y) + (hash01(u, 4) - 0.5f) * 2.0f * spread;
        pos[3 * i] = x;
        pos[3 * i + 1] = y;
        pos[3 * i + 2] = z;
        vel[3 * i] = (hash01(u, 5) - 0.5f) * 0.4f;
        vel[3 * i + 1] = rise;
        vel[3 * i + 2] = (hash01(u, 6) - 0.5f) * 0.4f;
        size[i] = 0.05f + 0.1f * hash01(u, 7);
        age[i] = a;
        // Reaches zero at age 1, after which green and blue stay at 0.25 and 0.05.
        float glow = std::max(0.0f, 1.0f - a);
        colour[3 * i] = 1.0f;
        colour[3 * i + 1] = 0.25f + 0.5f * glow;
        colour[3 * i + 2] = 0.05f + 0.2f * glow;
        id[i] = 1000 + i;
    }
    widenBox(f, pos);
    using namespace osk::format;
    // Five storage methods are used across these channels, so decoding an ember group goes through
    // all five. The chain stops at the first that fails.
    return setChannel(g, osk::kParticlePosition, kMethodCodec, pos.data(), codec) &&
           setChannel(g, osk::kParticleVelocity, kMethodCodecByComponent, vel.data(), codec) &&
           setChannel(g, osk::kParticleSize, kMethodStored, size.data(), codec) &&
           setChannel(g, osk::kParticleAge, kMethodZlib, age.data(), codec) &&
           setChannel(g, osk::kParticleColour, kMethodBitPlanes, colour.data(), codec) &&
           setChannel(g, osk::kParticleId, kMethodBitPlanes, id.data(), codec);
}

bool makeSparks(MirelanFrameData& f, MirelanFrameData::PGroup& g, const Plume& p, int frame,
                const CodecSettings& codec) {
    const int n = std::min(1200, 50 * std::max(frame, 1));
    g.name = "sparks";
    // No velocity channel is stored for this group.
    g.kind = MirelanFrameData::PGroup::kKindGridVelocity;
    g.count = n;
    std::vector<float> pos(3 * n), age(n);
    std::vector<std::int64_t> id(n);
    for (int i = 0; i < n; ++i) {
        auto u = static_cast<std::uint32_t>(i);
        // The square root crowds sparks towards the top: a hash of 0.25 gives half the height. The
        // frame number is part of this hash, so heights are redrawn each frame while the angle
        // stays.
        float y = p.top * std::sqrt(hash01(u, 11, static_cast<std::uint32_t>(frame)));
        float r = p.radius(y) * 0.5f * hash01(u, 12);
        float angle = 6.2831853f * hash01(u, 13);
        pos[3 * i] = p.centreX(y) + r * std::cos(angle);
        pos[3 * i + 1] = y;
        pos[3 * i + 2] = p.centreZ(y) + r * std::sin(angle);
        age[i] = y / p.ny;
        // 7919 and 100003 are primes, so the ids are out of order yet distinct for the at most
        // 1200 sparks: 0 gives 1, 1 gives 7920, 13 gives 2945.
        id[i] = (static_cast<std::int64_t>(i) * 7919) % 100003 + 1;
    }
    widenBox(f, pos);
    using namespace osk::format;
    return setChannel(g, osk::kParticlePosition, kMethodCodecByComponent, pos.data(), codec) &&
           setChannel(g, osk::kParticleAge, kMethodCodec, age.data(), codec) &&
           setChannel(g, osk::kParticleId, kMethodZlib, id.data(), codec);
}

}  // namespace

std::unique_ptr<MirelanFrameData> makePlumeFrame(int frame, const PlumeSettings& s) {
    std::unique_ptr<MirelanFrameData> f(new MirelanFrameData);
    const int size = std::max(4, s.size);
    f->resolution[0] = size;
    f->resolution[1] = size * 3 / 2;
    f->resolution[2] = size;
    f->frameNumber = frame;
    double time = frame / static_cast<double>(kFps);
    f->setFrameTime(time);
    f->stepTime = 1.0f / kFps;
    f->auxFloat = 0.001f;
    const float voxel = 0.1f;
    // Three axis rows, then the offset, which centres the grid on x and z and leaves its floor at
    // y = 0. For size 32 the offset is -1.6.
    const float tm[12] = {
        voxel, 0, 0, 0, voxel, 0, 0, 0, voxel, -0.5f * voxel * size, 0, -0.5f * voxel * size};
    std::memcpy(f->gridTm, tm, sizeof tm);
    f->channelsMask = kPlumeChannels;
    if (frame % 12 == 0) f->channelsMask |= osk::kMaskBackupFrame;
    f->comment.format("oskloader sample: a smoke plume, frame %d of %d", frame, s.frames);

    Plume p;
    p.nx = static_cast<float>(f->resolution[0]);
    p.ny = static_cast<float>(f->resolution[1]);
    p.nz = static_cast<float>(f->resolution[2]);
    p.cx = 0.5f * p.nx;
    p.cz = 0.5f * p.nz;
    p.t = static_cast<float>(time);
    // With 24 frames, frame 6 gives 0.25 and a top at 0.4375 of the height, 21 of 48 cells. Frames
    // past the last stay at full height.
    float growth = std::min(1.0f, std::max(frame, 1) / static_cast<float>(std::max(s.frames, 1)));
    p.top = p.ny * (0.25f + 0.75f * growth);

    std::int64_t cells = f->cellCount();
    // These must cover the buffers that fillGrid writes.
    for (int k : {1, 2, 4, 5, 6, 7, 8, 9, 10})
        if (!allocate(*f, k, cells)) return nullptr;
    fillGrid(*f, p);
    if (!encodeGridChannels(*f, kPlumeChannels, s.grid)) return nullptr;

    if (!f->groups.SetSize(2)) return nullptr;
    // A plain pointer back to the frame. Returning the unique_ptr moves only the pointer, not the
    // frame, so it stays valid.
    for (int g = 0; g < 2; ++g) f->groups[g].owner = f.get();
    if (!makeEmbers(*f, f->groups[0], p, frame, s.particles) ||
        !makeSparks(*f, f->groups[1], p, frame, s.particles))
        return nullptr;
    return f;
}

}  // namespace osktool
