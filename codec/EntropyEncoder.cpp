// The writing side of EntropyCoder: the symbol table, the codes of BuildSubtree and the bits.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/EntropyCoder.h"
#include "foundations/Allocation.h"
#include "foundations/Log.h"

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

bool EntropyCoder::appendWord() {
    std::int64_t at = output.Count();
    if (!output.SetSize(at + 4)) {
        failed_ = true;
        return false;
    }
    char* p = output.Data() + at;
    for (int k = 0; k < 4; ++k) p[k] = char((curWord >> (8 * k)) & 0xFF);
    return output.Count() < bufferLimit;
}

bool EntropyCoder::WriteWord(std::uint32_t value, int n) {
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

void EntropyCoder::encodeDirect(const std::int32_t* values, std::uint64_t count, std::int32_t min,
                                int width) {
    output.SetSize(0);
    bitMask = 0;
    bufferLimit = INT64_MAX;
    WriteWord(std::uint32_t(width), 8);
    WriteWord(std::uint32_t(min), 32);
    for (std::uint64_t i = 0; i < count; ++i)
        WriteWord(std::uint32_t(values[i]) - std::uint32_t(min), width);
    symbolCount = -1;
}

std::int64_t EntropyCoder::Encode(const std::int32_t* values, std::uint64_t count) {
    // The symbol lists live in standard containers: an exhausted heap ends the call, not the
    // library.
    try {
        return encodeStream(values, count);
    } catch (...) {
        logMessage("Encode: out of memory for %.0f values\n", double(count));
        releaseTables();
        output.SetSize(0);
        return 0;
    }
}

std::int64_t EntropyCoder::encodeStream(const std::int32_t* values, std::uint64_t count) {
    releaseTables();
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
    const std::uint64_t e = std::uint64_t(std::int64_t(max) - min) + 1;
    const int width = binaryDigits(e);
    const std::uint64_t directsz = count * std::uint64_t(width) / 8;
    bufferLimit = std::int64_t(directsz) + 8;

    auto finish = [&]() -> std::int64_t {
        if (bitMask != 0) appendWord();
        releaseTables();
        if (failed_) {
            output.SetSize(0);
            return 0;
        }
        return output.Count();
    };

    // The symbols in increasing order of value, with their counts.
    std::vector<SymbolEntry> symbols;
    if (e <= kDenseRangeLimit || e <= 2 * count) {
        std::uint32_t* rates = nullptr;
        if (!newZeroedArray(rates, std::int64_t(e))) {
            logMessage("Encode newZeroedArray rates failed!\n");
            return 0;
        }
        for (std::uint64_t i = 0; i < count; ++i)
            ++rates[std::uint32_t(values[i]) - std::uint32_t(min)];
        for (std::uint64_t v = 0; v < e; ++v)
            if (rates[v]) symbols.push_back({std::int32_t(std::uint32_t(v)), rates[v]});
        std::free(rates);
    } else {
        std::vector<std::uint32_t> sorted(count);
        for (std::uint64_t i = 0; i < count; ++i)
            sorted[i] = std::uint32_t(values[i]) - std::uint32_t(min);
        std::sort(sorted.begin(), sorted.end());
        for (std::uint64_t i = 0; i < count;) {
            std::uint64_t j = i;
            while (j < count && sorted[j] == sorted[i]) ++j;
            symbols.push_back({std::int32_t(sorted[i]), std::uint32_t(j - i)});
            i = j;
        }
    }
    symbolCount = std::int32_t(symbols.size());
    if (!newArray(srt, std::int64_t(symbols.size()))) {
        logMessage("Encode newArray srt failed!\n");
        return 0;
    }
    std::stable_sort(
        symbols.begin(), symbols.end(),
        [](const SymbolEntry& a, const SymbolEntry& b) { return a.weight > b.weight; });
    std::copy(symbols.begin(), symbols.end(), srt);

    // The code of each value, found through its symbol's position in srt.
    std::vector<std::int32_t> denseIndex;
    std::vector<std::pair<std::uint32_t, std::int32_t>> sparseIndex;
    if (e <= kDenseRangeLimit) {
        denseIndex.assign(std::size_t(e), -1);
        for (std::int32_t j = 0; j < symbolCount; ++j) denseIndex[std::uint32_t(srt[j].symbol)] = j;
    } else {
        for (std::int32_t j = 0; j < symbolCount; ++j)
            sparseIndex.emplace_back(std::uint32_t(srt[j].symbol), j);
        std::sort(sparseIndex.begin(), sparseIndex.end());
    }
    auto entryOf = [&](std::int32_t value) -> std::int32_t {
        std::uint32_t v = std::uint32_t(value) - std::uint32_t(min);
        if (!denseIndex.empty()) return denseIndex[v];
        auto it = std::lower_bound(sparseIndex.begin(), sparseIndex.end(),
                                   std::make_pair(v, std::int32_t(INT32_MIN)));
        return it->second;
    };

    if (!newArray(val2code, std::int64_t(symbolCount))) {
        logMessage("Encode newZeroedArray val2code failed!\n");
        return 0;
    }
    std::memset(static_cast<void*>(val2code), 0, sizeof(CodeWord) * std::size_t(symbolCount));
    treeSize = 2 * std::int64_t(symbolCount);
    if (!newArray(tree, treeSize)) {
        logMessage("Encode newArray tree failed!\n");
        return 0;
    }
    for (std::int64_t k = 0; k < treeSize; ++k) tree[k] = {0, {nullptr, nullptr}};
    nextNode = tree + 1;
    if (symbolCount > 0) BuildSubtree(0, symbolCount, tree, count, 0, 0);
    if (failed_) return 0;

    std::uint64_t bitsTotal = 0;
    bool codesFit = true;
    for (std::int32_t j = 0; j < symbolCount; ++j) {
        bitsTotal += std::uint64_t(srt[j].weight) * std::uint64_t(val2code[j].length);
        if (val2code[j].length > 64) codesFit = false;
    }
    const std::uint64_t compsz = bitsTotal / 8 + std::uint64_t(symbolCount) / 4 + 10;

    if (directsz < compsz || !codesFit || count == 0) {
        if (codesFit && count > 0)
            logMessage("Encode directsz<compsz! directsz=%.0f, compsz=%.0f\n", double(directsz),
                       double(compsz));
        encodeDirect(values, count, min, width);
        return finish();
    }

    bool below = WriteWord(0, 8);
    below = WriteWord(std::uint32_t(symbolCount), 32) && below;
    below = WriteWord(std::uint32_t(min), 32) && below;
    const int weightBits = binaryDigits(srt[0].weight);
    below = WriteWord(std::uint32_t(weightBits), 6) && below;
    below = WriteWord(std::uint32_t(width), 6) && below;
    for (std::int32_t j = 0; j < symbolCount && below; ++j) {
        if (j == 0 || srt[j].weight != srt[j - 1].weight) {
            below = WriteWord(1, 1) && below;
            below = WriteWord(srt[j].weight, weightBits) && below;
        } else {
            below = WriteWord(0, 1) && below;
        }
        below = WriteWord(std::uint32_t(srt[j].symbol), width) && below;
    }
    for (std::uint64_t i = 0; i < count && below; ++i) {
        const CodeWord& c = val2code[entryOf(values[i])];
        if (c.length <= 32) {
            below = WriteWord(std::uint32_t(c.word), c.length);
        } else {
            below = WriteWord(std::uint32_t(c.word), 32);
            below = WriteWord(std::uint32_t(c.word >> 32), c.length - 32) && below;
        }
    }
    if (!below && !failed_) {
        logMessage("WriteWord exceeded! output.count()=%.0f, bufferLimit=%.0f\n",
                   double(output.Count()), double(bufferLimit));
        encodeDirect(values, count, min, width);
    }
    return finish();
}
