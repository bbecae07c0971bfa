// The writing side of SGCompressor: quantisation, differencing, run folding, the record.
#include <cmath>
#include <cstring>

#include "codec/BlockShape.h"
#include "codec/RecordBytes.h"
#include "codec/SGCompressor.h"
#include "foundations/Allocation.h"
#include "foundations/Log.h"

std::int64_t foldRuns(const std::int32_t* in, std::int32_t* out, std::int64_t count,
                      std::int32_t minRepeats) {
    std::int64_t o = 0;
    for (std::int64_t i = 0; i < count;) {
        const std::int32_t v = in[i];
        std::int64_t j = i + 1;
        // A marker holds at most 2^31 - 1 copies; a longer stretch goes on as a new one.
        while (j < count && in[j] == v && j - i <= INT32_MAX) ++j;
        const std::int64_t repeats = j - i - 1;
        if (repeats >= minRepeats && repeats > 0) {
            out[o++] = v;
            out[o++] = std::int32_t(-repeats);
        } else {
            for (std::int64_t k = i; k < j; ++k) out[o++] = v;
        }
        i = j;
    }
    return o;
}

namespace {

template <int N>
void difference(std::uint32_t* v, const std::int64_t* dims, int passes) {
    const osk::codec::BlockShape<N> shape(dims);
    const std::int64_t d0 = shape.x, d1 = shape.y, d2 = shape.z, layer = shape.layer;
    for (int p = 0; p < passes; ++p) {
        for (std::int64_t r = 0; r < d1 * d2 && p + 1 < d0; ++r) {
            std::uint32_t* line = v + r * d0;
            for (std::int64_t i = d0 - 1; i >= p + 1; --i) line[i] -= line[i - 1];
        }
        for (std::int64_t z = 0; N == 3 && z < d2 && p + 1 < d1; ++z) {
            std::uint32_t* base = v + z * layer;
            for (std::int64_t y = d1 - 1; y >= p + 1; --y)
                for (std::int64_t x = 0; x < d0; ++x) base[y * d0 + x] -= base[(y - 1) * d0 + x];
        }
        for (std::int64_t z = d2 - 1; N == 3 && z >= p + 1; --z)
            for (std::int64_t i = 0; i < layer; ++i) v[z * layer + i] -= v[(z - 1) * layer + i];
    }
}

}  // namespace

template <int N>
std::int64_t SGCompressor<N>::Compress(const float* values, const std::int32_t* dims,
                                       std::int32_t bits, float step, std::int32_t passes) {
    output.SetSize(100000);
    output.SetSize(0);
    std::int64_t total = 1;
    std::int64_t dims64[N];
    for (int a = 0; a < N; ++a) {
        if (dims[a] < 0) return 0;
        dims64[a] = dims[a];
        total *= dims[a];
        if (total > INT32_MAX) return 0;
    }
    if (total > 0 && !values) return 0;
    passes = passes < 0 ? 0 : (passes > 255 ? 255 : passes);

    std::uint8_t head[3 + 4 * N + 13];
    osk::codec::writeU16(head, 0xFC01);
    auto finishSimple = [&](int method, const void* payload, std::int64_t payloadBytes) {
        head[2] = std::uint8_t(method);
        osk::codec::writeU32(head + 3, std::uint32_t(total));
        if (!appendOutput(head, 7) || !appendOutput(payload, payloadBytes)) return std::int64_t(0);
        return output.Count();
    };
    if (bits >= 20) return finishSimple(0, values, 4 * total);

    float min = 0.0f, max = 0.0f;
    if (total > 0) min = max = values[0];
    for (std::int64_t i = 0; i < total; ++i) {
        if (!std::isfinite(values[i])) {
            min = max = 0.0f;
            break;
        }
        if (values[i] < min) min = values[i];
        if (values[i] > max) max = values[i];
    }
    if (std::fabs(min - max) < 1e-20f) {
        std::uint8_t value[4];
        osk::codec::writeF32(value, min);
        return finishSimple(1, value, 4);
    }

    std::int32_t* q = nullptr;
    if (!newArray(q, total)) {
        logMessage("Can't allocate %d MB for compression", int(4 * total / 1048576));
        return 0;
    }
    const float scale = bits <= 0 ? 1.0f / step : float(std::int64_t(1) << bits) / (max - min);
    bool fits = true;
    for (std::int64_t i = 0; i < total; ++i) {
        float scaled = (values[i] - min) * scale;
        float rounded = std::floor(scaled + 0.5f);
        // Beyond 32 bits (a step tiny beside the values) no integer stands for the value.
        if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) {
            fits = false;
            break;
        }
        q[i] = std::int32_t(rounded);
    }
    std::int32_t base = 0;
    if (fits) {
        difference<N>(reinterpret_cast<std::uint32_t*>(q), dims64, passes);
        base = q[0];
        std::int32_t top = q[0];
        for (std::int64_t i = 1; i < total; ++i) {
            if (q[i] < base) base = q[i];
            if (q[i] > top) top = q[i];
        }
        // Every literal must stay 0 or more once base is taken off: negative ones read as runs.
        fits = std::int64_t(top) - base <= INT32_MAX;
    }
    if (!fits) {
        delete[] q;
        return finishSimple(0, values, 4 * total);
    }
    for (std::int64_t i = 0; i < total; ++i) q[i] -= base;
    const std::int64_t count = foldRuns(q, q, total, 4);

    head[2] = 2;
    std::uint8_t* p = head + 3;
    for (int a = 0; a < N; ++a, p += 4) osk::codec::writeU32(p, std::uint32_t(dims[a]));
    osk::codec::writeF32(p, scale);
    osk::codec::writeF32(p + 4, min);
    osk::codec::writeU32(p + 8, std::uint32_t(base));
    p[12] = std::uint8_t(passes);
    bool ok = appendOutput(head, sizeof(head));
    EntropyCoder coder;
    std::int64_t streamBytes = coder.Encode(q, std::uint64_t(count));
    delete[] q;
    // A record without its stream would not decode: a failed Encode fails the record.
    if (ok) ok = streamBytes > 0 && appendOutput(coder.outputBytes().Data(), streamBytes);
    if (!ok) output.SetSize(0);
    return ok ? output.Count() : 0;
}

template std::int64_t SGCompressor<1>::Compress(const float*, const std::int32_t*, std::int32_t,
                                                float, std::int32_t);
template std::int64_t SGCompressor<3>::Compress(const float*, const std::int32_t*, std::int32_t,
                                                float, std::int32_t);
