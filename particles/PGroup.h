// MirelanFrameData::PGroup: one named particle group of a frame, behind IMirelanPrtGroup.
//
// Every channel stays as the file stored it until an operation needs it, then it is decoded
// once by its stored method. A group is constructed in place inside its frame's `groups` array
// and never moves afterwards (its locks live inside it).
#pragma once

#include <cstdint>

#include "foundations/CharString.h"
#include "foundations/iArray.h"
#include "loader/MirelanFrame.h"
#include "oskloader/oskloader.h"
#include "platform/Platform.h"

class MirelanFrameData::PGroup : public IMirelanPrtGroup {
public:
    static constexpr int kChannelCount = 32;
    static constexpr std::int32_t kKindGridVelocity = 0x30000;

    // Particle indices ordered by ascending ID.
    class IDORD : public iArray<int, int, 0> {
    public:
        int Compare(const int* a, const int* b) override;
        const std::int64_t* ids = nullptr;  // not owned
    };

    struct ChannelRecord {
        osk::platform::RecursiveLock lock;
        std::int32_t method = 0;
        iArray<char, std::int64_t, 0> compressed;
        iArray<char, std::int64_t, 0> decoded;
        iArray<char, int, 0> rangeMinimum;
        iArray<char, int, 0> rangeMaximum;
    };

    PGroup();
    virtual ~PGroup();
    PGroup(const PGroup&) = delete;
    PGroup& operator=(const PGroup&) = delete;

    // IMirelanPrtGroup, slots 0 to 7.
    const char* groupName() override;
    int particleCount() override;
    int particleValue(int index, int channel, void* out) override;
    int hasParticleChannel(int channel) override;
    int channelByteSize(int channel) override;
    int indexOfId(long long id) override;
    int channelValueType(int channel) override;
    int channelComponents(int channel) override;

    // 32-bit words per particle of a channel (0 for channels without a layout).
    static int wordsOf(int channel);

    const char* particleData(int index, int channel);
    char* decodedBuffer(int channel);
    int setDecodedData(int channel, const void* bytes, std::int64_t size);
    SGCompressor<1>* channelCodec(int channel);
    int buildIdOrder();
    bool decompressChannel(int channel, bool freeCompressed);
    bool channelHasData(int channel) const;

    // ---- fields, in this order -----------------------------------------------------------
    IDORD idOrder;
    osk::platform::RecursiveLock groupLock;
    CharString name;
    std::uint32_t prtChannelsMask = 0;
    std::int32_t kind = 0;
    std::int32_t count = 0;
    std::uint8_t auxValue[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    ChannelRecord records[kChannelCount];
    SGCompressor<1>* codecs[kChannelCount];
    MirelanFrameData* owner = nullptr;
};
