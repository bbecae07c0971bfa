// The grid channel records a frame keeps in `comprData`: one record per stored channel, each a
// channel word, a length word and that many words of payload, one after another.
#pragma once

#include <cstdint>

class MirelanFrameData;

enum class ChannelRecordLookup { none, found, invalid };

// The first record of the channel in `comprData` (the walk of frame/GridRecordWalk.h); one whose
// payload reaches past the block is invalid.
ChannelRecordLookup findChannelRecord(const std::int32_t* block, std::int32_t words, int channel,
                                      const std::int32_t*& payload, std::int64_t& payloadWords);

// The quantisation step of channel k's stored record (SGCompressor::quantisationStep): its
// decoded values lie within half of it of the values that were encoded. 0 for a channel stored
// exactly, packed colour, a channel without a record (imported frames) or a record that cannot
// be read.
float storedChannelStep(const MirelanFrameData& frame, int channel);
