// The entropy-coded bit stream of the grid codec: a per-stream Shannon-Fano prefix code (or a
// fixed number of bits per value), read and written least significant bit first.
//
// Stream layout: directBits (8 bits). Non-zero: the direct form, minValue (32 bits) then every
// value in directBits bits (value = field + minValue). Zero: the coded form, symbolCount (32),
// minValue (32), weightBits (6), valueBits (6), a table of symbolCount entries (a flag bit, a
// weight of weightBits bits when the flag is 1 — otherwise the weight of the entry before, 0 for
// the first — and a symbol of valueBits bits), then one prefix code per value. The code tree is
// built top-down from the table in its stored order (CodeTree.h). Negative decoded values are
// run markers: -v copies of the value before.
//
// The coder reads with the state of its decoder and writes with that of its encoder; neither
// side touches the other's tables, bits or flags, so one coder may read a stream and write
// another in any order.
#pragma once

#include "codec/CodeTree.h"
#include "codec/EntropyDecoder.h"
#include "codec/EntropyEncoder.h"

class EntropyCoder : public EntropyDecoder, public EntropyEncoder {
public:
    using SymbolEntry = osk::codec::SymbolEntry;
    using CodeTreeNode = osk::codec::CodeTreeNode;
    using CodeWord = osk::codec::CodeWord;
};
