// MirelanFrameData::PGroup: one named particle group of a frame, behind IMirelanPrtGroup.
//
// Every channel stays as the file stored it until an operation needs it, then it is decoded
// once by its stored method (ChannelDecompression.cpp) and kept; the stored bytes are dropped.
// A group is constructed in place inside its frame's `groups` array and never moves afterwards
// (its locks live inside it).
//
// A channel's record (its stored and decoded bytes, its lock, its decoder) is made when the
// channel is first given data, so a group without channels, of which a file may list very many,
// is small.
//
// Threads: any operation may be called from several threads at once. A channel is decoded under
// its record's lock; once it is decoded its bytes never change and are read without a lock (the
// record's `ready` flag publishes them). Records are made by one atomic exchange, so a record
// once seen stays. The ID order is built under `groupLock`.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundations/CharString.h"
#include "foundations/iArray.h"
#include "frame/MirelanFrame.h"
#include "frame/OskFormat.h"
#include "oskloader/oskloader.h"
#include "platform/Platform.h"

class MirelanFrameData::PGroup : public IMirelanPrtGroup {
public:
    static constexpr int kChannelCount = osk::kParticleChannelCount;
    static constexpr int kPositionChannel = osk::kParticlePosition;
    static constexpr int kVelocityChannel = osk::kParticleVelocity;
    static constexpr int kIdChannel = osk::kParticleId;
    static constexpr std::int32_t kKindGridVelocity = osk::format::kGroupKindGridVelocity;

    // Particle indices ordered by ascending ID.
    class IDORD : public iArray<int, int, 0> {
    public:
        IDORD() : iArray<int, int, 0>(0, 4) {}
        // 1 when the ID of particle *a is greater than that of particle *b.
        int Compare(const int* a, const int* b) override;
        const std::int64_t* ids = nullptr;  // the group's decoded IDs, not owned
    };

    struct ChannelRecord {
        osk::platform::RecursiveLock lock;  // held while the channel is decoded
        std::int32_t method = 0;            // osk::format::ParticleMethod
        iArray<char, std::int64_t, 0> compressed{0, 4};
        iArray<char, std::int64_t, 0> decoded{0, 4};  // count x words x 4 bytes, particle-major
        iArray<char, int, 0> rangeMinimum{0, 4};
        iArray<char, int, 0> rangeMaximum{0, 4};
        // Set once `decoded` holds the whole channel; lets readers skip the lock.
        std::atomic<bool> ready{false};
        SGCompressor<1>* codec = nullptr;  // the channel's one-dimensional decoder, when made

        ChannelRecord() = default;
        ~ChannelRecord();
        ChannelRecord(const ChannelRecord&) = delete;
        ChannelRecord& operator=(const ChannelRecord&) = delete;
    };

    PGroup();
    virtual ~PGroup();
    PGroup(const PGroup&) = delete;
    PGroup& operator=(const PGroup&) = delete;

    // IMirelanPrtGroup, slots 0 to 7. particleValue gives 0 for an `index` outside
    // 0..count - 1 or a `channel` outside 0..31.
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
    // count x words x 4: the length of a decoded channel; -1 when count is negative.
    std::int64_t decodedLength(int channel) const;

    // The first byte of particle `index` in the decoded channel (decoding it when needed), or
    // null when the channel has no data or cannot be decoded.
    const char* particleData(int index, int channel);
    // Sizes `decoded` to decodedLength(channel) bytes and returns its block (null when count is
    // negative or the block cannot be had). For readers that decode straight into the group.
    char* decodedBuffer(int channel);
    // Copies `size` bytes (size -1: decodedLength(channel)) into `decoded`, sizing an empty one
    // first. 1 on success; 0 when count is negative, the block cannot be had or the size is not
    // the length of `decoded`.
    int setDecodedData(int channel, const void* bytes, std::int64_t size);
    // The channel's one-dimensional decoder, made on first use; null when it cannot be made.
    SGCompressor<1>* channelCodec(int channel);
    // Orders the particles by ID when they are not ascending already: 1, or 0 when the order
    // cannot be had (the search then treats the IDs as ascending).
    int buildIdOrder();
    // Makes `decoded` of the channel available (decoding it by `method`); see
    // ChannelDecompression.cpp.
    bool decompressChannel(int channel, bool freeCompressed);
    // Expands a one-dimensional codec record of the channel's values into `decoded` (sized to
    // decodedLength first): particle-major, or component-major (word 0 of every particle, then
    // word 1, ...). False when the record does not describe exactly count x words values, does
    // not decode, or memory runs out; `decoded` is then empty.
    bool decodeCodecRecord(int channel, const void* stored, std::int64_t storedLength,
                           bool componentMajor);
    // For the reader, once a channel's stored bytes are in: false, with the channel emptied as a
    // failed decode empties it, when what can be checked without decoding (a raw length, what a
    // zlib stream can expand to, the values a codec record describes) shows that the bytes
    // cannot give `count` particles. A group whose positions are emptied so has no particles.
    bool keepStoredChannel(int channel);
    // The channel has stored or decoded bytes. Never decodes.
    bool channelHasData(int channel);

    // The record of a channel, or null while the channel has none (or is outside 0..31).
    ChannelRecord* record(int channel) const;
    // The record of a channel for reading: an empty one while the channel has none.
    const ChannelRecord& recordView(int channel) const;
    // The record of a channel, made when it has none yet; null when the channel is outside
    // 0..31 or memory is short. Safe from any thread.
    ChannelRecord* recordFor(int channel);

    // ---- fields, in this order -----------------------------------------------------------
    IDORD idOrder;
    osk::platform::RecursiveLock groupLock;  // held while idOrder is built
    CharString name;
    std::uint32_t prtChannelsMask = 0;
    std::int32_t kind = 0;
    std::int32_t count = 0;
    std::uint8_t auxValue[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    MirelanFrameData* owner = nullptr;

    // What buildIdOrder found out about the IDs: kIdsUnknown until it ran, then kIdsAscending
    // (search the ID channel directly) or kIdsOrdered (search through idOrder). Published with
    // release semantics so that searches read idOrder without the lock.
    enum IdState : int { kIdsUnknown = 0, kIdsAscending = 1, kIdsOrdered = 2 };
    std::atomic<int> idState{kIdsUnknown};
    // Set with idState when no two IDs are equal: every search then has one answer, found by
    // a branch-free search over sortedIds (the IDs in idOrder's order) or the ascending IDs.
    bool idsDistinct = false;
    iArray<std::int64_t, std::int64_t, 0> sortedIds{0, 4};

private:
    // One slot per channel, made with the first record.
    struct RecordTable {
        std::atomic<ChannelRecord*> slot[kChannelCount];
    };
    std::atomic<RecordTable*> records_{nullptr};

    bool decodeBitPlanes(int channel, ChannelRecord& record);
    void dropDecoded(int channel);
    const std::int64_t* decodedIds();
    bool orderIds(const std::int64_t* ids);
    bool copySortedIds(const std::int64_t* ids);
    int gridVelocity(int index, void* out);
};
