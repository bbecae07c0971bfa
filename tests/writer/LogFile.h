// Sends the library's log to a file of a temporary directory for the life of the object, so a
// test can read the messages an operation logged.
#pragma once

#include <string>

#include "foundations/Log.h"
#include "support/TempDir.h"

namespace osk {
namespace test {

class LogFile {
public:
    LogFile() : path_(dir_.file("log.txt")) { setLogPath(path_.c_str(), true); }
    ~LogFile() { setLogPath("", false); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    std::string text() const { return readTextFile(path_); }
    void clear() const { setLogPath(path_.c_str(), true); }

private:
    TempDir dir_;
    std::string path_;
};

}  // namespace test
}  // namespace osk
