// One particle channel of a group, stored with one of the particle methods: the first bytes
// pick the method, the channel and the particle count; the rest is the stored channel. The
// channel is read as a host reads it (first, middle and last particle) and the decoded bytes
// must be exactly count x words x 4 long whenever the decode succeeded.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzHelpers.h"
#include "frame/PGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oskfuzz::InputBudget budget(size, oskfuzz::kPieceBudgetBytes);
    oskfuzz::Input in(data, size);
    std::int32_t method = static_cast<std::int32_t>(in.u8() % 6);  // 5: outside the methods
    int channel = static_cast<int>(in.u8() % 32);
    std::int32_t count = static_cast<std::int32_t>(in.u16());
    auto* group = new MirelanFrameData::PGroup;
    group->count = count;
    auto& record = *group->recordFor(channel);
    record.method = method;
    if (in.restSize() > 0 &&
        record.compressed.SetSize(static_cast<std::int64_t>(in.restSize()), nullptr, true))
        std::memcpy(record.compressed.Data(), in.rest(), in.restSize());

    unsigned char out[64];
    const int probes[] = {0, count / 2, count - 1};
    for (int i : probes)
        if (i >= 0 && i < count)
            group->particleValue(i, channel, out);  // the host keeps index in range
    if (group->decompressChannel(channel, true)) {
        std::int64_t expected =
            std::int64_t(count) * MirelanFrameData::PGroup::wordsOf(channel) * 4;
        if (record.decoded.Count() != expected) std::abort();
    }
    if (channel == 10) group->indexOfId(static_cast<long long>(in.u32()));
    delete group;
    return 0;
}
