#include "OutlayerKit/programs/RequestBuilding.h"

#include <cstddef>
#include <vector>

namespace outlayer::ProgramInterpreter {

namespace {

struct Placeholder {
    std::size_t begin;  // the "{"
    std::size_t end;    // one past the "}"
    std::string_view name;
};

// The leftmost "{", at least one byte that is not "}", then the first "}": the name may hold "{".
std::optional<Placeholder> nextPlaceholder(std::string_view text, std::size_t from) {
    for (std::size_t open = text.find('{', from); open != std::string_view::npos; open = text.find('{', open + 1)) {
        if (open + 1 < text.size() && text[open + 1] != '}') {
            const std::size_t close = text.find('}', open + 2);
            if (close == std::string_view::npos) {
                return std::nullopt;  // no "}" left, so no later "{" can start a placeholder either
            }
            return Placeholder{open, close + 1, text.substr(open + 1, close - open - 1)};
        }
    }
    return std::nullopt;
}

// Whether a path segment that holds filled-in text became a dot segment: "/a/{x}/b" with x = "." or
// "/a/{x}{y}" with x = y = "." would make the server resolve the path to another resource, though each
// value alone is safe.
bool makesDotSegment(std::string_view path, const std::vector<std::size_t>& fillOffsets) {
    std::size_t segmentStart = 0;
    while (segmentStart <= path.size()) {
        std::size_t segmentEnd = path.find('/', segmentStart);
        if (segmentEnd == std::string_view::npos) {
            segmentEnd = path.size();
        }
        const std::string_view segment = path.substr(segmentStart, segmentEnd - segmentStart);
        if (segment == "." || segment == "..") {
            for (const std::size_t offset : fillOffsets) {
                if (offset >= segmentStart && offset <= segmentEnd) {
                    return true;
                }
            }
        }
        segmentStart = segmentEnd + 1;
    }
    return false;
}

// Fills every placeholder; fails when `requireSafe` and a filled-in value is not safe, or filled-in
// text turned a path segment into a dot segment.
std::optional<std::string> fillPlaceholders(std::string_view text, const std::map<std::string, std::string>& values,
                                            bool requireSafe) {
    std::string result;
    std::vector<std::size_t> fillOffsets;  // where in `result` each placeholder stood
    std::size_t literalStart = 0;
    for (auto p = nextPlaceholder(text, 0); p; p = nextPlaceholder(text, p->end)) {
        result.append(text.substr(literalStart, p->begin - literalStart));
        fillOffsets.push_back(result.size());
        const auto bound = values.find(std::string(p->name));
        if (bound != values.end()) {
            if (requireSafe && !isSafeValue(bound->second)) {
                return std::nullopt;
            }
            result += bound->second;
        }
        literalStart = p->end;
    }
    result.append(text.substr(literalStart));
    if (requireSafe && makesDotSegment(result, fillOffsets)) {
        return std::nullopt;
    }
    return result;
}

bool isUnreserved(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::optional<BrokerConcreteRequest> buildConcreteRequest(const RequestTemplate& request,
                                                          const std::map<std::string, std::string>& values) {
    std::optional<std::string> path = substitutePath(request.path, values);
    if (!path) {
        return std::nullopt;
    }
    std::string url = "https://" + request.host + *path;
    char separator = '?';
    for (const auto& [name, value] : request.query) {
        const std::string filled = substituteQueryValue(value, values);
        if (filled.empty()) {
            continue;
        }
        url += separator;
        url += formEncode(name);
        url += '=';
        url += formEncode(filled);
        separator = '&';
    }
    return BrokerConcreteRequest(std::move(url), request.method, request.headers, request.body, request.purpose,
                                 request.reqSig);
}

// Written by hand: a "$"-anchored pattern would also accept a value ending in a line feed.
bool isSafeValue(std::string_view text) noexcept {
    char previous = '\0';
    for (const char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-';
        if (!allowed || (c == '.' && previous == '.')) {
            return false;
        }
        previous = c;
    }
    return true;
}

std::optional<std::string> substitutePath(std::string_view path, const std::map<std::string, std::string>& values) {
    // The path follows the host directly, so filled-in text before its first "/" would change the
    // host ("{x}/a" with x = ".evil.test") or make it user information ("@{x}/a").
    if (!path.starts_with('/') && nextPlaceholder(path, 0)) {
        return std::nullopt;
    }
    return fillPlaceholders(path, values, true);
}

std::string substituteQueryValue(std::string_view value, const std::map<std::string, std::string>& values) {
    return *fillPlaceholders(value, values, false);
}

std::string formEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace outlayer::ProgramInterpreter
