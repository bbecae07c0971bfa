/*
 * Builds, edits, compares and streams a string whose single pointer sits just past a 16-byte
 * header in a block it owns. An edit that can grow the text drops the cached UTF-16 copy, makes
 * room, writes the characters and terminator, then sets the length. Growing replaces the block, so
 * assign and the appends take a temporary copy when their source may lie inside it. read is
 * readLimited with the widest bound.
 */
#include "foundations/CharString.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <utility>

#include "platform/Utf8.h"

// For 10 characters the capacity is 10 + (27 >> 3) = 13 and the block 30 bytes: 16 of header, 13,
// and one more for a terminator. The result points past the header, and the length stays 0 until
// the caller has filled in the text.
char* CharString::makeBlock(int needed) {
    int cap = capacityFor(needed);
    char* block = new char[static_cast<std::size_t>(cap) + 17];
    Header* h = reinterpret_cast<Header*>(block);
    h->capacity = cap;
    h->length = 0;
    h->wide = nullptr;
    block[sizeof(Header)] = '\0';
    return block + sizeof(Header);
}

CharString::CharString() : chars_(makeBlock(0)) {}

CharString::CharString(const char* text) : chars_(nullptr) {
    int n = text ? static_cast<int>(std::strlen(text)) : 0;
    chars_ = makeBlock(n);
    if (n) std::memcpy(chars_, text, static_cast<std::size_t>(n));
    chars_[n] = '\0';
    header()->length = n;
}

CharString::CharString(const CharString& other) : chars_(makeBlock(other.length())) {
    int n = other.length();
    // The extra byte brings the terminator along. The UTF-16 copy is not taken over, since each
    // string deletes its own.
    std::memcpy(chars_, other.chars_, static_cast<std::size_t>(n) + 1);
    header()->length = n;
}

CharString::CharString(CharString&& other) noexcept : chars_(other.chars_) {
    // The moved-from string keeps a valid (empty) block of its own.
    other.chars_ = nullptr;
    try {
        other.chars_ = makeBlock(0);
    } catch (...) {
        other.chars_ = chars_;
        chars_ = makeBlock(0);
    }
}

CharString::~CharString() {
    // Must come first: the pointer to the UTF-16 copy lives in the block freed next.
    dropWide();
    delete[](chars_ - sizeof(Header));
}

void CharString::dropWide() {
    delete[] header()->wide;
    header()->wide = nullptr;
}

// A needed length equal to the capacity already grows, which keeps the text shorter than the
// capacity. The header is copied whole, so length and UTF-16 pointer move to the new block, and
// only the capacity is put back. Pointers into the old characters are dead afterwards.
void CharString::reserveFor(int needed) {
    if (needed < capacity()) return;
    char* fresh = makeBlock(needed);
    Header* oldHeader = header();
    int cap = reinterpret_cast<Header*>(fresh - sizeof(Header))->capacity;
    std::memcpy(fresh - sizeof(Header), oldHeader, sizeof(Header));
    reinterpret_cast<Header*>(fresh - sizeof(Header))->capacity = cap;
    std::memcpy(fresh, chars_, static_cast<std::size_t>(oldHeader->length) + 1);
    delete[](chars_ - sizeof(Header));
    chars_ = fresh;
}

void CharString::assign(const char* bytes, int n) {
    if (n <= 0 || !bytes) n = 0;
    dropWide();
    // The source lies in this string's own block, which reserveFor could free. The text is built
    // in a temporary instead, and the move swaps blocks, so the old one is freed with the
    // temporary.
    if (n > 0 && bytes >= chars_ && bytes <= chars_ + length()) {
        CharString copy;
        copy.assign(bytes, n);
        *this = std::move(copy);
        return;
    }
    reserveFor(n);
    if (n) std::memmove(chars_, bytes, static_cast<std::size_t>(n));
    chars_[n] = '\0';
    header()->length = n;
}

CharString& CharString::operator=(const char* text) {
    assign(text, text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
}

CharString& CharString::operator=(const CharString& other) {
    if (this != &other) assign(other.chars_, other.length());
    return *this;
}

// Swapping leaves both strings owning a block, with the old text released when other is destroyed;
// moving a string onto itself changes nothing.
CharString& CharString::operator=(CharString&& other) noexcept {
    std::swap(chars_, other.chars_);
    return *this;
}

CharString& CharString::operator+=(const CharString& other) {
    int add = other.length();
    if (add == 0) return *this;
    // Appending in place would copy n + 1 bytes onto an area starting at byte n, so source and
    // target would overlap at the terminator.
    if (this == &other) {
        CharString copy(other);
        return *this += copy;
    }
    dropWide();
    int n = length();
    reserveFor(n + add);
    std::memcpy(chars_ + n, other.chars_, static_cast<std::size_t>(add) + 1);
    header()->length = n + add;
    return *this;
}

CharString& CharString::operator+=(const char* text) {
    if (!text || !*text) return *this;
    CharString copy(text);  // text may point into this string's block
    return *this += copy;
}

CharString& CharString::operator+=(char c) {
    dropWide();
    int n = length();
    reserveFor(n + 1);
    chars_[n] = c;
    chars_[n + 1] = '\0';
    header()->length = n + 1;
    return *this;
}

bool CharString::format(const char* fmt, ...) {
    if (!fmt) return false;
    va_list args;
    va_start(args, fmt);
    va_list again;
    // Measuring uses up args, so the second pass that writes the text needs its own copy.
    va_copy(again, args);
    int measured = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    if (measured < 0) {
        va_end(again);
        return false;
    }
    dropWide();
    reserveFor(measured);
    std::vsnprintf(chars_, static_cast<std::size_t>(measured) + 1, fmt, again);
    va_end(again);
    header()->length = measured;
    return true;
}

void CharString::truncate(int n) {
    // Leaves before dropWide, so a call that changes nothing keeps the UTF-16 copy.
    if (n >= length()) return;
    if (n < 1) n = 0;
    dropWide();
    chars_[n] = '\0';
    header()->length = n;
}

void CharString::dropLast() {
    // On an empty string this passes -1, which truncate turns into 0, so the text stays empty.
    truncate(length() - 1);
}

char CharString::lastChar() const {
    return length() > 0 ? chars_[length() - 1] : '\0';
}

void CharString::toLower() {
    dropWide();
    for (int i = 0; i < length(); ++i)
        if (chars_[i] >= 'A' && chars_[i] <= 'Z') chars_[i] = static_cast<char>(chars_[i] + 32);
}

bool CharString::operator==(const char* text) const {
    if (!text) return length() == 0;
    // strcmp stops at the first NUL, so the lengths are compared too: a 3-byte text of a, NUL, b
    // does not equal "a".
    return std::strcmp(chars_, text) == 0 &&
           std::strlen(text) == static_cast<std::size_t>(length());
}

bool CharString::operator==(const CharString& other) const {
    return length() == other.length() &&
           std::memcmp(chars_, other.chars_, static_cast<std::size_t>(length())) == 0;
}

const char16_t* CharString::wide() {
    if (!header()->wide) {
        // The first call only measures; the second fills a buffer with one unit more for the
        // terminator.
        int units = utf8ToWide(chars_, nullptr, 0);
        char16_t* w = new char16_t[static_cast<std::size_t>(units) + 1];
        utf8ToWide(chars_, w, units + 1);
        header()->wide = w;
    }
    return header()->wide;
}

bool CharString::write(std::FILE* stream) const {
    std::int32_t n = length();
    // Shifting out the bytes gives the same stream on any host: 300 is written as 44, 1, 0, 0.
    unsigned char le[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                           static_cast<unsigned char>(n >> 16),
                           static_cast<unsigned char>(n >> 24)};
    if (std::fwrite(le, 1, 4, stream) != 4) return false;
    return n == 0 || std::fwrite(chars_, 1, static_cast<std::size_t>(n), stream) ==
                         static_cast<std::size_t>(n);
}

bool CharString::read(std::FILE* stream) {
    return readLimited(stream, INT32_MAX - 64);
}

bool CharString::readLimited(std::FILE* stream, std::int64_t maxLength) {
    unsigned char le[4];
    if (std::fread(le, 1, 4, stream) != 4) {
        assign(nullptr, 0);
        return false;
    }
    std::int32_t n = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(le[0]) | (static_cast<std::uint32_t>(le[1]) << 8) |
        (static_cast<std::uint32_t>(le[2]) << 16) | (static_cast<std::uint32_t>(le[3]) << 24));
    if (n < 0 || n > maxLength || n > INT32_MAX - 64) {
        assign(nullptr, 0);
        return false;
    }
    dropWide();
    reserveFor(n);
    // A stream that ends early leaves the characters that did arrive, terminated and counted, and
    // the result is false.
    std::size_t got = std::fread(chars_, 1, static_cast<std::size_t>(n), stream);
    chars_[got] = '\0';
    header()->length = static_cast<int>(got);
    return got == static_cast<std::size_t>(n);
}
