// The writing side of the entropy-coded bit stream (layout: EntropyCoder.h): the symbol table
// of the values, the codes BuildSubtree gives it, and the bits, in whole 32-bit words.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/CodeTree.h"
#include "foundations/iArray.h"

class EntropyEncoder {
public:
    EntropyEncoder() = default;
    EntropyEncoder(const EntropyEncoder&) = delete;
    EntropyEncoder& operator=(const EntropyEncoder&) = delete;

    // Writes the stream of count values into output, replacing what was there: the coded form,
    // or the direct form when that is smaller. Deterministic: symbols of equal weight keep
    // increasing order. Result: the stream's length in bytes (a multiple of 4), 0 after an
    // allocation failure (logged).
    std::int64_t Encode(const std::int32_t* values, std::uint64_t count);
    // Appends the low n bits (0 to 32) of value, least significant first. False when a word
    // completed by this call brought output to bufferLimit or beyond.
    bool WriteWord(std::uint32_t value, int n);
    const iArray<char, std::int64_t>& outputBytes() const { return output; }

private:
    // The values' range: the smallest and the number of values from it to the largest.
    struct Range {
        std::int32_t min;
        std::uint64_t extent;
        int width;  // binary digits of extent, the direct form's bits per value
    };
    class SymbolIndex;

    bool appendWord();
    std::int64_t encodeStream(const std::int32_t* values, std::uint64_t count);
    bool countSymbols(const std::int32_t* values, std::uint64_t count, const Range& range,
                      std::vector<osk::codec::SymbolEntry>& symbols);
    bool orderTable(std::vector<osk::codec::SymbolEntry>& symbols);
    bool buildCodes(std::uint64_t count);
    void writeCoded(const std::int32_t* values, std::uint64_t count, const Range& range,
                    const SymbolIndex& index);
    bool writeCodes(const std::int32_t* values, std::uint64_t count, const SymbolIndex& index);
    void writeCodesAtOnce(const std::int32_t* values, std::uint64_t count,
                          const SymbolIndex& index, std::uint64_t total);
    bool writeCodesWatched(const std::int32_t* values, std::uint64_t count,
                           const SymbolIndex& index);
    void encodeDirect(const std::int32_t* values, std::uint64_t count, const Range& range);
    std::int64_t finish();

    osk::codec::CodeTable code_;  // the table and codes of the stream being written
    std::uint32_t curWord = 0;
    std::uint32_t bitMask = 0;  // the next bit to set in curWord; 0: no word started
    std::int64_t bufferLimit = 0;
    std::uint64_t codeBits_ = 0;  // the bits of the codes of the stream being written
    bool failed_ = false;  // output could not grow
    iArray<char, std::int64_t> output;
};
