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

#include "codec/BitReader.h"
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
    // logs "DecodeAndExpand - constant sequence longer than expected\n" and, as the copies are
    // written until the array ends, leaves no value unwritten.
    Status DecodeAndExpand(std::int32_t* values, std::int64_t count, std::int32_t base);

    // DecodeAndExpand in pieces: beginExpand(count, base) starts a sequence of count values,
    // then each expandNext(values, n) writes the next n of them (runs carry over from piece to
    // piece). A piece past the sequence's end is zero-filled. The result is the status so far.
    void beginExpand(std::int64_t count, std::int32_t base);
    Status expandNext(std::int32_t* values, std::int64_t n);
    // When the next n values of the sequence are all 0 from a run already read, passes over
    // them without writing anything and returns true; otherwise changes nothing.
    bool skipZeros(std::int64_t n) {
        if (pending_ < n || last_ != 0 || n > expandTotal_ - expandDone_) return false;
        pending_ -= n;
        expandDone_ += n;
        return true;
    }

    // One value (symbol + minValue), no run handling and no base. After the stream has ended or
    // failed it returns 0 and failed() is true.
    std::int32_t DecodeValue();
    bool failed() const { return failed_; }

    // Builds the part of the tree covering srt[first .. first + n) whose weights sum to total,
    // and, while encoding, the code word and length of each of those entries (val2code). Leaves
    // a node unbuilt only for tables with zero weights.
    void BuildSubtree(std::int64_t first, std::int64_t n, CodeTreeNode* node, std::uint64_t total,
                      std::uint64_t code, std::int32_t depth);

    // ---- writing (EntropyEncoder.cpp) ----

    // A symbol's code: bit d of `word` is the bit for depth d, read first for d = 0.
    struct CodeWord {
        std::uint64_t word;
        std::int32_t length;
    };

    // Writes the stream of count values into output, replacing what was there: the coded form,
    // or the direct form when that is smaller. Deterministic: symbols of equal weight keep
    // increasing order. Result: the stream's length in bytes (a multiple of 4), 0 after an
    // allocation failure (logged).
    std::int64_t Encode(const std::int32_t* values, std::uint64_t count);
    // Appends the low n bits (0 to 32) of value, least significant first. False when a word
    // completed by this call brought output to bufferLimit or beyond.
    bool WriteWord(std::uint32_t value, int n);
    const iArray<char, std::int64_t>& outputBytes() const { return output; }

    // Where the codes begin (after the header and table) and where the stream's bytes end; the
    // tree, for decoders that walk it themselves. Valid after a successful InitDecoder.
    const std::uint8_t* codesCursor() const { return codesCursor_; }
    int codesBitPos() const { return codesBitPos_; }
    const std::uint8_t* streamEnd() const { return source_.end; }
    const CodeTreeNode* codeTree() const { return tree; }

    std::int32_t symbolCountNow() const { return symbolCount; }
    std::int32_t minValueNow() const { return minValue; }
    bool directForm() const { return direct_; }

private:
    void releaseTables();
    std::uint32_t readBit();
    std::uint64_t readBits(int n);
    bool buildTable();
    template <bool Direct>
    bool nextSymbol(osk::codec::BitReader& in, std::int32_t& value) const;
    bool fillTable(const CodeTreeNode* node, std::int64_t at, int bits, bool firstLevel,
                   std::int64_t& used);
    bool buildSubtable(const CodeTreeNode* node, std::int64_t entry, std::int64_t& used);
    template <bool Direct>
    void expandValues(std::int32_t* values, std::int64_t n);
    bool treeIsComplete() const;
    bool appendWord();
    std::int64_t encodeStream(const std::int32_t* values, std::uint64_t count);
    void encodeDirect(const std::int32_t* values, std::uint64_t count, std::int32_t min, int width);

    std::int32_t symbolCount = 0;
    std::int32_t minValue = 0;
    SymbolEntry* srt = nullptr;
    CodeTreeNode* tree = nullptr;
    std::int64_t treeSize = 0;
    CodeTreeNode* nextNode = nullptr;
    osk::codec::BitCursor source_;  // the byte source: cursor, bitPos and the stream's end
    bool direct_ = false;
    bool ready_ = false;
    bool failed_ = false;
    const std::uint8_t* codesCursor_ = nullptr;
    int codesBitPos_ = 0;

    // Table-driven reading: the next kTableBits bits of the stream index a table entry that
    // gives a code's value (symbol + minValue) and length; a longer code continues in a second
    // table indexed by the bits after those, and one longer still in the tree. The tables are
    // kept from stream to stream.
    static constexpr int kTableBits = 11;
    static constexpr int kMaxSubtableBits = 10;
    // Second-level tables may take up to 8 entries per symbol, between 2^16 and 2^20 in all.
    static constexpr std::int64_t kMinTableBudget = std::int64_t(1) << 16;
    static constexpr std::int64_t kMaxTableBudget = std::int64_t(1) << 20;
    std::int64_t tableBudget_ = kMinTableBudget;
    enum EntryKind : std::uint8_t { leaf, subtable, treeWalk };
    struct TableEntry {
        std::int32_t value;   // leaf: symbol + minValue; subtable: its first entry; treeWalk:
                              // the tree node reached
        std::uint8_t length;  // bits this entry consumes
        std::uint8_t kind;
        std::uint8_t subBits;  // subtable: bits that index it
        std::uint8_t unused;
    };
    iArray<TableEntry, std::int64_t> table_;
    std::uint32_t directMask_ = 0;
    osk::codec::BitReader in_;
    // The sequence being expanded.
    std::int64_t expandTotal_ = 0;
    std::int64_t expandDone_ = 0;
    std::int64_t pending_ = 0;  // copies of last_ still to write
    std::int32_t last_ = 0;
    std::int32_t base_ = 0;
    Status status_ = Status::complete;

    // Writing state.
    CodeWord* val2code = nullptr;  // one per srt entry while a stream is written
    std::uint32_t curWord = 0;
    std::uint32_t bitMask = 0;  // the next bit to set in curWord; 0: no word started
    std::int64_t bufferLimit = 0;
    iArray<char, std::int64_t> output;
};
