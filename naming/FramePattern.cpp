/*
 * Splits a name into tokens with nextToken, which detection and formatting share, so both agree on
 * what a placeholder is. frameNumberOfFile works in the opposite direction and knows no pattern:
 * it takes a number from the name alone, and a caller that needs certainty formats that number
 * back and compares the paths. No state is kept between calls.
 */
#include "naming/FramePattern.h"

#include <cstdint>
#include <cstring>

#include "naming/PathParts.h"

namespace {

constexpr int kMaxWidth = 12;
constexpr int kMaxReplacement = 15;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Token {
    int length;        // characters of the pattern this token covers
    bool placeholder;  // false: the characters are copied unchanged
    int width;
    bool zeroPad;
    bool isUnsigned;
};

// Reads "[0][digits]" at p: the zero flag and the width (capped), and where the digits end.
const char* readWidth(const char* p, bool& zeroPad, int& width) {
    zeroPad = *p == '0';
    if (zeroPad) ++p;
    width = 0;
    while (isDigit(*p)) {
        // Growth stops at 12 or above, so a long digit run cannot overflow: "123" goes 1, 12 and
        // stays there, while "99" reaches 99 and is capped after the loop. The remaining digits
        // are still consumed.
        if (width < kMaxWidth) width = width * 10 + (*p - '0');
        ++p;
    }
    if (width > kMaxWidth) width = kMaxWidth;
    return p;
}

// The token that starts at p (*p is not NUL).
Token nextToken(const char* p) {
    // The default length of 1 makes every scan advance, even over a character that starts nothing.
    Token t = {1, false, 0, false, false};
    if (*p == '%') {
        if (p[1] == '%') {
            t.length = 2;
            return t;
        }
        const char* q = readWidth(p + 1, t.zeroPad, t.width);
        char c = *q;
        if (c == 'd' || c == 'D' || c == 'i' || c == 'I' || c == 'u' || c == 'U') {
            t.placeholder = true;
            t.isUnsigned = c == 'u' || c == 'U';
            t.length = static_cast<int>(q + 1 - p);
        }
        // Without a valid conversion letter only the '%' is passed over, so in "%##" the hashes
        // still form a placeholder.
        return t;
    }
    if (*p == '<') {
        if (std::strncmp(p + 1, "frame", 5) != 0) {
            // The character after an ordinary '<' never starts a placeholder.
            t.length = p[1] ? 2 : 1;
            return t;
        }
        const char* q = readWidth(p + 6, t.zeroPad, t.width);
        if (*q == '>') {
            t.placeholder = true;
            t.length = static_cast<int>(q + 1 - p);
        }
        return t;
    }
    if (*p == '#') {
        int run = 1;
        while (p[run] == '#') ++run;
        t.placeholder = true;
        t.length = run;
        t.width = run > kMaxWidth ? kMaxWidth : run;
        t.zeroPad = true;
        return t;
    }
    return t;
}

}  // namespace

bool hasFramePattern(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p;) {
        Token t = nextToken(p);
        if (t.placeholder) return true;
        p += t.length;
    }
    return false;
}

CharString formatFrameNumber(int value, int width, bool zeroPad, bool isUnsigned) {
    CharString out;
    if (value == INT_MIN) return out;
    char digits[16];
    int n = 0;
    bool negative = !isUnsigned && value < 0;
    // Negating in unsigned arithmetic avoids signed overflow. With isUnsigned, -1 prints as
    // 4294967295.
    std::uint32_t magnitude = isUnsigned ? static_cast<std::uint32_t>(value)
                              : negative ? 0u - static_cast<std::uint32_t>(value)
                                         : static_cast<std::uint32_t>(value);
    // The body runs at least once, so 0 yields "0". Digits come out lowest first and are reversed
    // below.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    // The sign counts towards the width: -7 at width 4 has a body of 2 and a pad of 2, giving
    // "-007" or "  -7".
    int body = n + (negative ? 1 : 0);
    int pad = width > body ? width - body : 0;
    char text[32];
    int len = 0;
    if (!zeroPad)
        for (int i = 0; i < pad; ++i) text[len++] = ' ';
    if (negative) text[len++] = '-';
    if (zeroPad)
        for (int i = 0; i < pad; ++i) text[len++] = '0';
    while (n) text[len++] = digits[--n];
    out.assign(text, len);
    return out;
}

CharString formatFramePattern(const char* pattern, int frame, const char* text) {
    CharString out;
    if (!pattern) return out;
    out = directoryOf(pattern);
    CharString replacement;
    if (frame == kNoFrameNumber) {
        const char* r = text ? text : "";
        int n = 0;
        while (n < kMaxReplacement && r[n]) ++n;
        replacement.assign(r, n);
    }
    // Relies on directoryOf returning the leading characters of pattern unchanged, since its
    // length serves as the offset.
    const char* p = pattern + out.length();
    // For "a_%02d_%%.osk" and frame 7, "a_" and "07" are appended in the loop and "_%%.osk" by the
    // final append.
    const char* plain = p;  // start of the text not yet copied
    while (*p) {
        Token t = nextToken(p);
        if (t.placeholder) {
            CharString between;
            between.assign(plain, static_cast<int>(p - plain));
            out += between;
            if (frame == kNoFrameNumber)
                out += replacement;
            else
                out += formatFrameNumber(frame, t.width, t.zeroPad, t.isUnsigned);
            plain = p + t.length;
        }
        p += t.length;
    }
    out += plain;
    return out;
}

int frameNumberOfFile(const char* name) {
    if (!name) return kNoFrameNumber;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return kNoFrameNumber;
    const char* slash = std::strrchr(name, '/');
    const char* backslash = std::strrchr(name, '\\');
    // A dot before the last separator belongs to a directory, not to an extension.
    if ((slash && dot < slash) || (backslash && dot < backslash)) return kNoFrameNumber;
    const char* p = dot;
    for (;;) {
        if (p == name) return kNoFrameNumber;
        --p;
        if (*p == '/' || *p == '\\') return kNoFrameNumber;
        // Text between the number and the extension is skipped: "shot12_v3_final.osk" gives 3.
        if (isDigit(*p)) break;
    }
    const char* end = p + 1;
    while (p > name && isDigit(p[-1])) --p;
    bool negative = p > name && p[-1] == '-';
    std::int64_t value = 0;
    for (const char* q = p; q < end; ++q) {
        value = value * 10 + (*q - '0');
        // Checked per digit so that value cannot overflow. One above INT_MAX passes here because
        // -2147483648 is valid; the range test below rejects it without the sign. 2147483647
        // itself equals kNoFrameNumber and so reads as no number.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1) return kNoFrameNumber;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return kNoFrameNumber;
    return static_cast<int>(value);
}
