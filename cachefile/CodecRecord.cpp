#include "cachefile/CodecRecord.h"

#include <cstring>

#include "codec/SGCompressor.h"

bool appendBytes(ByteArray& out, const void* bytes, std::int64_t n) {
    if (n <= 0) return true;
    std::int64_t at = out.Count();
    if (!out.SetSize(at + n)) return false;
    std::memcpy(out.Data() + at, bytes, static_cast<std::size_t>(n));
    return true;
}

template <int N>
bool encodeCodecRecord(const float* values, const std::int32_t (&dims)[N],
                       const CodecSettings& settings, ByteArray& out) {
    out.SetSize(0);
    SGCompressor<N> codec;
    if (codec.Compress(values, dims, settings.bits, settings.step, settings.passes) <= 0)
        return false;
    const ByteArray& record = codec.outputBytes();
    if (!appendBytes(out, record.Data(), record.Count())) return false;
    return true;
}

template bool encodeCodecRecord<1>(const float*, const std::int32_t (&)[1], const CodecSettings&,
                                   ByteArray&);
template bool encodeCodecRecord<3>(const float*, const std::int32_t (&)[3], const CodecSettings&,
                                   ByteArray&);
