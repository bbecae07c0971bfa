// The entropy-coded bit stream of the grid codec: a per-stream Shannon-Fano prefix code (or a
// fixed number of bits per value), read and written least significant bit first.
//
// Stream layout: directBits (8 bits). Non-zero: the direct form, minValue (32 bits) then every
// value in directBits bits (value = field + minValue). Zero: the coded form, symbolCount (32),
// minValue (32), weightBits (6), valueBits (6), a table of symbolCount entries (a flag bit, a
// weight of weightBits bits when the flag is 1 — otherwise the weight of the entry before, 0 for
// the first — and a symbol of valueBits bits), then one prefix code per value. The code tree is
// built top-down from the table in its stored order (BuildSubtree). Negative decoded values are
// run markers: -v copies of the value before.
//
// The stream carries no length of its own: the decoder is given the bytes that hold it and
// never reads outside them.
#pragma once

#include <cstdint>

#include "foundations/iArray.h"

class EntropyCoder {
public:
    struct SymbolEntry {
        std::int32_t symbol;
        std::uint32_t weight;
    };
    struct CodeTreeNode {
        std::int32_t value;      // leaf: the symbol; inner: index in srt of child[1]'s first
        CodeTreeNode* child[2];  // leaf: child[0] is null
    };

    // What DecodeAndExpand made of the stream.
    enum class Status {
        complete,    // every value decoded
        runTooLong,  // a run marker reached past the end of the array (or was -2^31): stopped
        truncated,   // the stream's bytes ended before the last value
        malformed,   // a run marker came first (nothing to repeat), or no usable table
    };

    EntropyCoder() = default;
    EntropyCoder(const EntropyCoder&) = delete;
    EntropyCoder& operator=(const EntropyCoder&) = delete;
    ~EntropyCoder();

    // Starts a stream at source, which holds `length` bytes; reads the header and the table and
    // builds the code. False (and no usable table) for: an allocation failure (logged), a stream
    // that ends inside its header or table, a field width above 32 (directBits, weightBits,
    // valueBits), a symbolCount of 0 or below, or a table whose code leaves a node unbuilt
    // (possible only with zero weights).
    bool InitDecoder(const void* source, std::int64_t length);

    // Fills values[0..count) (count >= 0), expanding runs; base is added to every literal.
    // Values the stream leaves unwritten (any status but complete) are set to 0. runTooLong
    // logs "DecodeAndExpand - constant sequence longer than expected\n".
    Status DecodeAndExpand(std::int32_t* values, std::int64_t count, std::int32_t base);

    // One value (symbol + minValue), no run handling and no base. After the stream has ended or
    // failed it returns 0 and failed() is true.
    std::int32_t DecodeValue();
    bool failed() const { return failed_; }

    // Builds the part of the tree covering srt[first .. first + n) whose weights sum to total,
    // and fills val2code (code word, length) when present. Leaves a node unbuilt only for
    // tables with zero weights.
    void BuildSubtree(std::int64_t first, std::int64_t n, CodeTreeNode* node, std::uint64_t total,
                      std::uint64_t code, std::int32_t depth);

    std::int32_t symbolCountNow() const { return symbolCount; }
    std::int32_t minValueNow() const { return minValue; }
    bool directForm() const { return direct_; }

private:
    void releaseTables();
    std::uint32_t readBit();
    std::uint64_t readBits(int n);
    bool readSymbol(std::int32_t& symbol);
    bool treeIsComplete() const;

    std::int32_t symbolCount = 0;
    std::int32_t minValue = 0;
    SymbolEntry* srt = nullptr;
    CodeTreeNode* tree = nullptr;
    std::int64_t treeSize = 0;
    CodeTreeNode* nextNode = nullptr;
    const std::uint8_t* cursor = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::int32_t bitPos = 0;
    bool direct_ = false;
    bool ready_ = false;
    bool failed_ = false;
};
