// A small JSON writer: objects, arrays, strings, numbers and booleans, written as they come.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace osktool {

// Each call appends straight to one string, so calls must come in document order: inside an object
// a key before each value, and for each begin its matching end. Nothing here checks that, and
// text() returns whatever has been written so far.
class Json {
public:
    Json& beginObject() { return open('{'); }
    Json& endObject() { return close('}'); }
    Json& beginArray() { return open('['); }
    Json& endArray() { return close(']'); }

    // Takes the comma for the whole member, then sets afterKey_ so that the value which follows
    // does not write one between ':' and itself.
    Json& key(const std::string& k) {
        comma();
        quote(k);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }
    Json& value(const std::string& s) {
        comma();
        quote(s);
        return *this;
    }
    // Without this overload a string literal would pick value(bool), since a pointer converts to
    // bool before it converts to std::string. A null pointer is written as "".
    Json& value(const char* s) { return value(std::string(s ? s : "")); }
    Json& value(bool b) {
        comma();
        out_ += b ? "true" : "false";
        return *this;
    }
    Json& value(long long n) {
        comma();
        out_ += std::to_string(n);
        return *this;
    }
    Json& value(int n) { return value(static_cast<long long>(n)); }
    Json& value(double d) {
        comma();
        // JSON has no way to write NaN or infinity.
        if (!std::isfinite(d)) {
            out_ += "null";
        } else {
            char buf[32];
            // Nine significant digits bring back any float exactly, but not every double:
            // 1234567890.5 is written as 1.23456789e+09.
            std::snprintf(buf, sizeof buf, "%.9g", d);
            out_ += buf;
        }
        return *this;
    }
    Json& null() {
        comma();
        out_ += "null";
        return *this;
    }
    template <class T>
    Json& field(const std::string& k, const T& v) {
        key(k);
        return value(v);
    }

    const std::string& text() const { return out_; }

private:
    Json& open(char c) {
        comma();
        out_ += c;
        first_.push_back(true);
        return *this;
    }
    Json& close(char c) {
        out_ += c;
        // Needs a container to be open, as popping an empty vector is undefined. The parent's flag
        // needs no change: open() already counted this container as an element there.
        first_.pop_back();
        return *this;
    }
    // Called before each element. In an array, value(1) finds the flag true, writes no comma and
    // clears it; value(2) then finds it false and writes one, giving [1,2.
    void comma() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
        }
    }
    // Length of the well-formed UTF-8 sequence at s[i] (0 when there is none).
    static std::size_t utf8Length(const std::string& s, std::size_t i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        // 0xC0 and 0xC1 could only begin an overlong two-byte form. The size test keeps the loop
        // below from reading past the end of a cut sequence.
        if (n == 0 || (n == 2 && c < 0xC2) || i + n > s.size()) return 0;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
        return n;
    }
    // Names in files are bytes: a byte that is not part of well-formed UTF-8 is written as the
    // code point of the same value, so the output is always valid JSON.
    void quote(const std::string& s) {
        out_ += '"';
        for (std::size_t i = 0; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            std::size_t n = utf8Length(s, i);
            if (n > 1) {
                out_.append(s, i, n);
                i += n;
                continue;
            }
            ++i;
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (c < 0x20 || n == 0) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out_ += buf;
                    } else {
                        out_ += static_cast<char>(c);
                    }
            }
        }
        out_ += '"';
    }

    std::string out_;
    // One entry per open container, innermost last; true until that container gets its first
    // element.
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace osktool
