#include "OutlayerKit/wire/DecodingError.h"

#include "OutlayerKit/text/Decimal.h"

namespace outlayer {

namespace {

std::string decodingMessage(DecodingError::Kind kind, const CodingPath& path,
                            const std::optional<CodingPathComponent>& missingKey, const std::string& description) {
    CodingPath full = path;
    if (missingKey) {
        full.push_back(*missingKey);
    }
    std::string message(DecodingError::kindName(kind));
    message += " at ";
    message += codingPathText(full);
    message += ": ";
    message += description;
    return message;
}

std::string encodingMessage(const CodingPath& path, const std::string& description) {
    return "cannot encode the value at " + codingPathText(path) + ": " + description;
}

CodingPath prepended(CodingPathComponent outer, const CodingPath& inner) {
    CodingPath path;
    path.reserve(inner.size() + 1);
    path.push_back(std::move(outer));
    path.insert(path.end(), inner.begin(), inner.end());
    return path;
}

}  // namespace

std::string codingPathText(const CodingPath& path) {
    if (path.empty()) {
        return "(root)";
    }
    std::string text;
    for (const CodingPathComponent& component : path) {
        switch (component.kind()) {
            case CodingPathComponent::Kind::index:
                text += '[';
                text += decimal(component.position());
                text += ']';
                continue;
            case CodingPathComponent::Kind::key:
                if (!text.empty()) {
                    text += '.';
                }
                text += component.text();
                continue;
            case CodingPathComponent::Kind::dynamicKey:
                if (!text.empty()) {
                    text += '.';
                }
                text += '*';
                continue;
        }
    }
    return text;
}

DecodingError::DecodingError(Kind kind, CodingPath codingPath, std::string description,
                             std::optional<CodingPathComponent> missingKey)
    : std::runtime_error(decodingMessage(kind, codingPath, missingKey, description)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      description_(std::move(description)),
      missingKey_(std::move(missingKey)) {}

CodingPath DecodingError::failurePath() const {
    CodingPath path = codingPath_;
    if (missingKey_) {
        path.push_back(*missingKey_);
    }
    return path;
}

DecodingError DecodingError::prefixed(CodingPathComponent outer) const {
    return DecodingError(kind_, prepended(std::move(outer), codingPath_), description_, missingKey_);
}

std::string_view DecodingError::kindName(Kind kind) noexcept {
    switch (kind) {
        case Kind::typeMismatch: return "typeMismatch";
        case Kind::valueNotFound: return "valueNotFound";
        case Kind::keyNotFound: return "keyNotFound";
        case Kind::dataCorrupted: return "dataCorrupted";
    }
    return "dataCorrupted";
}

EncodingError::EncodingError(CodingPath codingPath, std::string description)
    : std::runtime_error(encodingMessage(codingPath, description)),
      codingPath_(std::move(codingPath)),
      description_(std::move(description)) {}

EncodingError EncodingError::prefixed(CodingPathComponent outer) const {
    return EncodingError(prepended(std::move(outer), codingPath_), description_);
}

}  // namespace outlayer
