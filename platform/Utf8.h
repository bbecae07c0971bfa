// File names are UTF-8 inside the library; the system's wide-character calls take UTF-16.
//
// Both directions carry arbitrary bytes through unchanged: a byte that is not part of a valid
// UTF-8 sequence becomes the code point U+100000 + byte (the pair 0xDBC0, 0xDC00 + byte), and
// that code point becomes the byte again. The code points U+100000 to U+1000FF are therefore
// never accepted from UTF-8 as themselves.
#pragma once

#include <cstdio>

// With no output buffer: the number of UTF-16 units needed, terminator included. With one:
// converts at most `size` units including the terminator, never cutting a character, and
// returns the number written (terminator included).
int utf8ToWide(const char* text, char16_t* out, int size);

// The reverse, counting bytes.
int wideToUtf8(const char16_t* wide, char* out, int size);

// Opens a file named in UTF-8 through the system's wide-character open call.
std::FILE* openFileUtf8(const char* name, const char* mode);
