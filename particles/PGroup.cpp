#include "frame/PGroup.h"

#include <cstring>
#include <new>

#include "codec/SGCompressor.h"

using osk::particleChannelLayout;
using Group = MirelanFrameData::PGroup;

namespace {
bool validChannel(int channel) {
    return channel >= 0 && channel < Group::kChannelCount;
}
}  // namespace

Group::PGroup() {
    for (auto& codec : codecs) codec = nullptr;
}

Group::~PGroup() {
    count = 0;
    owner = nullptr;
    for (auto& codec : codecs) {
        delete codec;
        codec = nullptr;
    }
    // The records, the name, groupLock and idOrder go with the members, in that order.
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
    if (!validChannel(channel)) return false;
    ChannelRecord& record = records[channel];
    if (record.ready.load(std::memory_order_acquire)) return true;
    // The arrays change only under the lock (a decode may be running on another thread).
    osk::platform::ScopedLock hold(record.lock);
    return record.compressed.Count() > 0 || record.decoded.Count() > 0;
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
    ChannelRecord& record = records[channel];
    if (record.ready.load(std::memory_order_acquire) || channelHasData(channel)) {
        if (!decompressChannel(channel, true)) return 0;
        const std::int64_t bytes = wordsOf(channel) * 4;
        // Channels without a layout (6 to 8) have no bytes to copy and no block.
        if (bytes > 0)
            std::memcpy(out, record.decoded.Data() + static_cast<std::int64_t>(index) * bytes,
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
    const char* bytes = records[channel].decoded.Data();
    if (!bytes) return nullptr;
    return bytes + static_cast<std::int64_t>(index) * wordsOf(channel) * 4;
}

char* Group::decodedBuffer(int channel) {
    const std::int64_t length = decodedLength(channel);
    if (!validChannel(channel) || length < 0) return nullptr;
    auto& decoded = records[channel].decoded;
    const bool sized = decoded.SetSize(length, nullptr, true);
    if (decoded.Count() == 0) records[channel].ready.store(false);
    return sized ? decoded.Data() : nullptr;
}

int Group::setDecodedData(int channel, const void* bytes, std::int64_t size) {
    const std::int64_t length = decodedLength(channel);
    if (!validChannel(channel) || length < 0) return 0;
    auto& decoded = records[channel].decoded;
    if (decoded.Count() == 0 && !decoded.SetSize(length, nullptr, true)) {
        records[channel].ready.store(false);
        return 0;
    }
    if (size != -1 && size != decoded.Count()) return 0;
    if (decoded.Count() > 0)
        std::memcpy(decoded.Data(), bytes, static_cast<std::size_t>(decoded.Count()));
    return 1;
}

SGCompressor<1>* Group::channelCodec(int channel) {
    if (!validChannel(channel)) return nullptr;
    if (!codecs[channel]) codecs[channel] = new (std::nothrow) SGCompressor<1>();
    return codecs[channel];
}
