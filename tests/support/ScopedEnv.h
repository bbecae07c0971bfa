// Sets an environment variable for one scope (null: removes it) and restores what it was.
#pragma once

#include <cstdlib>
#include <string>

namespace osk {
namespace test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        put(name, value);
    }
    ~ScopedEnv() { put(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void put(const char* name, const char* value) {
#if defined(_WIN32)
        _putenv_s(name, value ? value : "");  // "" removes it
#else
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
#endif
    }

    std::string name_, old_;
    bool had_ = false;
};

}  // namespace test
}  // namespace osk
