#include "OutlayerKit/json/JSONMemberText.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONValue.h"

#include <string>

namespace outlayer {

namespace {

class MemberWalk {
public:
    explicit MemberWalk(std::string_view text) : text_(text) {}

    std::optional<std::string_view> find(std::string_view key) {
        expect('{', "expected '{'");
        std::optional<std::string_view> found;
        skipSpace();
        if (peek() == '}') {
            return found;
        }
        while (true) {
            skipSpace();
            if (peek() != '"') {
                throw JSONParseError("expected string key");
            }
            const std::size_t keyStart = at_;
            skipString();
            const bool matches = keyText(text_.substr(keyStart, at_ - keyStart)) == key;
            expect(':', "expected ':'");
            skipSpace();
            const std::size_t valueStart = at_;
            skipValue();
            if (matches) {
                found = text_.substr(valueStart, at_ - valueStart);
            }
            skipSpace();
            const char next = take("unterminated object");
            if (next == '}') {
                return found;
            }
            if (next != ',') {
                throw JSONParseError("expected ',' or '}'");
            }
        }
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    char take(const char* atEnd) {
        if (at_ >= text_.size()) {
            throw JSONParseError(atEnd);
        }
        return text_[at_++];
    }

    void expect(char wanted, const char* message) {
        skipSpace();
        if (take("unexpected end of input") != wanted) {
            throw JSONParseError(message);
        }
    }

    void skipSpace() {
        while (at_ < text_.size() && isSpace(text_[at_])) {
            ++at_;
        }
    }

    // From the opening quote to just after the closing one.
    void skipString() {
        ++at_;
        while (true) {
            const char c = take("unterminated string");
            if (c == '"') {
                return;
            }
            if (c == '\\') {
                take("unterminated escape");
            }
        }
    }

    // A string, a bracketed value (counting brackets, over strings), or a scalar up to its delimiter.
    void skipValue() {
        const char first = peek();
        if (first == '"') {
            skipString();
            return;
        }
        if (first != '{' && first != '[') {
            const std::size_t start = at_;
            while (at_ < text_.size() && !isSpace(text_[at_]) && text_[at_] != ',' && text_[at_] != '}' &&
                   text_[at_] != ']') {
                ++at_;
            }
            if (at_ == start) {
                throw JSONParseError(at_ < text_.size() ? "unexpected character" : "unexpected end of input");
            }
            return;
        }
        int depth = 0;
        do {
            const char c = take("unexpected end of input");
            if (c == '"') {
                --at_;
                skipString();
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                --depth;
            }
        } while (depth > 0);
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // A key without escapes is its own text; one with escapes goes through the parser.
    static std::string keyText(std::string_view token) {
        const std::string_view inside = token.substr(1, token.size() - 2);
        if (inside.find('\\') == std::string_view::npos) {
            return std::string(inside);
        }
        const JSONValue decoded = parseJSON(token);
        return *decoded.stringValue();
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string_view> jsonMemberText(std::string_view objectText, std::string_view key) {
    return MemberWalk(objectText).find(key);
}

}  // namespace outlayer
