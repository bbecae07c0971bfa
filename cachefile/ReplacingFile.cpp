#include "cachefile/ReplacingFile.h"

#include <atomic>
#include <cerrno>

#include "platform/Utf8.h"
#include "platform/Platform.h"

namespace osk {
namespace cachefile {

namespace {
// Temporary names another writer of this process may not take at the same time.
std::atomic<unsigned> gNextTemporary{0};
constexpr int kNameAttempts = 16;
}  // namespace

ReplacingFile::~ReplacingFile() {
    discard();
}

void ReplacingFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (temporary_.length() > 0) platform::removeFile(temporary_);
    temporary_.truncate(0);
}

std::FILE* ReplacingFile::open(const char* finalName) {
    discard();
    closed_ = false;
    finalName_ = finalName ? finalName : "";
    if (finalName_.length() == 0) return nullptr;
    if (platform::isSpecialFile(finalName_)) {
        file_ = openFileUtf8(finalName_, "wb");
        return file_;
    }
    CharString name;
    for (int attempt = 0; attempt < kNameAttempts && !file_; ++attempt) {
        name.format("%s.%lx-%u.tmp", finalName_.text(), platform::processId(),
                    gNextTemporary.fetch_add(1));
        file_ = platform::createNewFile(name);
        // Only a name that is taken is worth another try.
        if (!file_ && !platform::fileExists(name)) break;
    }
    if (file_) temporary_ = name;
    return file_;
}

bool ReplacingFile::close(int& errorNumber) {
    if (!file_) return false;
    // A write that failed earlier left its error number (the stream's indicator says so).
    bool ok = std::ferror(file_) == 0 &&
              (temporary_.length() > 0 ? platform::flushToDevice(file_) : std::fflush(file_) == 0);
    errorNumber = errno;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        errorNumber = errno;
    }
    file_ = nullptr;
    closed_ = ok;
    return ok;
}

bool ReplacingFile::commit(int& errorNumber) {
    if (!closed_) return false;
    if (temporary_.length() == 0) return true;  // written in place
    errno = 0;
    if (!platform::replaceFile(temporary_, finalName_)) {
        errorNumber = errno;
        discard();
        return false;
    }
    temporary_.truncate(0);
    return true;
}

}  // namespace cachefile
}  // namespace osk
