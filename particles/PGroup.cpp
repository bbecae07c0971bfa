#include "frame/PGroup.h"

#include <cstring>
#include <new>

#include "codec/SGCompressor.h"
#include "foundations/Allocation.h"

using osk::particleChannelLayout;
using Group = MirelanFrameData::PGroup;

namespace {
bool validChannel(int channel) {
    return channel >= 0 && channel < Group::kChannelCount;
}
}  // namespace

Group::PGroup() = default;

Group::~PGroup() {
    count = 0;
    owner = nullptr;
    // Each record takes its decoder with it; the name, groupLock and idOrder go with the
    // members.
    if (RecordTable* table = records_.load(std::memory_order_acquire)) {
        for (auto& slot : table->slot) delete slot.load(std::memory_order_acquire);
        delete table;
    }
}

Group::ChannelRecord::~ChannelRecord() {
    delete codec;
}

Group::ChannelRecord* Group::record(int channel) const {
    if (!validChannel(channel)) return nullptr;
    RecordTable* table = records_.load(std::memory_order_acquire);
    return table ? table->slot[channel].load(std::memory_order_acquire) : nullptr;
}

const Group::ChannelRecord& Group::recordView(int channel) const {
    static const ChannelRecord kNone;
    const ChannelRecord* r = record(channel);
    return r ? *r : kNone;
}

namespace {
// A fresh T, made through the bulk allocation hooks (so that budgets count it and tests can fail
// it); null when memory is short.
template <class T>
T* makeCounted() {
    if (osk::allocationShouldFail(sizeof(T))) return nullptr;
    return new (std::nothrow) T();
}

// The object in `slot`, made and published when the slot is empty; whichever thread publishes
// first wins and the others drop theirs.
template <class T>
T* madeOnce(std::atomic<T*>& slot) {
    T* present = slot.load(std::memory_order_acquire);
    if (present) return present;
    T* fresh = makeCounted<T>();
    if (!fresh) return nullptr;
    if (slot.compare_exchange_strong(present, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;
    return present;
}
}  // namespace

Group::ChannelRecord* Group::recordFor(int channel) {
    if (!validChannel(channel)) return nullptr;
    RecordTable* table = madeOnce(records_);
    return table ? madeOnce(table->slot[channel]) : nullptr;
}

int Group::wordsOf(int channel) {
    return particleChannelLayout(channel).words;
}

std::int64_t Group::decodedLength(int channel) const {
    if (count < 0) return -1;
    return static_cast<std::int64_t>(count) * wordsOf(channel) * 4;
}

const char* Group::groupName() {
    return name.text();
}

bool Group::channelHasData(int channel) {
    ChannelRecord* r = record(channel);
    if (!r) return false;
    if (r->ready.load(std::memory_order_acquire)) return true;
    // The arrays change only under the lock (a decode may be running on another thread).
    osk::platform::ScopedLock hold(r->lock);
    return r->compressed.Count() > 0 || r->decoded.Count() > 0;
}

int Group::particleCount() {
    return channelHasData(kPositionChannel) ? count : 0;
}

int Group::hasParticleChannel(int channel) {
    // A group that takes its velocity from the grid has it exactly when the grid has it.
    if (channel == kVelocityChannel && owner && kind == kKindGridVelocity)
        return owner->hasChannel(osk::kGridVelocityX) ? 1 : 0;
    return channelHasData(channel) ? 1 : 0;
}

int Group::particleValue(int index, int channel, void* out) {
    // The host's index is checked here for the stored channel and the grid's velocity alike.
    if (!validChannel(channel) || index < 0 || index >= count) return 0;
    ChannelRecord* r = record(channel);
    if (r && (r->ready.load(std::memory_order_acquire) || channelHasData(channel))) {
        if (!decompressChannel(channel, true)) return 0;
        const std::int64_t bytes = wordsOf(channel) * 4;
        // Channels without a layout (6 to 8) have no bytes to copy and no block.
        if (bytes > 0)
            std::memcpy(out, r->decoded.Data() + static_cast<std::int64_t>(index) * bytes,
                        static_cast<std::size_t>(bytes));
        return 1;
    }
    if (channel == kVelocityChannel) return gridVelocity(index, out);
    return 0;
}

int Group::channelByteSize(int channel) {
    return particleChannelLayout(channel).words * 4;
}

int Group::channelValueType(int channel) {
    return particleChannelLayout(channel).valueType;
}

int Group::channelComponents(int channel) {
    return particleChannelLayout(channel).components;
}

const char* Group::particleData(int index, int channel) {
    if (!channelHasData(channel) || !decompressChannel(channel, true)) return nullptr;
    const char* bytes = record(channel)->decoded.Data();
    if (!bytes) return nullptr;
    return bytes + static_cast<std::int64_t>(index) * wordsOf(channel) * 4;
}

char* Group::decodedBuffer(int channel) {
    const std::int64_t length = decodedLength(channel);
    ChannelRecord* r = length < 0 ? nullptr : recordFor(channel);
    if (!r) return nullptr;
    const bool sized = r->decoded.SetSize(length, nullptr, true);
    if (r->decoded.Count() == 0) r->ready.store(false);
    return sized ? r->decoded.Data() : nullptr;
}

int Group::setDecodedData(int channel, const void* bytes, std::int64_t size) {
    const std::int64_t length = decodedLength(channel);
    ChannelRecord* r = length < 0 ? nullptr : recordFor(channel);
    if (!r) return 0;
    auto& decoded = r->decoded;
    if (decoded.Count() == 0 && !decoded.SetSize(length, nullptr, true)) {
        r->ready.store(false);
        return 0;
    }
    if (size != -1 && size != decoded.Count()) return 0;
    if (decoded.Count() > 0)
        std::memcpy(decoded.Data(), bytes, static_cast<std::size_t>(decoded.Count()));
    return 1;
}

SGCompressor<1>* Group::channelCodec(int channel) {
    ChannelRecord* r = recordFor(channel);
    if (!r) return nullptr;
    if (!r->codec) r->codec = new (std::nothrow) SGCompressor<1>();
    return r->codec;
}
