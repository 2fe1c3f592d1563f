#include "OutlayerKit/programs/ResponseExtraction.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/programs/ProgramDecoding.h"
#include "OutlayerKit/programs/RequestBuilding.h"
#include "OutlayerKit/text/UnicodeText.h"

#include <cstdint>
#include <string>

namespace outlayer::ProgramInterpreter {

namespace {

int base64Digit(char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes text that isBase64Text accepted.
std::string decodeBase64(std::string_view text) {
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text.substr(0, text.size() - padding)) {
        group = (group << 6) | static_cast<std::uint32_t>(base64Digit(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

bool startsWithByteOrderMark(std::string_view text) noexcept { return text.starts_with("\xEF\xBB\xBF"); }

// The parsed document, or nothing when the body is not usable JSON.
std::optional<JSONValue> parseBody(std::string_view bodyBase64) {
    if (!isBase64Text(bodyBase64)) {
        return std::nullopt;
    }
    const std::string bytes = decodeBase64(bodyBase64);
    if (!UnicodeText::isValidUTF8(bytes) || startsWithByteOrderMark(bytes) ||
        exceedsNestingDepth(bytes, responseNestingLimit)) {
        return std::nullopt;
    }
    try {
        return parseJSON(bytes);
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::string>> safeStringList(const JSONValue* value) {
    if (value == nullptr || value->isNull()) {
        return std::vector<std::string>();
    }
    const JSONValue::Array* array = value->arrayValue();
    if (array == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> items;
    items.reserve(array->size());
    for (const JSONValue& element : *array) {
        const std::string* text = element.stringValue();
        if (text == nullptr || text->empty() || !isSafeValue(*text)) {
            return std::nullopt;
        }
        items.push_back(*text);
    }
    return items;
}

}  // namespace

std::optional<ExtractFailure> applyExtracts(const std::vector<ExtractRule>& rules, std::string_view bodyBase64,
                                            ProgramBindings& bindings) {
    if (rules.empty()) {
        return std::nullopt;
    }
    const std::optional<JSONValue> document = parseBody(bodyBase64);
    if (!document) {
        return ExtractFailure::bodyNotJSON;
    }
    for (const ExtractRule& rule : rules) {
        const JSONValue* value = rule.path.empty() ? &*document : document->valueAtDottedPath(rule.path);
        if (rule.coerce == "string_list") {
            std::optional<std::vector<std::string>> items = safeStringList(value);
            if (!items) {
                return ExtractFailure::unsafeList;
            }
            bindings.lists.insert_or_assign(rule.asBinding, std::move(*items));
        } else if (rule.coerce == "bool") {
            const bool isTrue = value != nullptr && value->boolValue() == true;
            bindings.values.insert_or_assign(rule.asBinding, isTrue ? "true" : "");
        } else {
            bindings.values.insert_or_assign(rule.asBinding, stringify(value));
        }
    }
    return std::nullopt;
}

bool isBase64Text(std::string_view text) noexcept {
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '=') {
        --end;
        if (end > 0 && text[end - 1] == '=') {
            --end;
        }
    }
    for (std::size_t i = 0; i < end; ++i) {
        if (base64Digit(text[i]) < 0) {
            return false;
        }
    }
    return true;
}

bool exceedsNestingDepth(std::string_view text, int limit) noexcept {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit) {
                return true;
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

}  // namespace outlayer::ProgramInterpreter
