// A round trip through the encoder: floats from the input are compressed with the precision,
// step and passes the first bytes pick, and the record must expand to values within one
// quantisation step of them (raw records exactly; a block with a non-finite value is stored as
// the constant 0).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzHelpers.h"
#include "codec/SGCompressor.h"

namespace {

template <int N>
void roundTrip(const std::int32_t* dims, int bits, float step, int passes,
               const std::vector<float>& values) {
    SGCompressor<N> codec;
    if (codec.Compress(values.data(), dims, bits, step, passes) <= 0) return;
    const auto& record = codec.outputBytes();
    std::vector<float> out(values.size() + 1);
    oskfuzz::fillPattern(out, 0x7FC0DEADu);
    const std::int64_t count = static_cast<std::int64_t>(values.size());
    if (!codec.Decompress(record.Data(), record.Count(), out.data(), count)) std::abort();
    // Nothing beyond the block is written.
    if (std::memcmp(&out[values.size()], "\xAD\xDE\xC0\x7F", 4) != 0) std::abort();
    const std::uint8_t method = static_cast<std::uint8_t>(record[2]);
    bool finite = true;
    for (float v : values) finite = finite && std::isfinite(v);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (method == 0) {
            if (std::memcmp(&out[i], &values[i], 4) != 0) std::abort();
        } else if (method == 1) {
            if (!finite && out[i] != 0.0f) std::abort();
            if (finite && std::fabs(out[i] - values[i]) > 1e-20f) std::abort();
        } else {
            // One step, plus the single-precision roundings of the quantisation and of the
            // conversion, which grow with the magnitudes of the value and the offset.
            float scale, offset;
            std::memcpy(&scale, record.Data() + 3 + 4 * N, 4);
            std::memcpy(&offset, record.Data() + 7 + 4 * N, 4);
            const double eps = 1.0 / 8388608.0;
            double tolerance =
                1.0 / double(scale) + 8 * eps *
                                          (std::fabs(double(values[i])) +
                                           std::fabs(double(offset)) + std::fabs(double(out[i])));
            if (!(std::fabs(double(out[i]) - double(values[i])) <= tolerance)) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oskfuzz::InputBudget budget(size, oskfuzz::kEncoderBudgetBytes);
    oskfuzz::Input in(data, size);
    const bool one = in.u8() & 1;
    const int bits = int(in.u8() % 24) - 2;  // -2 to 21: steps, ranges, raw
    const int passes = int(in.u8() % 5);
    float step = 0.0f;
    std::uint32_t stepBits = in.u32();
    std::memcpy(&step, &stepBits, 4);
    if (!(step > 1e-3f && step < 1e3f)) step = 0.01f;
    std::int32_t dims[3] = {std::int32_t(1 + in.u8() % 17), std::int32_t(1 + in.u8() % 9),
                            std::int32_t(1 + in.u8() % 9)};
    std::size_t available = in.restSize() / 4;
    std::vector<float> values;
    if (one) {
        dims[0] = std::int32_t(available > 0 ? available : 1);
        values.assign(std::size_t(dims[0]), 0.0f);
    } else {
        values.assign(std::size_t(dims[0]) * dims[1] * dims[2], 0.0f);
    }
    std::memcpy(values.data(), in.rest(), std::min(available, values.size()) * 4);
    if (one)
        roundTrip<1>(dims, bits, step, passes, values);
    else
        roundTrip<3>(dims, bits, step, passes, values);
    return 0;
}
