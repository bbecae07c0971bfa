// MirelanFrameData: the frame object behind IOsk.
//
// It holds everything read from one cache frame in the compact form the file stores it, and
// expands grid channels only when the host asks for them. The order of the fields is part of the
// companion plug-in boundary: plug-ins fill `resolution`, `gridTm`, `channelsMask` and
// `channels` of this object directly, at the offsets this field order gives them (checked with
// static_asserts against the plug-in view of include/oskloader/plugin.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundations/CharString.h"
#include "foundations/iArray.h"
#include "frame/OskFormat.h"
#include "oskloader/oskloader.h"
#include "platform/Platform.h"

template <int N>
class SGCompressor;
class MTJobs;

class MirelanFrameData : public IOsk {
public:
    class PGroup;  // particles/PGroup.h

    static constexpr int kChannelCount = osk::kGridChannelCount;
    static constexpr int kFrameInfoBytes = osk::format::kFrameInfoBytes;

    // flags: bit 0 copies the backup-frame bit of channelsMask
    static constexpr std::uint8_t kFlagBackupFrame = 0x01;
    static constexpr std::uint8_t kFlagHeaderOnly = 0x04;
    static constexpr std::uint32_t kMaskBackupFrame = osk::kMaskBackupFrame;

    MirelanFrameData();
    virtual ~MirelanFrameData();
    MirelanFrameData(const MirelanFrameData&) = delete;
    MirelanFrameData& operator=(const MirelanFrameData&) = delete;

    // IOsk, slots 0 to 6.
    const float* channelData(int channel) override;
    int hasChannel(int channel) override;
    void gridResolution(int out[3]) override;
    void gridTransform(float out[12]) override;
    int particleGroupCount() override;
    IMirelanPrtGroup* particleGroupAt(int index) override;
    IMirelanPrtGroup* particleGroupNamed(const char* name) override;

    // nx * ny * nz in 64 bits.
    std::int64_t cellCount() const;
    // Releases every decoded channel and forgets the stored value ranges.
    void freeChannels();
    // Releases the compressed records, the particle groups and the comment.
    void clearData();
    // First step of every import.
    void resetHeader(bool headerOnly);
    // Replaces `comprData` with one word that no record walk finds a record in: the block of a
    // frame read without its grid records (header only) or filled by a plug-in. False when the
    // word cannot be had (`comprData` is then null).
    bool setNoGridRecords();

    // The "osk" reader (cachefile/): 0 on success, else a result code.
    int ImportOsk(const char* fileName, bool singleAttempt, bool headerOnly);
    // The "osk" writer (cachefile/): saves the frame under `pattern` filled with frameNumber;
    // 0 on success, else a result code.
    int saveFrame(const char* pattern, int channelMask);

    // The f64 at osk::format::kInfoFrameTime of frameInfo.
    double frameTime() const;
    void setFrameTime(double t);

    // A group of this frame lost its positions (their decode failed): the groups with positions
    // are counted again at the next particleGroupCount or particleGroupAt.
    void positionsChanged();

private:
    // Steps of channelData, each called with the lock of the channel it fills held.
    void expandPackedColour(std::int64_t cellCount);
    void computeSpeed(std::int64_t cellCount);

    // The groups with positions, in order (frame/GroupIndex.cpp); null when it cannot be made.
    struct GroupIndex;
    const GroupIndex* groupIndex();
    void forgetGroupIndex();

public:
    // ---- fields, in this order -----------------------------------------------------------
    std::uint8_t flags = 0;
    std::int32_t* comprData = nullptr;
    std::int32_t comprDataSzInts = 0;
    std::uint32_t channelsMask = 0;
    iArray<PGroup, int, 0> groups;
    std::int32_t resolution[3] = {0, 0, 0};
    std::int32_t frameNumber;
    std::uint8_t frameInfo[kFrameInfoBytes];
    float auxFloat = 0.0f;
    float gridTm[12];
    float stepTime = 0.0f;
    float auxTm[3][12];
    float* channels[kChannelCount];
    float rangeMin[kChannelCount];
    float rangeMax[kChannelCount];
    SGCompressor<3>* codecs[kChannelCount];
    float particleBox[2][3];
    void* blendBuffers[kChannelCount];
    osk::platform::RecursiveLock channelLocks[kChannelCount];
    CharString comment;
    CharString fileName;
    CharString mappings;
    float scale = 1.0f;
    std::uint8_t blendFlag = 0;
    std::int32_t refCount = 0;
    // The reader's bounding-box job (particles/MTComputeParticlesBbox), made on first use and
    // kept between loads; the frame knows it only as a job it owns.
    MTJobs* bboxJob = nullptr;

private:
    // The index of the groups with positions, made on first use and again when positions change
    // (each index keeps the one it replaced until the groups are released); the generation of
    // the positions it was made for.
    std::atomic<GroupIndex*> groupIndex_{nullptr};
    std::atomic<int> positionsGeneration_{0};
    std::mutex groupIndexLock_;
};
