#include "OutlayerKit/programs/ResponseExtraction.h"

#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/programs/ProgramDecoding.h"
#include "OutlayerKit/programs/RequestBuilding.h"
#include "OutlayerKit/text/Base64.h"
#include "OutlayerKit/text/UnicodeText.h"

#include <string>

namespace outlayer::ProgramInterpreter {

namespace {

bool startsWithByteOrderMark(std::string_view text) noexcept { return text.starts_with("\xEF\xBB\xBF"); }

// The parsed document, or nothing when the body is not usable JSON.
std::optional<JSONValue> parseBody(std::string_view bodyBase64) {
    const std::optional<std::string> bytes = Base64::decode(bodyBase64);
    if (!bytes || !UnicodeText::isValidUTF8(*bytes) || startsWithByteOrderMark(*bytes) ||
        exceedsNestingDepth(*bytes, responseNestingLimit)) {
        return std::nullopt;
    }
    try {
        return parseJSON(*bytes);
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

bool isBase64Text(std::string_view text) noexcept { return Base64::isValid(text); }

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
