// One grid channel record, expanded by SGCompressor<3> or SGCompressor<1>. The first byte picks
// the codec, the next two the room in the output (up to 65535 floats beyond the values the
// record describes, or fewer); the rest is the record.
#include <cstdint>
#include <vector>

#include "FuzzHelpers.h"
#include "codec/SGCompressor.h"

namespace {
template <int N>
void expand(const std::vector<std::uint8_t>& record, std::int64_t room) {
    std::int64_t described = 0;
    bool known = SGCompressor<N>::describedValues(
        record.data(), static_cast<std::int64_t>(record.size()), described);
    if (room < 0) room = 0;
    if (room > (1 << 16)) room = 1 << 16;
    std::vector<float> a(static_cast<std::size_t>(room)), b(static_cast<std::size_t>(room));
    oskfuzz::fillPattern(a, 0x7FC0DEADu);
    oskfuzz::fillPattern(b, 0x12345678u);
    SGCompressor<N> first, second;
    bool okA =
        first.Decompress(record.data(), static_cast<std::int64_t>(record.size()), a.data(), room);
    bool okB =
        second.Decompress(record.data(), static_cast<std::int64_t>(record.size()), b.data(), room);
    if (okA != okB) std::abort();
    // A single record that decoded wrote every value it describes.
    bool single = record.size() >= 2 && record[0] == 0x01 && record[1] == 0xFC;
    if (okA && single && known && described <= room)
        oskfuzz::requireSameWords(a, b, static_cast<std::size_t>(described));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oskfuzz::InputBudget budget(size, oskfuzz::kPieceBudgetBytes);
    oskfuzz::Input in(data, size);
    bool one = in.u8() & 1;
    std::int64_t room = in.u16();
    std::vector<std::uint8_t> record = oskfuzz::exactCopy(in.rest(), in.restSize());
    std::int64_t described = 0;
    if (one) {
        if (SGCompressor<1>::describedValues(record.data(),
                                             static_cast<std::int64_t>(record.size()), described) &&
            described >= 0 && described <= (1 << 16) && (room & 1))
            room = described + (room >> 1) % 8;  // mostly exactly enough room
        expand<1>(record, room);
    } else {
        if (SGCompressor<3>::describedValues(record.data(),
                                             static_cast<std::int64_t>(record.size()), described) &&
            described >= 0 && described <= (1 << 16) && (room & 1))
            room = described + (room >> 1) % 8;
        expand<3>(record, room);
    }
    return 0;
}
