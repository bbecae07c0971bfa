// Texts from outside: channel-mapping strings (parsed, composed again, and taken apart through
// the export) and frame file name patterns (detected, formatted, numbers read back).
#include <cstdint>
#include <string>

#include "FuzzHelpers.h"
#include "foreign/MappingString.h"
#include "naming/FramePattern.h"
#include "oskloader/oskloader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    oskfuzz::InputBudget budget(size, oskfuzz::kPieceBudgetBytes);
    oskfuzz::Input in(data, size);
    std::uint32_t mode = in.u8();
    std::int32_t frame = static_cast<std::int32_t>(in.u32());
    int bufferSize = static_cast<int>(in.u8());
    // The text: a heap copy that ends at its terminator.
    std::string text(reinterpret_cast<const char*>(in.rest()), in.restSize());
    text = text.c_str();

    if (mode & 1) {
        GridMappingList list;
        parseMappingString(text.c_str(), list);
        CharString composed;
        composeMappingString(list, composed);
        GridMappingList again;
        parseMappingString(composed.text(), again);
        if (again.Count() != list.Count()) __builtin_trap();
        std::string name(static_cast<std::size_t>(bufferSize) + 1, '\0');
        int channel = 0;
        for (int i = -1; i <= list.Count(); ++i)
            oskDecomposeChannelMappingsString(&channel, &name[0], bufferSize, text.c_str(), i);
    } else {
        hasFramePattern(text.c_str());
        CharString formatted = formatFramePattern(text.c_str(), frame, "missing");
        frameNumberOfFile(formatted.text());
        frameNumberOfFile(text.c_str());
        formatFramePattern(text.c_str(), kNoFrameNumber, text.c_str());
        formatFramePattern(text.c_str(), kNoFrameValue, nullptr);
        formatFrameNumber(frame, static_cast<int>(mode >> 1) % 20 - 2, mode & 2, mode & 4);
    }
    return 0;
}
