// The reading side of the entropy-coded bit stream (layout: EntropyCoder.h): the header, the
// symbol table and the code tree of one stream, and the values, read through tables that look
// up many bits at once.
//
// The stream carries no length of its own: the decoder is given the bytes that hold it and
// never reads outside them.
#pragma once

#include <cstdint>

#include "codec/BitReader.h"
#include "codec/CodeTree.h"
#include "foundations/iArray.h"

class EntropyDecoder {
public:
    // What DecodeAndExpand made of the stream.
    enum class Status {
        complete,    // every value decoded
        runTooLong,  // a run marker reached past the end of the array (or was -2^31): stopped
        truncated,   // the stream's bytes ended before the last value
        malformed,   // a run marker came first (nothing to repeat), or no usable table
    };

    EntropyDecoder() = default;
    EntropyDecoder(const EntropyDecoder&) = delete;
    EntropyDecoder& operator=(const EntropyDecoder&) = delete;

    // Starts a stream at source, which holds `length` bytes and is to give at most `maxValues`
    // values; reads the header and the table and builds the code. False (and no usable table)
    // for: an allocation failure (logged), a stream that ends inside its header or table, a
    // field width above 32 (directBits, weightBits, valueBits), a symbolCount of 0 or below, a
    // table the stream cannot use (tableFits), or a table whose code leaves a node unbuilt
    // (possible only with zero weights).
    bool InitDecoder(const void* source, std::int64_t length, std::int64_t maxValues);

    // Whether a table of `symbols` entries (fields of weightBits and valueBits) can belong to a
    // stream of at most `maxValues` values whose table and codes have `bits` bits. The writer
    // lists only symbols that occur, each with a weight above 0: a table has no more entries
    // than the stream has values, its first entry carries a weight, every entry a flag and a
    // symbol, and as the code is a full binary tree whose every leaf occurs at least once, the
    // codes take at least floor(log2(symbols)) bits per entry. Checked before anything is
    // allocated for the table, so that a few bytes cannot ask for a large one.
    static bool tableFits(std::int64_t symbols, int weightBits, int valueBits,
                          std::int64_t maxValues, std::uint64_t bits);

    // The fewest bits one value takes after a successful InitDecoder: directBits in the direct
    // form; 0 for a table of one symbol, else 1. With codesBitsLeft() a caller can tell that a
    // stream cannot hold the values it wants before allocating for them.
    int fewestBitsPerValue() const;
    std::uint64_t codesBitsLeft() const;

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

private:
    std::uint32_t readBit();
    std::uint64_t readBits(int n);
    bool readTable(int weightBits, int valueBits);
    void startCodes();
    bool buildTable();
    bool fillTable(const osk::codec::CodeTreeNode* node, std::int64_t at, int bits,
                   bool firstLevel, std::int64_t& used);
    bool buildSubtable(const osk::codec::CodeTreeNode* node, std::int64_t entry,
                       std::int64_t& used);
    void pairLiterals();
    template <bool Direct>
    bool nextSymbol(osk::codec::BitReader& in, std::int32_t& value) const;
    // One loop body, an instance per form chosen once per stream: the direct form, or the coded
    // form with or without pair entries.
    template <bool Direct, bool Pairs>
    void expandValues(std::int32_t* values, std::int64_t n);

    osk::codec::CodeTable code_;    // the stream's table and tree (none in the direct form)
    osk::codec::BitCursor source_;  // the header and table, bit by bit, and the stream's end
    bool direct_ = false;
    bool ready_ = false;
    bool failed_ = false;
    const std::uint8_t* codesCursor_ = nullptr;
    int codesBitPos_ = 0;

    // Table-driven reading: the next tableBits_ bits of the stream index a table entry that
    // gives a code's value (symbol + minValue) and length; a longer code continues in a second
    // table indexed by the bits after those, and one longer still in the tree. The first level
    // has as many bits as the longest code needs, at most kTableBits, so that a stream of few
    // short codes builds a small table. Where two literal codes fit into the first level's bits
    // together, their entry holds both (a pair), and decoding takes both with one lookup. The
    // tables are kept from stream to stream.
    static constexpr int kTableBits = 12;
    static constexpr int kMaxSubtableBits = 10;
    // Second-level tables may take up to 8 entries per symbol, between 2^16 and 2^20 in all.
    static constexpr std::int64_t kMinTableBudget = std::int64_t(1) << 16;
    static constexpr std::int64_t kMaxTableBudget = std::int64_t(1) << 20;
    std::int64_t tableBudget_ = kMinTableBudget;
    int tableBits_ = kTableBits;
    std::uint32_t tableMask_ = (1u << kTableBits) - 1u;
    bool hasPairs_ = false;  // the first level holds pair entries
    enum EntryKind : std::uint8_t { leaf, pair, subtable, treeWalk };
    struct TableEntry {
        std::int32_t value;   // leaf and pair: (the first) symbol + minValue; subtable: its
                              // first entry; treeWalk: the tree node reached
        std::int32_t value2;  // pair: the second symbol + minValue
        std::uint8_t length;  // bits this entry consumes (pair: the first code's)
        std::uint8_t kind;
        std::uint8_t subBits;     // subtable: bits that index it
        std::uint8_t pairLength;  // pair: bits of both codes
    };
    iArray<TableEntry, std::int64_t> table_;
    std::uint32_t directMask_ = 0;
    osk::codec::BitReader in_;  // the codes

    // The sequence being expanded.
    std::int64_t expandTotal_ = 0;
    std::int64_t expandDone_ = 0;
    std::int64_t pending_ = 0;  // copies of last_ still to write
    std::int32_t last_ = 0;
    std::int32_t base_ = 0;
    Status status_ = Status::complete;
};
