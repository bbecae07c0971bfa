// CharString: the counted, NUL-terminated string that holds every text of the library.
//
// The object is one pointer to the characters of a block it owns; the 16 bytes before the
// characters hold the capacity (int32), the length (int32) and a pointer to a UTF-16 copy made
// on demand. The block is `new char[capacity + 17]`, released with delete[]: companion plug-ins
// build such strings themselves, so this form is fixed. The text is always shorter than the
// capacity; a string always owns a block, also when empty.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundations/Log.h"

class CharString {
public:
    CharString();
    CharString(const char* text);  // NOLINT: implicit by design, null gives ""
    CharString(const CharString& other);
    CharString(CharString&& other) noexcept;
    ~CharString();

    CharString& operator=(const char* text);
    CharString& operator=(const CharString& other);
    CharString& operator=(CharString&& other) noexcept;

    CharString& operator+=(const CharString& other);
    CharString& operator+=(const char* text);
    CharString& operator+=(char c);

    // Replaces the whole text with n bytes (NULs included) from `bytes`; n <= 0 gives "".
    void assign(const char* bytes, int n);

    // printf-style; a format that cannot be measured leaves the text as it was.
    bool format(const char* fmt, ...) OSK_PRINTF(2, 3);

    void truncate(int n);  // only when n < length; n < 1 gives ""
    void dropLast();
    char lastChar() const;
    void toLower();  // ASCII capitals only

    bool operator==(const char* text) const;  // null equals only ""
    bool operator==(const CharString& other) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator!=(const CharString& other) const { return !(*this == other); }

    int length() const { return header()->length; }
    int capacity() const { return header()->capacity; }
    const char* text() const { return chars_; }
    char* data() { return chars_; }
    operator const char*() const { return chars_; }  // NOLINT

    // The UTF-16 form of the text, made on first use and kept with the string.
    const char16_t* wide();

    // The stream form: a 32-bit little-endian length, then the characters, no terminator.
    bool write(std::FILE* stream) const;
    // Reads the stream form. A negative length reads nothing and leaves "" (the string cannot be
    // told what the stream holds, so a huge length is for the caller to bound: see readLimited).
    bool read(std::FILE* stream);
    // As read, refusing (false, text "") a length above `maxLength`.
    bool readLimited(std::FILE* stream, std::int64_t maxLength);

    // The capacity a block made for a text of n characters has: n + ((n + 17) >> 3).
    static int capacityFor(int n) { return n + ((n + 17) >> 3); }

private:
    struct Header {
        std::int32_t capacity;
        std::int32_t length;
        char16_t* wide;
    };
    static_assert(sizeof(Header) == 16, "the string block header is 16 bytes");

    Header* header() const { return reinterpret_cast<Header*>(chars_ - sizeof(Header)); }
    static char* makeBlock(int needed);
    void reserveFor(int needed);  // grows when needed >= capacity
    void dropWide();

    char* chars_;
};

static_assert(sizeof(CharString) == sizeof(char*), "a CharString is one pointer");
