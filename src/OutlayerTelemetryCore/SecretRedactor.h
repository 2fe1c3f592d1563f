#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace outlayer {

// Decides what counts as a secret in text that leaves the computer in a report, and removes it.
// It errs on the side of removing too much: long opaque words and dotted tokens go even when they
// are harmless, and any URL to the service's forwarding broker goes whole.
//
// Every operation is a pure function of its arguments and may be called from any thread. Texts are
// UTF-8; a malformed sequence comes back as U+FFFD.
class SecretRedactor {
public:
    SecretRedactor() = delete;

    static constexpr std::string_view placeholder = "[redacted]";

    struct ScrubbedLog {
        std::string body;
        std::map<std::string, std::string> attributes;

        friend bool operator==(const ScrubbedLog&, const ScrubbedLog&) = default;
    };

    // The five text rules in turn: URLs (broker URLs whole, others without credentials, query and
    // fragment), bearer credentials, dotted tokens, sk-/ol- prefixed keys, long opaque words.
    // A text the rules cannot be run on to the end (too long for the engine, or a match that runs
    // past its budget) comes back as the placeholder alone, never unredacted.
    static std::string scrubText(std::string_view text);

    // The placeholder when the key names something secret (password, token, api key, ...), in any
    // letter case and anywhere in the key; otherwise the value through scrubText.
    static std::string scrubAttribute(std::string_view key, std::string_view value);

    // The body through scrubText; attributes about the user dropped, the others through
    // scrubAttribute under their own keys.
    static ScrubbedLog scrubbedLog(std::string_view body, const std::map<std::string, std::string>& attributes);

    // The URL without user name, password, query and fragment; one trailing . , ) ; or ] stays
    // outside the cut. A text without "://" comes back unchanged.
    static std::string sanitizeURL(std::string_view url);

    // Whether a breadcrumb of this category and type is about network traffic.
    static bool isNetworkBreadcrumb(std::optional<std::string_view> category, std::optional<std::string_view> type);

    // Whether the attribute describes the user ("user" or "user.<anything>", any letter case).
    static bool isUserAttribute(std::string_view key);
};

namespace detail {

// Tests only: every pass gets this fixed budget (in the engine's units of 10,000 steps) instead of
// one that grows with the text; 0 restores the normal budget.
void setRedactorPassBudgetForTesting(int units);

}  // namespace detail

}  // namespace outlayer
