/*
 * Turns mapping strings into records and back, and offers both directions as exported functions.
 * Parsing walks the text once, the number up to ',' and the name up to ';', and composing writes
 * the same form. The exported functions work on a local list and copy text out within the caller's
 * buffer size.
 */
#include "foreign/MappingString.h"

#include <cstdlib>
#include <new>

#include "oskloader/oskloader.h"

int parseMappingString(const char* text, GridMappingList& list) {
    if (!text) return 1;
    const char* p = text;
    CharString scratch;
    while (*p) {
        const char* start = p;
        while (*p && *p != ',') ++p;
        // In "2,density;4" the loop ends here with one record, since no ',' follows the 4.
        if (!*p) break;  // no ',' before the end: not an entry
        scratch.assign(start, static_cast<int>(p - start));
        // atoi gives 0 for a text without a number, so ",density;" feeds channel 0.
        int channel = std::atoi(scratch.text());
        ++p;
        start = p;
        while (*p && *p != ';') ++p;
        CacheIO::GridMapping record;
        record.name.assign(start, static_cast<int>(p - start));
        record.channel = channel;
        // Steps over the ';' only; at the terminator p has to stay, or the outer loop would read
        // past the text.
        if (*p) ++p;
        list.Add(record);
    }
    return 1;
}

int composeMappingString(const GridMappingList& list, CharString& out) {
    out.truncate(0);
    CharString entry;
    for (int i = 0; i < list.Count(); ++i) {
        entry.format("%d,%s;", list[i].channel, list[i].name.text());
        out += entry;
    }
    return 1;
}

void copyTextBounded(char* dst, const char* src, int size) {
    if (!dst || size <= 0) return;
    if (!src) src = "";
    int i = 0;
    for (; i < size - 1 && src[i]; ++i) dst[i] = src[i];
    // With size 4 and "density", i stops at 3 and the caller gets "den" with its terminator.
    dst[i] = '\0';
}

OSK_EXTERN_C OSK_API int oskComposeChannelMappingsString(char* out, int outSize, int* channels,
                                                         const char* const* names, int count) {
    try {
        GridMappingList list;
        for (int i = 0; i < count; ++i) {
            CacheIO::GridMapping record(names ? names[i] : nullptr, channels ? channels[i] : 0);
            if (!list.Add(record)) throw std::bad_alloc();  // a text without it would be wrong
        }
        CharString text;
        composeMappingString(list, text);
        // A text cut short gives 0, the same result as an exception.
        return copyToCaller(out, text, outSize);
    } catch (...) {
        // no exception leaves the library
        copyTextBounded(out, "", outSize);
        return 0;
    }
}

OSK_EXTERN_C OSK_API int oskDecomposeChannelMappingsString(int* channel, char* name, int nameSize,
                                                           const char* mappings, int index) {
    try {
        GridMappingList list;
        parseMappingString(mappings, list);
        if (index < 0 || index >= list.Count()) return -1;
        if (channel) *channel = list[index].channel;
        return copyToCaller(name, list[index].name, nameSize);
    } catch (...) {
        // no exception leaves the library
        return -1;
    }
}
