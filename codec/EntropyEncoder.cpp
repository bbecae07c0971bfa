// The writing side of the entropy-coded stream: the symbol table, the codes of BuildSubtree and
// the bits.
#include "codec/EntropyEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "foundations/Allocation.h"
#include "foundations/Log.h"

using osk::codec::CodeWord;
using osk::codec::SymbolEntry;

namespace {

// Binary digits of e (1 for 1, 2 for 2 and 3, ...). A stream field holds at most 32: value -
// min always fits there, so the width is capped at 32 (e = 2^32 would otherwise ask for 33).
int binaryDigits(std::uint64_t e) {
    int digits = 0;
    while (e) {
        ++digits;
        e >>= 1;
    }
    return std::min(std::max(digits, 1), 32);
}

// Above this many possible values the histogram is made by sorting instead of a table of e
// counts; both give the same symbols and weights.
constexpr std::uint64_t kDenseRangeLimit = std::uint64_t(1) << 24;

}  // namespace

// The table entry of each value: a table of the range's values where it is small enough,
// otherwise a sorted list of the symbols.
class EntropyEncoder::SymbolIndex {
public:
    SymbolIndex(const osk::codec::CodeTable& code, const Range& range) : min_(range.min) {
        if (range.extent <= kDenseRangeLimit) {
            dense_.assign(std::size_t(range.extent), -1);
            for (std::int32_t j = 0; j < code.symbolCount; ++j)
                dense_[std::uint32_t(code.srt[j].symbol)] = j;
        } else {
            for (std::int32_t j = 0; j < code.symbolCount; ++j)
                sparse_.emplace_back(std::uint32_t(code.srt[j].symbol), j);
            std::sort(sparse_.begin(), sparse_.end());
        }
    }
    // The table of the range's values (entry of value - min), or null for the sorted list.
    const std::int32_t* dense() const { return dense_.empty() ? nullptr : dense_.data(); }
    std::int32_t min() const { return min_; }
    std::int32_t entryOf(std::int32_t value) const {
        std::uint32_t v = std::uint32_t(value) - std::uint32_t(min_);
        if (!dense_.empty()) return dense_[v];
        auto it = std::lower_bound(sparse_.begin(), sparse_.end(),
                                   std::make_pair(v, std::int32_t(INT32_MIN)));
        return it->second;
    }

private:
    std::int32_t min_;
    std::vector<std::int32_t> dense_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> sparse_;
};

bool EntropyEncoder::appendWord() {
    std::int64_t at = output.Count();
    if (!output.SetSize(at + 4)) {
        failed_ = true;
        return false;
    }
    char* p = output.Data() + at;
    for (int k = 0; k < 4; ++k) p[k] = char((curWord >> (8 * k)) & 0xFF);
    return output.Count() < bufferLimit;
}

bool EntropyEncoder::WriteWord(std::uint32_t value, int n) {
    bool below = true;
    while (n > 0) {
        if (bitMask == 0) {
            curWord = 0;
            bitMask = 1;
        }
        const int used = __builtin_ctz(bitMask);
        int take = std::min(n, 32 - used);
        std::uint32_t field = take == 32 ? value : (value & ((1u << take) - 1u));
        curWord |= field << used;
        value = take == 32 ? 0 : value >> take;
        n -= take;
        bitMask = used + take == 32 ? 0 : (1u << (used + take));
        if (bitMask == 0 && !appendWord()) below = false;
    }
    return below;
}

std::int64_t EntropyEncoder::Encode(const std::int32_t* values, std::uint64_t count) {
    // The symbol lists live in standard containers: an exhausted heap ends the call, not the
    // library.
    try {
        return encodeStream(values, count);
    } catch (...) {
        logMessage("Encode: out of memory for %.0f values\n", double(count));
        code_.release();
        output.SetSize(0);
        return 0;
    }
}

std::int64_t EntropyEncoder::encodeStream(const std::int32_t* values, std::uint64_t count) {
    code_.release();
    failed_ = false;
    output.SetSize(100000);
    output.SetSize(0);
    bitMask = 0;

    std::int32_t min = 0, max = 0;
    if (count > 0) min = max = values[0];
    for (std::uint64_t i = 1; i < count; ++i) {
        min = std::min(min, values[i]);
        max = std::max(max, values[i]);
    }
    Range range;
    range.min = min;
    range.extent = std::uint64_t(std::int64_t(max) - min) + 1;
    range.width = binaryDigits(range.extent);
    const std::uint64_t directsz = count * std::uint64_t(range.width) / 8;
    bufferLimit = std::int64_t(directsz) + 8;

    std::vector<SymbolEntry> symbols;
    if (!countSymbols(values, count, range, symbols) || !orderTable(symbols) ||
        !buildCodes(count)) {
        code_.release();
        return 0;
    }

    std::uint64_t bitsTotal = 0;
    bool codesFit = true;
    for (std::int32_t j = 0; j < code_.symbolCount; ++j) {
        bitsTotal += std::uint64_t(code_.srt[j].weight) * std::uint64_t(code_.val2code[j].length);
        if (code_.val2code[j].length > 64) codesFit = false;
    }
    codeBits_ = bitsTotal;
    const std::uint64_t compsz = bitsTotal / 8 + std::uint64_t(code_.symbolCount) / 4 + 10;
    if (directsz < compsz || !codesFit || count == 0) {
        if (codesFit && count > 0)
            logMessage("Encode directsz<compsz! directsz=%.0f, compsz=%.0f\n", double(directsz),
                       double(compsz));
        encodeDirect(values, count, range);
    } else {
        writeCoded(values, count, range, SymbolIndex(code_, range));
    }
    return finish();
}

// The symbols of the values in increasing order of value, with their counts.
bool EntropyEncoder::countSymbols(const std::int32_t* values, std::uint64_t count,
                                  const Range& range, std::vector<SymbolEntry>& symbols) {
    const std::uint64_t e = range.extent;
    if (e <= kDenseRangeLimit || e <= 2 * count) {
        std::uint32_t* rates = nullptr;
        if (!newZeroedArray(rates, std::int64_t(e))) {
            logMessage("Encode newZeroedArray rates failed!\n");
            return false;
        }
        for (std::uint64_t i = 0; i < count; ++i)
            ++rates[std::uint32_t(values[i]) - std::uint32_t(range.min)];
        for (std::uint64_t v = 0; v < e; ++v)
            if (rates[v]) symbols.push_back({std::int32_t(std::uint32_t(v)), rates[v]});
        releaseZeroedArray(rates);
        return true;
    }
    std::vector<std::uint32_t> sorted(count);
    for (std::uint64_t i = 0; i < count; ++i)
        sorted[i] = std::uint32_t(values[i]) - std::uint32_t(range.min);
    std::sort(sorted.begin(), sorted.end());
    for (std::uint64_t i = 0; i < count;) {
        std::uint64_t j = i;
        while (j < count && sorted[j] == sorted[i]) ++j;
        symbols.push_back({std::int32_t(sorted[i]), std::uint32_t(j - i)});
        i = j;
    }
    return true;
}

// srt: the symbols by weight, largest first; equal weights keep increasing order of value.
bool EntropyEncoder::orderTable(std::vector<SymbolEntry>& symbols) {
    if (!code_.allocateSymbols(std::int32_t(symbols.size()))) {
        logMessage("Encode newArray srt failed!\n");
        return false;
    }
    std::stable_sort(
        symbols.begin(), symbols.end(),
        [](const SymbolEntry& a, const SymbolEntry& b) { return a.weight > b.weight; });
    std::copy(symbols.begin(), symbols.end(), code_.srt);
    return true;
}

// The tree of the table and the code word of each entry (val2code).
bool EntropyEncoder::buildCodes(std::uint64_t count) {
    if (!code_.allocateTree(true)) {
        logMessage(code_.val2code ? "Encode newArray tree failed!\n"
                                  : "Encode newZeroedArray val2code failed!\n");
        return false;
    }
    return code_.symbolCount == 0 || code_.build(count);
}

void EntropyEncoder::writeCoded(const std::int32_t* values, std::uint64_t count,
                                const Range& range, const SymbolIndex& index) {
    const SymbolEntry* srt = code_.srt;
    const std::int32_t symbols = code_.symbolCount;
    bool below = WriteWord(0, 8);
    below = WriteWord(std::uint32_t(symbols), 32) && below;
    below = WriteWord(std::uint32_t(range.min), 32) && below;
    const int weightBits = binaryDigits(srt[0].weight);
    below = WriteWord(std::uint32_t(weightBits), 6) && below;
    below = WriteWord(std::uint32_t(range.width), 6) && below;
    for (std::int32_t j = 0; j < symbols && below; ++j) {
        if (j == 0 || srt[j].weight != srt[j - 1].weight) {
            below = WriteWord(1, 1) && below;
            below = WriteWord(srt[j].weight, weightBits) && below;
        } else {
            below = WriteWord(0, 1) && below;
        }
        below = WriteWord(std::uint32_t(srt[j].symbol), range.width) && below;
    }
    if (below) below = writeCodes(values, count, index);
    if (!below && !failed_) {
        logMessage("WriteWord exceeded! output.count()=%.0f, bufferLimit=%.0f\n",
                   double(output.Count()), double(bufferLimit));
        encodeDirect(values, count, range);
    }
}

namespace {

inline void store64(unsigned char* at, std::uint64_t v) {
    for (int k = 0; k < 8; ++k) at[k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

bool EntropyEncoder::writeCodes(const std::int32_t* values, std::uint64_t count,
                                const SymbolIndex& index) {
    // The stream's length is known from the code lengths: when no word of it reaches
    // bufferLimit and no code is longer than 56 bits, it is written without looking.
    const std::uint64_t before = 8 * std::uint64_t(output.Count()) +
                                 std::uint64_t(bitMask ? __builtin_ctz(bitMask) : 0);
    const std::uint64_t total = before + codeBits_;
    bool short56 = true;
    for (std::int32_t j = 0; j < code_.symbolCount; ++j)
        short56 = short56 && code_.val2code[j].length <= 56;
    if (short56 && 4 * (total / 32) < std::uint64_t(bufferLimit)) {
        writeCodesAtOnce(values, count, index, total);
        return !failed_;
    }
    return writeCodesWatched(values, count, index);
}

// The code words of the values into output, which is sized for all `total` bits of the stream
// once: the bits are gathered in a 64-bit accumulator, and after each code (or two short ones)
// eight bytes of it are stored and its whole bytes kept (at most 7 + 56 bits are held). The
// bytes are those WriteWord appends; the last word is completed with zero bits.
void EntropyEncoder::writeCodesAtOnce(const std::int32_t* values, std::uint64_t count,
                                      const SymbolIndex& index, std::uint64_t total) {
    const std::int64_t words = std::int64_t((total + 31) / 32);
    const std::int64_t at = output.Count();
    std::vector<std::uint64_t> packed(std::size_t(code_.symbolCount));  // word << 6 | length
    int longest = 0;
    for (std::int32_t j = 0; j < code_.symbolCount; ++j) {
        packed[std::size_t(j)] =
            (code_.val2code[j].word << 6) | std::uint64_t(code_.val2code[j].length);
        longest = std::max(longest, int(code_.val2code[j].length));
    }
    if (!output.SetSize(4 * words + 8)) {
        failed_ = true;
        return;
    }
    unsigned char* out = reinterpret_cast<unsigned char*>(output.Data()) + at;
    std::uint64_t acc = bitMask ? curWord : 0;
    int used = bitMask ? __builtin_ctz(bitMask) : 0;
    store64(out, acc);
    out += used >> 3;
    acc >>= used & 56;
    used &= 7;
    const std::uint64_t* const codes = packed.data();
    auto put = [&](std::uint64_t word, int length) {
        acc |= word << used;
        used += length;
        store64(out, acc);
        out += used >> 3;
        acc >>= used & 56;
        used &= 7;
    };
    // Codes of up to 28 bits go two at a time (the second shifted above the first).
    auto putAll = [&](auto codeOf) {
        std::uint64_t i = 0;
        if (longest <= 28)
            for (; i + 2 <= count; i += 2) {
                const std::uint64_t a = codeOf(values[i]), b = codeOf(values[i + 1]);
                const int length = int(a & 63);
                put((a >> 6) | ((b >> 6) << length), length + int(b & 63));
            }
        for (; i < count; ++i) {
            const std::uint64_t a = codeOf(values[i]);
            put(a >> 6, int(a & 63));
        }
    };
    if (const std::int32_t* dense = index.dense()) {
        const std::uint32_t min = std::uint32_t(index.min());
        putAll([=](std::int32_t v) { return codes[dense[std::uint32_t(v) - min]]; });
    } else {
        putAll([&](std::int32_t v) { return codes[index.entryOf(v)]; });
    }
    output.SetSize(4 * words);
    curWord = 0;
    bitMask = 0;
}

// The code words of the values, with the bits gathered in a 64-bit accumulator and whole words
// stored straight into output (grown by doubling, never past what the coded form may take): the
// bytes are those WriteWord appends, and writing stops after the same value, the one whose
// code completes a word that brings output to bufferLimit or beyond.
bool EntropyEncoder::writeCodesWatched(const std::int32_t* values, std::uint64_t count,
                                       const SymbolIndex& index) {
    // Everything the loop reads lives in locals: the byte stores below may alias any memory.
    std::int64_t at = output.Count();
    std::int64_t size = at;
    const std::int64_t limit = bufferLimit;
    unsigned char* out = reinterpret_cast<unsigned char*>(output.Data());
    std::uint64_t acc = bitMask ? curWord : 0;
    int used = bitMask ? __builtin_ctz(bitMask) : 0;
    bool below = true;
    const CodeWord* const codes = code_.val2code;
    const std::int32_t* const dense = index.dense();
    const std::uint32_t min = std::uint32_t(index.min());
    for (std::uint64_t i = 0; i < count && below; ++i) {
        // Room for the two words a code of up to 64 bits can complete.
        if (at + 8 > size) {
            std::int64_t want = std::max<std::int64_t>(2 * size, at + (std::int64_t(1) << 16));
            want = std::min<std::int64_t>(want, std::max<std::int64_t>(limit, at) + 16);
            if (!output.SetSize(want)) {
                failed_ = true;
                return false;
            }
            size = want;
            out = reinterpret_cast<unsigned char*>(output.Data());
        }
        const std::int32_t entry =
            dense ? dense[std::uint32_t(values[i]) - min] : index.entryOf(values[i]);
        std::uint64_t word = codes[entry].word;
        int length = codes[entry].length;
        while (length > 0) {
            const int take = length < 32 ? length : 32;
            acc |= (word & ((std::uint64_t(1) << take) - 1)) << used;
            word >>= take;
            length -= take;
            used += take;
            if (used >= 32) {
                const std::uint32_t w = std::uint32_t(acc);
                out[at] = std::uint8_t(w);
                out[at + 1] = std::uint8_t(w >> 8);
                out[at + 2] = std::uint8_t(w >> 16);
                out[at + 3] = std::uint8_t(w >> 24);
                at += 4;
                acc >>= 32;
                used -= 32;
                if (at >= limit) below = false;
            }
        }
    }
    output.SetSize(at);
    curWord = std::uint32_t(acc);
    bitMask = used ? (std::uint32_t(1) << used) : 0;
    return below;
}

void EntropyEncoder::encodeDirect(const std::int32_t* values, std::uint64_t count,
                                  const Range& range) {
    output.SetSize(0);
    bitMask = 0;
    bufferLimit = INT64_MAX;
    WriteWord(std::uint32_t(range.width), 8);
    WriteWord(std::uint32_t(range.min), 32);
    for (std::uint64_t i = 0; i < count; ++i)
        WriteWord(std::uint32_t(values[i]) - std::uint32_t(range.min), range.width);
}

// The last word, then the stream's length (0 when output could not grow).
std::int64_t EntropyEncoder::finish() {
    if (bitMask != 0) appendWord();
    code_.release();
    if (failed_) {
        output.SetSize(0);
        return 0;
    }
    return output.Count();
}
