/*
 * Converts between UTF-8 and UTF-16, with an escape code point for each byte that does not decode.
 * One decoder serves both the measuring and the writing pass of utf8ToWide, so the two agree on
 * the length; wideToUtf8 turns an escape back into its single byte. Callers measure with a null
 * buffer, allocate that many units, then convert, as openFileUtf8 does.
 */
#include "platform/Utf8.h"

#include <cstdint>
#include <vector>

#include "platform/Platform.h"

namespace {

constexpr std::uint32_t kEscapeBase = 0x100000;

// Largest value of the next shorter form, for sequences of k = 2..7 bytes.
constexpr std::uint32_t kShorterLimit[8] = {0,      0,        0x7F,      0x7FF,
                                            0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};

// Decodes one character at p. Sets `used` to the bytes it takes; returns the code point (an
// escaped byte when the sequence is not acceptable).
std::uint32_t decodeOne(const unsigned char* p, int& used) {
    unsigned char lead = p[0];
    if (lead < 0x80) {
        used = 1;
        return lead;
    }
    int k = 0;
    while (k < 8 && (lead & (0x80u >> k))) ++k;
    if (k >= 2 && k <= 7) {
        // The mask strips the length bits. For E2 82 AC, k is 3 and 0xE2 & 0x0F leaves 2; adding
        // six bits per following byte gives 0x82, then 0x20AC.
        std::uint64_t v = lead & (0xFFu >> (k + 1));
        int i = 1;
        for (; i < k; ++i) {
            if ((p[i] & 0xC0) != 0x80) break;  // also stops at the terminator
            v = (v << 6) | (p[i] & 0x3F);
        }
        // An overlong form fails the lower bound: C0 80 gives 0, which is not above 0x7F, so both
        // bytes are escaped one by one. The escape range is refused because wideToUtf8 would
        // shrink such a character to one byte.
        if (i == k && v > kShorterLimit[k] && !(v >= kEscapeBase && v <= kEscapeBase + 0xFF) &&
            v <= 0x10FFFF) {
            used = k;
            return static_cast<std::uint32_t>(v);
        }
    }
    // Taking just the lead byte lets decoding resume at the next one, so a valid character after a
    // broken sequence is still found.
    used = 1;
    return kEscapeBase + lead;
}

int unitsOf(std::uint32_t cp) {
    return cp >= 0x10000 ? 2 : 1;
}

}  // namespace

int utf8ToWide(const char* text, char16_t* out, int size) {
    if (!text) text = "";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int written = 0;
    if (!out) {
        int units = 0;
        while (*p) {
            int used;
            units += unitsOf(decodeOne(p, used));
            p += used;
        }
        return units + 1;
    }
    if (size <= 0) return 0;
    while (*p) {
        int used;
        std::uint32_t cp = decodeOne(p, used);
        int need = unitsOf(cp);
        // One unit stays reserved for the terminator: with size 2, a surrogate pair needs 2 > 1
        // and the output is just the terminator.
        if (written + need > size - 1) break;
        if (need == 1) {
            out[written++] = static_cast<char16_t>(cp);
        } else {
            // U+1F600 becomes 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            cp -= 0x10000;
            out[written++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        p += used;
    }
    out[written++] = 0;
    return written;
}

int wideToUtf8(const char16_t* wide, char* out, int size) {
    static const char16_t kEmpty[1] = {0};
    if (!wide) wide = kEmpty;
    int written = 0;
    int total = 0;
    if (out && size <= 0) return 0;
    for (const char16_t* w = wide; *w;) {
        std::uint32_t cp = *w++;
        if (cp >= 0xD800 && cp <= 0xDFFF && *w >= 0xDC00 && *w <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(*w) - 0xDC00);
            ++w;
        }
        unsigned char buf[8];
        int n;
        if (cp >= kEscapeBase && cp <= kEscapeBase + 0xFF) {
            buf[0] = static_cast<unsigned char>(cp - kEscapeBase);
            n = 1;
        } else if (cp <= 0x7F) {
            buf[0] = static_cast<unsigned char>(cp);
            n = 1;
        } else {
            n = 2;
            while (n < 7 && cp > kShorterLimit[n + 1]) ++n;
            for (int i = n - 1; i > 0; --i) {
                buf[i] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                cp >>= 6;
            }
            // For U+20AC, n is 3: the loop stored AC and 82 and left cp at 2. The low byte of
            // 0xFF00 >> 3 is E0, so the lead byte becomes E2.
            buf[0] = static_cast<unsigned char>((0xFF00u >> n) | cp);
        }
        if (!out) {
            total += n;
            continue;
        }
        if (written + n > size - 1) break;
        for (int i = 0; i < n; ++i) out[written++] = static_cast<char>(buf[i]);
    }
    if (!out) return total + 1;
    out[written++] = '\0';
    return written;
}

std::FILE* openFileUtf8(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    int nameUnits = utf8ToWide(name, nullptr, 0);
    int modeUnits = utf8ToWide(mode, nullptr, 0);
    std::vector<char16_t> wname(static_cast<std::size_t>(nameUnits));
    std::vector<char16_t> wmode(static_cast<std::size_t>(modeUnits));
    utf8ToWide(name, wname.data(), nameUnits);
    utf8ToWide(mode, wmode.data(), modeUnits);
    return osk::platform::openFileWide(wname.data(), wmode.data());
}
