#include "frame/ChannelRecords.h"

#include "codec/SGCompressor.h"
#include "frame/MirelanFrame.h"

ChannelRecordLookup findChannelRecord(const std::int32_t* block, std::int32_t words, int channel,
                                      const std::int32_t*& payload, std::int64_t& payloadWords) {
    if (!block) return ChannelRecordLookup::none;
    std::int64_t i = 0;
    while (i < static_cast<std::int64_t>(words) - 1 && block[i + 1] > 0) {
        std::int64_t length = block[i + 1];
        if (block[i] == channel) {
            if (length > words - (i + 2)) return ChannelRecordLookup::invalid;
            payload = block + i + 2;
            payloadWords = length;
            return ChannelRecordLookup::found;
        }
        i += length + 2;
    }
    return ChannelRecordLookup::none;
}

float storedChannelStep(const MirelanFrameData& frame, int channel) {
    if (channel < 0 || channel >= MirelanFrameData::kChannelCount ||
        channel == osk::kGridPackedColour)
        return 0.0f;
    const std::int32_t* payload = nullptr;
    std::int64_t words = 0;
    if (findChannelRecord(frame.comprData, frame.comprDataSzInts, channel, payload, words) !=
        ChannelRecordLookup::found)
        return 0.0f;
    float step = 0.0f;
    return SGCompressor<3>::quantisationStep(payload, words * 4, step) ? step : 0.0f;
}
