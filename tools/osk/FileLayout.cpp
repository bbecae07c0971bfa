/*
 * Checks the framing of a frame file by walking the tag stream from byte 4, finding the trailer
 * from the end of the file, and then following the chunk area between the two. The Walker and
 * walkLayout move the same ByteSource, so a read begins wherever the last seek or read stopped,
 * and the order of the steps matters. Contents are skipped by their lengths, and disagreements are
 * collected as damage or warnings. An empty report can also mean that the walk gave up early, for
 * instance because the file did not open.
 */
#include "tools/osk/FileLayout.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "cachefile/ByteSource.h"
#include "frame/OskFormat.h"
#include "platform/Utf8.h"

namespace osktool {

namespace {

using osk::cachefile::ByteSource;
using namespace osk::format;

constexpr std::int64_t kTransformBytes = 12 * 4;

// Tags of the tag stream whose payloads have a fixed size, in bytes.
std::int64_t fixedTagPayload(std::int32_t tag) {
    // Tags without a fixed size give -1, which Walker::skip refuses, so a tag that no branch knows
    // ends the walk just as a cut file does. The largest payload here is three transforms and 8
    // more bytes: 3 * 48 + 8 = 152.
    switch (tag) {
        case kTagChannelMask:
        case kTagFrameNumber:
        case kTagStepTime:
        case kTagFrameTime:
            return 4;
        case kTagGridTransform:
        case kTagAuxTransform:
            return kTransformBytes;
        case kTagInfoWord:
            return 8;
        case kTagTimes:
            return 16;
        case kTagAuxTransforms:
            return 3 * kTransformBytes + 8;
        default:
            return -1;
    }
}

// Moves forward through a source it does not own and which must outlive it. A false result leaves
// the position wherever the failure happened, so callers give up or seek anew.
class Walker {
public:
    explicit Walker(ByteSource& s) : s_(s) {}

    bool i32(std::int32_t& v) { return s_.read(&v, 4); }
    bool i64(std::int64_t& v) { return s_.read(&v, 8); }
    // The remaining length is tested first because seeking past the end of a file can succeed, and
    // the cut would go unnoticed until a later read. Negative lengths, as a damaged file may hold,
    // are refused; 0 is allowed.
    bool skip(std::int64_t n) { return n >= 0 && n <= s_.remaining() && s_.seek(n, SEEK_CUR); }
    bool string() {
        std::int32_t n;
        return i32(n) && skip(n);
    }
    std::int64_t at() const { return s_.position(); }

    // A particle block of tag 7 or 13: the value block, then the groups and their records.
    bool particleBlock() {
        std::int32_t words, groups;
        // The count is widened before it is multiplied: 600,000,000 words are 2,400,000,000 bytes,
        // more than a 32-bit integer holds.
        if (!i32(words) || !skip(std::int64_t(words) * 4) || !i32(groups)) return false;
        for (std::int32_t g = 0; g < groups; ++g) {
            std::int32_t count;
            if (!string() || !i32(count) || !skip(32 * 4)) return false;
            // Sub-records follow one another until the end sub-tag. One inside the known range
            // that has no skip here is passed as a bare tag without payload; one outside it fails
            // the block, since its length cannot be known.
            for (;;) {
                std::int32_t sub, n;
                if (!i32(sub)) return false;
                if (sub == kSubTagEnd) break;
                if (sub == kSubTagKind && !skip(4)) return false;
                if (sub == kSubTagCodedIds && !(i32(n) && skip(n))) return false;
                if (sub == kSubTagAuxValue && !skip(8)) return false;
                if (sub < kSubTagEnd || sub > kSubTagAuxValue) return false;
            }
        }
        return true;
    }

    // The tag stream from byte 4; the position behind the tag that ended it, or -1 when the
    // file ends inside it.
    std::int64_t tagStream() {
        if (!s_.seek(4, SEEK_SET)) return -1;
        for (;;) {
            std::int32_t tag;
            if (!i32(tag)) return -1;
            // The first tag outside the range ends the stream. It has been read already, so the
            // position returned is the byte behind it, which walkLayout compares with the
            // trailer's data offset.
            if (tag < kTagChannelMask || tag > kTagCodedParticles) return at();
            bool ok;
            if (tag == kTagGridBlock) {
                std::int32_t words;
                ok = skip(12) && i32(words) && skip(std::int64_t(words) * 4);
            } else if (tag == kTagRawParticles || tag == kTagCodedParticles) {
                ok = particleBlock();
            } else if (tag == kTagFrameInfo) {
                // Unsigned, so that a length of 2^31 or more does not turn negative; skip still
                // compares it with what remains.
                std::uint32_t n;
                ok = s_.read(&n, 4) && skip(n);
            } else {
                ok = skip(fixedTagPayload(tag));
            }
            if (!ok) return -1;
        }
    }

    // The content of a known chunk, read by its own structure as the reader does.
    bool chunkContent(std::int32_t id) {
        std::int32_t n;
        switch (id) {
            case kChunkParticleSummary:
                if (!i32(n)) return false;
                for (std::int32_t g = 0; g < n; ++g)
                    if (!string() || !skip(12)) return false;
                return skip(24);
            case kChunkComment:
                return string();
            case kChunkParticleData:
                if (!i32(n)) return false;
                for (std::int32_t g = 0; g < n; ++g) {
                    std::int32_t channels;
                    if (!string() || !skip(16) || !i32(channels)) return false;
                    for (std::int32_t c = 0; c < channels; ++c) {
                        std::int32_t bytes;
                        if (!skip(8) || !i32(bytes) || !skip(bytes)) return false;
                    }
                }
                return true;
            case kChunkChannelRanges:
                return i32(n) && skip(std::int64_t(n) * 12);
            default:
                return false;
        }
    }

private:
    ByteSource& s_;
};

std::string at(std::int64_t byte) {
    return "byte " + std::to_string(byte);
}

void walkChunks(Walker& w, ByteSource& s, std::int32_t version, std::int64_t trailerStart,
                LayoutReport& report) {
    for (;;) {
        std::int32_t id;
        std::int64_t size = 0;
        std::int64_t start = w.at();
        if (!w.i32(id)) {
            report.damage.push_back("the chunk area runs into the end of the file");
            return;
        }
        if (id == kChunkEnd) break;
        bool sized = version >= kFirstWideVersion ? w.i64(size) : [&] {
            std::int32_t n;
            bool ok = w.i32(n);
            size = n;
            return ok;
        }();
        std::int64_t content = w.at();
        if (!sized || size < 0 || size > s.remaining()) {
            report.damage.push_back("chunk " + std::to_string(id) + " at " + at(start) +
                                    " has a size (" + std::to_string(size) +
                                    ") that does not fit the file");
            return;
        }
        bool known = id >= kChunkParticleSummary && id <= kChunkChannelRanges;
        // An unknown chunk can be passed by its stated size alone. That size was checked against
        // the remaining bytes above, so the result of skip is not looked at.
        if (!known) {
            w.skip(size);
            continue;
        }
        if (!w.chunkContent(id)) {
            report.damage.push_back("chunk " + std::to_string(id) + " at " + at(start) +
                                    " runs into the end of the file");
            return;
        }
        // The walk goes on from where the content ended, not from where the size points. A chunk
        // that states 100 bytes but holds 96 gives a warning, and the next id is read 96 bytes
        // behind the start of the content.
        if (w.at() - content != size)
            report.warnings.push_back("chunk " + std::to_string(id) + " at " + at(start) +
                                      " says it holds " + std::to_string(size) +
                                      " bytes, its content has " +
                                      std::to_string(w.at() - content));
        // The word behind a summary is not part of its size, so it is read after the sizes have
        // been compared.
        if (id == kChunkParticleSummary) {
            std::int32_t separator;
            if (!w.i32(separator)) return;
            if (version <= kLastSummaryOnlyVersion) return;  // it ends behind the summary
        }
    }
    // The id of the end chunk has just been read, so the trailer should begin at exactly this
    // byte; a gap and an overlap both count as damage.
    if (w.at() != trailerStart)
        report.damage.push_back("the chunk area ends at " + at(w.at()) +
                                " but the trailer begins at " + at(trailerStart));
}

}  // namespace

LayoutReport walkLayout(const std::string& path) {
    LayoutReport report;
    // Closes the file on all the returns below, and does nothing when the open failed. It is
    // declared before the source that uses it, so it is destroyed after it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openFileUtf8(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return report;
    osk::cachefile::FileSource source(file.get());
    char magic[4];
    if (!source.valid() || !source.read(magic, 4) || std::memcmp(magic, kMagic, 4) != 0)
        return report;
    const std::int64_t end = source.size();
    Walker w(source);
    const std::int64_t tagEnd = w.tagStream();
    if (tagEnd < 0) return report;

    char marker[8] = {};
    // The length test comes first so that a very short file does not lead to a seek before its
    // start.
    bool oska2 = end >= kTrailerMarkerFromEnd &&
                 source.seek(end - kTrailerMarkerFromEnd, SEEK_SET) && source.read(marker, 8) &&
                 std::memcmp(marker, kTrailerMarker, 8) == 0;
    if (!oska2) {
        if (tagEnd == end) return report;
        // A writer of the trailer-less layout ends the file with the tag stream. Behind it the
        // reader looks at nothing: a chunk area there means the trailer was lost.
        std::int32_t words[2] = {0, 0};
        // Both words have to fit before this counts as a lost trailer. Fewer than 8 bytes behind
        // the tag stream fail the read and end as the milder warning about unread bytes.
        bool chunks = source.seek(tagEnd, SEEK_SET) && source.read(words, 8) &&
                      words[0] == kDataOffsetWord && words[1] >= kChunkParticleSummary &&
                      words[1] <= kChunkEnd;
        if (chunks)
            report.damage.push_back(
                "the trailer is missing or damaged: a chunk area follows the tag stream at " +
                at(tagEnd) + ", so the particles, the value ranges and the comment are not read");
        else
            report.warnings.push_back(std::to_string(end - tagEnd) +
                                      " bytes behind the tag stream (from " + at(tagEnd) +
                                      ") are never read");
        return report;
    }

    std::int32_t version = 0;
    if (!source.seek(end - kTrailerVersionFromEnd, SEEK_SET) || !w.i32(version)) return report;
    const bool wide = version >= kFirstWideVersion;
    // The width of the data offset decides where the trailer begins, so the version has to be read
    // first, from its own fixed distance to the end.
    const std::int64_t trailerStart =
        end - (wide ? kTrailerWideOffsetFromEnd : kTrailerOffsetFromEnd);
    std::int64_t dataOffset = 0;
    if (!source.seek(trailerStart, SEEK_SET)) return report;
    if (wide) {
        if (!w.i64(dataOffset)) return report;
    } else {
        std::int32_t offset;
        if (!w.i32(offset)) return report;
        dataOffset = offset;
    }
    if (version > kVersion)
        report.damage.push_back("the trailer's version is " + std::to_string(version) +
                                ", newer than any this reader knows (" + std::to_string(kVersion) +
                                ")");
    // The tag walk and the trailer give this position independently. If the stream ends at byte
    // 4096 and the trailer says 4000, there is no dependable start for the chunks and the walk
    // stops.
    if (dataOffset != tagEnd) {
        report.damage.push_back("the trailer's data offset (" + std::to_string(dataOffset) +
                                ") is not where the tag stream ends (" + at(tagEnd) + ")");
        return report;
    }
    std::int32_t word = 0;
    // Besides checking the word, this read leaves the source on the first chunk id, where
    // walkChunks begins.
    if (!source.seek(dataOffset, SEEK_SET) || !w.i32(word) || word != kDataOffsetWord)
        report.warnings.push_back("the word at the data offset is " + std::to_string(word) +
                                  ", not " + std::to_string(kDataOffsetWord));
    walkChunks(w, source, version, trailerStart, report);
    return report;
}

}  // namespace osktool
