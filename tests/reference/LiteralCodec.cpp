#include "reference/LiteralCodec.h"

#include <cstring>

#include "codec/BitReader.h"
#include "codec/RecordHeader.h"
#include "foundations/Allocation.h"
#include "foundations/Log.h"

namespace osk {
namespace literal {

namespace {

std::int32_t add(std::int32_t a, std::int32_t b) {
    return std::int32_t(std::uint32_t(a) + std::uint32_t(b));
}

}  // namespace

EntropyCoder::Status decodeAndExpand(const EntropyCoder& coder, std::int32_t* values,
                                     std::int64_t count, std::int32_t base) {
    using Status = EntropyCoder::Status;
    if (count <= 0) return Status::complete;
    codec::BitCursor in{coder.codesCursor(), coder.streamEnd(), coder.codesBitPos()};
    const bool ready = coder.codesCursor() && (coder.directForm() || coder.codeTree());
    std::int64_t i = 0;
    Status status = ready ? Status::complete : Status::malformed;
    while (ready && i < count) {
        std::int32_t symbol = 0;
        if (coder.directForm()) {
            std::uint32_t field = 0;
            for (int k = 0; k < coder.symbolCountNow(); ++k) field |= in.bit() << k;
            symbol = std::int32_t(field);
        } else {
            const EntropyCoder::CodeTreeNode* node = coder.codeTree();
            while (node->child[0] && !in.ended) node = node->child[in.bit()];
            symbol = node->value;
        }
        if (in.ended) {
            status = Status::truncated;
            break;
        }
        std::int32_t v = add(symbol, coder.minValueNow());
        if (v >= 0) {
            values[i++] = add(base, v);
            continue;
        }
        if (i == 0) {
            status = Status::malformed;
            break;
        }
        std::int32_t repeated = values[i - 1];
        std::int64_t copies = v == INT32_MIN ? INT64_MAX : -std::int64_t(v);
        while (copies > 0 && i < count) {
            values[i++] = repeated;
            --copies;
        }
        if (copies > 0) {
            logMessage("DecodeAndExpand - constant sequence longer than expected\n");
            return Status::runTooLong;
        }
    }
    if (i < count) std::memset(values + i, 0, std::size_t(count - i) * 4);
    return status;
}

template <int N>
bool decompressSingle(const void* record, std::int64_t recordBytes, float* out,
                      std::int64_t outCapacity) {
    const std::uint8_t* r = static_cast<const std::uint8_t*>(record);
    codec::SingleHeader<N> h;
    if (!r || !codec::readSingleHeader<N>(r, recordBytes, h) || h.values > outCapacity)
        return false;
    if (h.method == 0) {
        std::memcpy(out, r + 7, std::size_t(h.values) * 4);
        return true;
    }
    if (h.method == 1) {
        float value = codec::readF32(r + 7);
        for (std::int64_t i = 0; i < h.values; ++i) out[i] = value;
        return true;
    }
    if (h.values == 0) return true;
    float offset = h.offset;
    if (offset > 0.0f && offset < 1e-20f) offset = 0.0f;

    EntropyCoder coder;
    const std::int64_t headerBytes = codec::codedHeaderBytes(N);
    if (!coder.InitDecoder(r + headerBytes, recordBytes - headerBytes, h.values)) return false;
    std::int32_t* ints = nullptr;
    if (!newArray(ints, h.values)) return false;
    EntropyCoder::Status status = decodeAndExpand(coder, ints, h.values, h.base);

    // Line by line along each axis, in the order written: for p = passes down to 1, every
    // axis, every line, i = p .. dims[a] - 1.
    std::int64_t stride[3] = {1, 1, 1};
    std::int64_t dims[3] = {1, 1, 1};
    for (int a = 0; a < N; ++a) dims[a] = h.dims[a];
    stride[1] = dims[0];
    stride[2] = dims[0] * dims[1];
    for (int p = h.passes; p >= 1; --p) {
        for (int a = 0; a < N; ++a) {
            int b = (a + 1) % 3, c = (a + 2) % 3;
            for (std::int64_t j = 0; j < dims[b]; ++j) {
                for (std::int64_t k = 0; k < dims[c]; ++k) {
                    std::uint32_t* line =
                        reinterpret_cast<std::uint32_t*>(ints) + j * stride[b] + k * stride[c];
                    for (std::int64_t i = p; i < dims[a]; ++i)
                        line[i * stride[a]] += line[(i - 1) * stride[a]];
                }
            }
        }
    }
    const float inv = 1.0f / h.scale;
    for (std::int64_t i = 0; i < h.values; ++i) {
        float product = float(ints[i]) * inv;
        out[i] = product + offset;
    }
    delete[] ints;
    return status == EntropyCoder::Status::complete || status == EntropyCoder::Status::runTooLong;
}

template bool decompressSingle<1>(const void*, std::int64_t, float*, std::int64_t);
template bool decompressSingle<3>(const void*, std::int64_t, float*, std::int64_t);

}  // namespace literal
}  // namespace osk
