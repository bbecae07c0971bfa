// Channel-mapping strings: "%d,%s;" per mapping, one after another ("2,density;4,vel.x;").
#pragma once

#include "foreign/GridMapping.h"
#include "foundations/CharString.h"

// Appends one record per entry of `text` (null or "" appends nothing); returns 1. A final entry
// cut short by the end of the text yields its record when its ',' is there (the name then runs
// to the end of the text) and nothing otherwise; nothing past the terminator is read.
int parseMappingString(const char* text, GridMappingList& list);

// Sets `out` to the entries of `list` in order; returns 1.
int composeMappingString(const GridMappingList& list, CharString& out);

// Copies at most size - 1 characters of src and a terminator into dst; nothing when size <= 0.
void copyTextBounded(char* dst, const char* src, int size);

// Copies text into a caller's buffer of `size` bytes as copyTextBounded does; 1 when all of it
// fitted with its terminator, else 0.
inline int copyToCaller(char* dst, const CharString& text, int size) {
    copyTextBounded(dst, text, size);
    return text.length() < size ? 1 : 0;
}
