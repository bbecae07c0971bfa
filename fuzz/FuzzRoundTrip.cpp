// Floats through the encoder and back: every value decodes within one quantisation step of
// what was stored (exactly, for raw records), and the encoder gives the same bytes twice.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzHelpers.h"
#include "codec/SGCompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oskfuzz::Input in(data, size);
    std::int32_t dims[3] = {static_cast<std::int32_t>(in.u8() % 16 + 1),
                            static_cast<std::int32_t>(in.u8() % 16 + 1),
                            static_cast<std::int32_t>(in.u8() % 16 + 1)};
    std::int32_t bits = static_cast<std::int32_t>(in.u8() % 22);  // 0: by step; 20, 21: raw
    static const float steps[] = {0.001f, 0.01f, 0.1f, 1.0f};
    float step = steps[in.u8() % 4];
    std::int32_t passes = static_cast<std::int32_t>(in.u8() % 4);
    std::int64_t n = std::int64_t(dims[0]) * dims[1] * dims[2];
    // Values of a realistic range: 16-bit integers scaled down.
    std::vector<float> values(static_cast<std::size_t>(n));
    for (float& v : values) v = static_cast<float>(static_cast<std::int16_t>(in.u16())) / 256.0f;

    SGCompressor<3> encoder, again;
    std::int64_t length = encoder.Compress(values.data(), dims, bits, step, passes);
    if (length <= 0) return 0;
    if (again.Compress(values.data(), dims, bits, step, passes) != length ||
        std::memcmp(encoder.outputBytes().Data(), again.outputBytes().Data(),
                    static_cast<std::size_t>(length)) != 0)
        std::abort();

    std::vector<float> decoded(static_cast<std::size_t>(n + 4));
    SGCompressor<3> decoder;
    if (!decoder.Decompress(encoder.outputBytes().Data(), length, decoded.data(), n + 4))
        std::abort();
    float lo = values[0], hi = values[0];
    for (float v : values) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
    double quantum = bits >= 20  ? 0.0
                     : bits <= 0 ? step
                                 : (double(hi) - lo) / std::ldexp(1.0, bits);
    double slack = 1e-5 * (std::fabs(double(hi)) + std::fabs(double(lo)) + 1.0);
    for (std::int64_t i = 0; i < n; ++i) {
        double err = std::fabs(double(decoded[i]) - values[i]);
        if (bits >= 20 ? decoded[i] != values[i] : err > quantum + slack) std::abort();
    }
    return 0;
}
