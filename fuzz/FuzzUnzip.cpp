// unzipBuffer: a zlib stream inflated into a buffer of a size taken from the input's first
// bytes. Every byte of the buffer is written whatever the stream holds.
#include <cstdint>
#include <vector>

#include "FuzzHelpers.h"
#include "codec/Zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oskfuzz::InputBudget budget(size, oskfuzz::kPieceBudgetBytes);
    oskfuzz::Input in(data, size);
    std::size_t room = in.u16() * 4u;
    std::vector<std::uint8_t> stream = oskfuzz::exactCopy(in.rest(), in.restSize());
    std::vector<std::uint32_t> a(room / 4), b(room / 4);
    oskfuzz::fillPattern(a, 0xA5A5A5A5u);
    oskfuzz::fillPattern(b, 0x5A5A5A5Au);
    std::int64_t producedA = -1, producedB = -1;
    bool okA = unzipBuffer(stream.data(), static_cast<std::int64_t>(stream.size()), a.data(),
                           static_cast<std::int64_t>(room), &producedA);
    bool okB = unzipBuffer(stream.data(), static_cast<std::int64_t>(stream.size()), b.data(),
                           static_cast<std::int64_t>(room), &producedB);
    if (okA != okB || producedA != producedB || producedA < 0 ||
        producedA > static_cast<std::int64_t>(room))
        std::abort();
    oskfuzz::requireSameWords(a, b, a.size());
    return 0;
}
