// A whole cache frame read from memory, then used as a host would (exerciseFrame).
#include <cstdint>
#include <vector>

#include "FuzzHelpers.h"
#include "cachefile/ByteSource.h"
#include "cachefile/OskReader.h"
#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"
#include "support/ExerciseFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Declared first, so the allocation budget is lifted last, after the frame has been deleted.
    oskfuzz::InputBudget budget(size, oskfuzz::kFrameBudgetBytes);
    std::vector<std::uint8_t> file = oskfuzz::exactCopy(data, size);
    auto* frame = new MirelanFrameData;
    osk::cachefile::MemorySource source(file.data(), static_cast<std::int64_t>(file.size()));
    int result = osk::cachefile::importOskFrame(*frame, source, "fuzz.osk", false);
    if (result == 0) osk::test::exerciseFrame(*frame);
    // Runs after a failed import too, so the destructor is also exercised on whatever state the
    // reader left behind.
    delete frame;
    return 0;
}
