/*
 * Sets up, resets and releases the state of one cache frame and answers simple queries from its
 * header fields and group list, without decoding anything. Compressed records and groups are
 * released by clearData, decoded channels by freeChannels; the destructor runs both, then deletes
 * the codecs and the job the frame owns.
 */
#include "frame/MirelanFrame.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <new>

#include "codec/SGCompressor.h"
#include "foundations/Allocation.h"
#include "foundations/ChannelBuffers.h"
#include "frame/PGroup.h"
#include "jobs/MTJobs.h"

namespace {

void setIdentity(float tm[12]) {
    static const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(tm, kIdentity, sizeof(kIdentity));
}

float floatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The box starts inside out, minimum above maximum, so the first point merged by min and max
// replaces both corners.
void resetParticleBox(float box[2][3]) {
    for (int a = 0; a < 3; ++a) {
        box[0][a] = floatFromBits(0x60AD78ECu);  //  1e20
        box[1][a] = floatFromBits(0xE0AD78ECu);  // -1e20
    }
}

void resetRanges(float* rangeMin, float* rangeMax) {
    for (int k = 0; k < MirelanFrameData::kChannelCount; ++k) {
        rangeMin[k] = FLT_MAX;
        rangeMax[k] = -FLT_MAX;
    }
}

}  // namespace

MirelanFrameData::MirelanFrameData() : frameNumber(INT_MIN) {
    std::memset(frameInfo, 0, sizeof(frameInfo));
    setIdentity(gridTm);
    std::memset(auxTm, 0, sizeof(auxTm));
    setIdentity(auxTm[2]);
    for (int k = 0; k < kChannelCount; ++k) {
        channels[k] = nullptr;
        codecs[k] = nullptr;
        blendBuffers[k] = nullptr;
    }
    resetRanges(rangeMin, rangeMax);
    resetParticleBox(particleBox);
}

MirelanFrameData::~MirelanFrameData() {
    clearData();
    freeChannels();
    // Blend buffers belong to frame blending, which nothing in this library reaches: they are
    // never set, so there is nothing to release.
    for (auto& b : blendBuffers) b = nullptr;
    for (auto& codec : codecs) {
        delete codec;
        codec = nullptr;
    }
    delete bboxJob;
    bboxJob = nullptr;
}

std::int64_t MirelanFrameData::cellCount() const {
    // The cast widens the first factor, so the whole product is 64-bit: 2048 x 2048 x 2048 is
    // 8589934592, beyond 32 bits.
    return static_cast<std::int64_t>(resolution[0]) * resolution[1] * resolution[2];
}

void MirelanFrameData::freeChannels() {
    for (auto& c : channels) {
        osk::releaseChannelBuffer(c);  // a pooled buffer of ours, or a plug-in's new[] block
        c = nullptr;
    }
    resetRanges(rangeMin, rangeMax);
}

void MirelanFrameData::clearData() {
    releaseArray(comprData);
    comprDataSzInts = 0;
    // Destroys every group and releases the array's block as well.
    forgetGroupIndex();
    groups.~iArray();
    // The explicit destructor call ended the member's lifetime, so an empty array must be built in
    // its place before anything uses it or the frame's own destructor destroys it.
    new (&groups) iArray<PGroup, int, 0>();
    comment.truncate(0);
}

// The walk needs two words for a record header: with a size of 1 its test 0 < 1 - 1 fails at once.
// The old block is released and the size zeroed first, so a failed allocation leaves a null
// pointer with size 0.
bool MirelanFrameData::setNoGridRecords() {
    releaseArray(comprData);
    comprDataSzInts = 0;
    std::int32_t* word = nullptr;
    if (!newArray(word, 1)) return false;
    word[0] = 0;
    comprData = word;
    comprDataSzInts = 1;
    return true;
}

void MirelanFrameData::resetHeader(bool headerOnly) {
    forgetGroupIndex();  // the groups are about to be read (again)
    flags = static_cast<std::uint8_t>(flags & ~0x07u);
    if (headerOnly) flags |= kFlagHeaderOnly;
    std::memset(auxTm, 0, sizeof(auxTm));
    setIdentity(auxTm[2]);
    stepTime = floatFromBits(0x3D088889u);  // 1/30
    std::memset(frameInfo, 0, sizeof(frameInfo));
    auxFloat = floatFromBits(0x3A83126Fu);  // 0.001
    resetParticleBox(particleBox);
    for (auto& c : channels) c = nullptr;  // callers release the buffers first (freeChannels)
    resetRanges(rangeMin, rangeMax);
    channelsMask = 0;
    blendFlag = 0;
}

double MirelanFrameData::frameTime() const {
    double t;
    // Copied bytewise because frameInfo is a plain byte array, with no promise of alignment for a
    // double.
    std::memcpy(&t, frameInfo + osk::format::kInfoFrameTime, sizeof(t));
    return t;
}

void MirelanFrameData::setFrameTime(double t) {
    std::memcpy(frameInfo + osk::format::kInfoFrameTime, &t, sizeof(t));
}

int MirelanFrameData::hasChannel(int channel) {
    if (channel < 0 || channel >= kChannelCount) return 0;
    using namespace osk;
    if (channel == kGridPackedColour) return 0;
    // The backup-frame bit shares the mask with the channel bits, so it is removed before the
    // test.
    if (channelsMask & ~kMaskBackupFrame & gridChannelBit(channel)) return 1;
    // Red, green and blue count as present when only the packed colour channel is stored, while
    // the packed channel itself is never reported.
    if (channel >= kGridRed && channel <= kGridBlue &&
        (channelsMask & gridChannelBit(kGridPackedColour)))
        return 1;
    // Speed without a bit of its own is derived, so it needs all three velocity components. The
    // recursion is one level deep, as none of them is the speed channel.
    if (channel == kGridSpeed) {
        const bool velocity =
            hasChannel(kGridVelocityX) && hasChannel(kGridVelocityY) && hasChannel(kGridVelocityZ);
        return velocity ? 1 : 0;
    }
    return 0;
}

void MirelanFrameData::gridResolution(int out[3]) {
    out[0] = resolution[0];
    out[1] = resolution[1];
    out[2] = resolution[2];
}

void MirelanFrameData::gridTransform(float out[12]) {
    std::memcpy(out, gridTm, sizeof(gridTm));
}

// Searches every group, including those without positions that particleGroupAt skips; among equal
// names the first wins.
IMirelanPrtGroup* MirelanFrameData::particleGroupNamed(const char* name) {
    for (int i = 0; i < groups.Count(); ++i)
        if (groups[i].name == name) return &groups[i];
    return nullptr;
}
