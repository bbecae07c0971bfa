// The walk over a frame's block of grid records (comprData), as every reader of it takes it:
// from word 0, while two words remain and the length word is above 0; the next record starts
// kRecordHeaderWords + length words further on. A record whose payload reaches past the block
// ends the walk.
#pragma once

#include <cstdint>

#include "frame/OskFormat.h"

namespace osk {
namespace format {

struct GridRecordAt {
    std::int32_t channel = 0;
    std::int64_t word = 0;                  // where the record starts in the block
    std::int64_t payloadWords = 0;          // its length word, above 0
    const std::int32_t* payload = nullptr;  // null when the payload reaches past the block
};

// Calls visit(const GridRecordAt&) for each record in block order until it returns false or the
// walk ends; a record that reaches past the block is the last one visited.
template <class Visit>
void walkGridRecords(const std::int32_t* block, std::int64_t words, Visit&& visit) {
    if (!block) return;
    std::int64_t i = 0;
    while (i < words - 1 && block[i + 1] > 0) {
        GridRecordAt r;
        r.channel = block[i];
        r.word = i;
        r.payloadWords = block[i + 1];
        const bool fits = r.payloadWords <= words - (i + kRecordHeaderWords);
        if (fits) r.payload = block + i + kRecordHeaderWords;
        if (!visit(static_cast<const GridRecordAt&>(r)) || !fits) return;
        i += r.payloadWords + kRecordHeaderWords;
    }
}

}  // namespace format
}  // namespace osk
