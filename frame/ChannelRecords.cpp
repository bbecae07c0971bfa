/*
 * Finds a channel's record in a frame's stored block and reads the quantisation step from its
 * payload.
 */
#include "frame/ChannelRecords.h"

#include "codec/SGCompressor.h"
#include "frame/GridRecordWalk.h"
#include "frame/MirelanFrame.h"

ChannelRecordLookup findChannelRecord(const std::int32_t* block, std::int32_t words, int channel,
                                      const std::int32_t*& payload, std::int64_t& payloadWords) {
    ChannelRecordLookup found = ChannelRecordLookup::none;
    // Returning true walks on and false stops, so the first record of the channel decides. Without
    // a match payload and payloadWords keep the caller's values; an invalid record sets payload to
    // null.
    osk::format::walkGridRecords(block, words, [&](const osk::format::GridRecordAt& r) {
        if (r.channel != channel) return true;
        found = r.payload ? ChannelRecordLookup::found : ChannelRecordLookup::invalid;
        payload = r.payload;
        payloadWords = r.payloadWords;
        return false;
    });
    return found;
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
    // The payload is counted in 32-bit words but passed on in bytes, so 10 words become 40.
    return SGCompressor<3>::quantisationStep(payload, words * 4, step) ? step : 0.0f;
}
