// A small JSON reader for the tests of `osk info --json`: parses the whole text or fails.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace osk {
namespace test {

// Parses JSON text by recursive descent into a tree of JsonValue nodes that tests read with
// chained indexing. JsonParser keeps one position into the text; value() looks at the next
// character, picks the matching form and calls itself for the members of objects and arrays. Each
// step returns false at the first error, and that result passes straight up to parse(), which also
// requires the text to be used up. After a failure the tree may be partly filled, so it is only
// meaningful when parse() returned true.
struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> fields;

    // A missing key, or a value that is not an object, gives one shared null value. Chained
    // lookups such as f["a"]["b"] thus never throw and never add an entry.
    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue none;
        auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
    // Unlike the lookup by key, an index out of range throws std::out_of_range, so check the size
    // first.
    const JsonValue& operator[](std::size_t i) const { return items.at(i); }
};

class JsonParser {
public:
    // Keeps a reference, not a copy: the string must outlive the parser. The position is never set
    // back, so a parser serves for one parse.
    explicit JsonParser(const std::string& s) : s_(s) {}

    // False when the text is not exactly one JSON value (surrounded by white space).
    bool parse(JsonValue& out) {
        if (!value(out)) return false;
        space();
        return i_ == s_.size();
    }

private:
    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
    }
    // Moves the position only on a full match, so after a failure the next alternative can be
    // tried from the same place.
    bool literal(const char* word) {
        std::string w(word);
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    // Appends the decoded text to out, which should be empty on entry. Bytes of 0x80 and above
    // pass through unchanged.
    bool string(std::string& out) {
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            // Control characters must be escaped in JSON. The cast matters where char is signed:
            // the byte FF would be -1 there and be refused as well.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u':
                    if (i_ + 4 > s_.size()) return false;
                    out += static_cast<char>(std::strtol(s_.substr(i_, 4).c_str(), nullptr, 16));
                    i_ += 4;
                    break;
                default:
                    return false;
            }
        }
        // The loop also ends when the text runs out; without a closing quote the string is
        // incomplete.
        if (i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    bool value(JsonValue& v) {
        space();
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '{') {
            v.kind = JsonValue::Object;
            ++i_;
            space();
            // The empty object is settled before the loop, because each round of the loop demands
            // a key. For the same reason a comma right before the closing brace fails.
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                space();
                std::string key;
                if (!string(key)) return false;
                space();
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                if (!value(v.fields[key])) return false;
                space();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                return i_ < s_.size() && s_[i_++] == '}';
            }
        }
        if (c == '[') {
            v.kind = JsonValue::Array;
            ++i_;
            space();
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                // The element is added first and parsed in place. The reference stays valid
                // because nested values grow their own lists, not this one.
                v.items.emplace_back();
                if (!value(v.items.back())) return false;
                space();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                return i_ < s_.size() && s_[i_++] == ']';
            }
        }
        if (c == '"') {
            v.kind = JsonValue::String;
            return string(v.text);
        }
        if (literal("true")) return v.kind = JsonValue::Bool, v.boolean = true, true;
        // The flag is already false by default, and for null the kind is already Null, so neither
        // needs setting.
        if (literal("false")) return v.kind = JsonValue::Bool, true;
        if (literal("null")) return true;
        const char* start = s_.c_str() + i_;
        char* end = nullptr;
        // strtod stops at the first character that cannot belong to the number, and end tells how
        // far to move on. If nothing was consumed, the text matches no kind of value.
        v.number = std::strtod(start, &end);
        if (end == start) return false;
        v.kind = JsonValue::Number;
        i_ += static_cast<std::size_t>(end - start);
        return true;
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace test
}  // namespace osk
