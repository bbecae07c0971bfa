// The entropy-coded bit stream alone: InitDecoder, then either DecodeAndExpand of a number of
// values taken from the input's first bytes, or single DecodeValue calls.
#include <cstdint>
#include <vector>

#include "FuzzHelpers.h"
#include "codec/EntropyCoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oskfuzz::InputBudget budget(size, oskfuzz::kPieceBudgetBytes);
    oskfuzz::Input in(data, size);
    std::uint32_t mode = in.u8();
    std::int64_t count = in.u16();
    std::int32_t base = static_cast<std::int32_t>(in.u32());
    std::vector<std::uint8_t> stream = oskfuzz::exactCopy(in.rest(), in.restSize());
    EntropyCoder coder;
    // A stream is started for the values it is to give: DecodeAndExpand's count, or as many
    // DecodeValue calls.
    if (!coder.InitDecoder(stream.data(), static_cast<std::int64_t>(stream.size()), count))
        return 0;
    if (mode & 1) {
        for (std::int64_t i = 0; i < count && !coder.failed(); ++i) coder.DecodeValue();
        return 0;
    }
    std::vector<std::int32_t> a(static_cast<std::size_t>(count)), b(a.size());
    oskfuzz::fillPattern(a, 0xDEADBEEFu);
    oskfuzz::fillPattern(b, 0x01020304u);
    EntropyCoder second;
    second.InitDecoder(stream.data(), static_cast<std::int64_t>(stream.size()), count);
    auto sa = coder.DecodeAndExpand(a.data(), count, base);
    auto sb = second.DecodeAndExpand(b.data(), count, base);
    if (sa != sb) std::abort();
    // Whatever the status, every value is written (left-over ones as 0).
    oskfuzz::requireSameWords(a, b, a.size());
    return 0;
}
