#include "OutlayerTelemetryCore/SecretRedactor.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace outlayer {

namespace {

// The rules as written are:
//   URL            (?i)\b[a-z][a-z0-9+.-]*://[^\s"'<>]+
//   bearer         (?i)Bearer\s+[^\s"']+
//   dotted token   [A-Za-z0-9_-]{8,}(?:\.[A-Za-z0-9_-]{8,}){2,}
//   prefixed key   \b(?:sk|ol)[_-][A-Za-z0-9_-]{12,}
//   opaque word    [A-Za-z0-9_-]{30,}
// The patterns below find exactly the same texts to replace, but in time linear in the text and
// without a stack frame per character, so that a long hostile text cannot stall a report. The URL,
// dotted-token and opaque-word patterns also match the runs of characters that the rule as written
// would try from every position and give up on; group 1 says whether a match is one the rule as
// written finds, and the other matches are kept as they are. The search then goes on after the run
// instead of trying again from each later character in it, none of which can succeed:
// - URL: ':' is not a scheme character, so every start inside a scheme run reaches the same "://"
//   (or none).
// - Dotted token and opaque word: a match never starts inside a run of word characters (the one
//   from the start of the run would be longer and come first).
// {n,} is written {n} followed by *, and \s+ as [\s]+: the engine keeps one stack frame per counted
// repetition, but one per loop over a character set.
constexpr const char* urlPattern = R"((?i)\b[a-z][a-z0-9+.-]*(://[^\s"'<>]+)?)";
constexpr const char* bearerPattern = R"((?i)Bearer[\s]+[^\s"']+)";
constexpr const char* dottedTokenPattern =
    R"([A-Za-z0-9_-]{8}[A-Za-z0-9_-]*((?:\.[A-Za-z0-9_-]{8}[A-Za-z0-9_-]*){2,})?|[A-Za-z0-9_-]+)";
constexpr const char* prefixedKeyPattern = R"(\b(?:sk|ol)[_-][A-Za-z0-9_-]{12}[A-Za-z0-9_-]*)";
constexpr const char* opaqueWordPattern = R"(([A-Za-z0-9_-]{30}[A-Za-z0-9_-]*)|[A-Za-z0-9_-]+)";

constexpr std::array<std::string_view, 12> sensitiveKeyWords = {
    "password", "vault", "apikey", "api_key", "api-key", "authorization",
    "bearer",   "token", "secret", "cek",     "jwe",     "dsn"};
constexpr std::array<std::string_view, 5> networkWords = {"network", "http", "url", "fetch", "xhr"};

// Budgets of one pass over a text of n UTF-16 units. The linear patterns above stay far below them
// (a few engine steps per unit); a pattern that ran away on some text we did not foresee stops at
// the budget instead of stalling the reporting thread, and the text is then replaced whole.
constexpr std::int64_t stepBudgetBase = 100;     // in units of 10,000 backtracking steps
constexpr std::int64_t unitsPerStepBudget = 8;   // one more unit per 8 code units of text
constexpr std::int64_t minimumStackBytes = 8 << 20;
constexpr std::int64_t stackBytesPerUnit = 64;

bool isWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

// What a text must hold for a rule to match at all, found by a plain scan that is many times
// faster than the engine's search. A pass whose rule cannot match is not run; these checks only
// ever rule a pass out, so the result is the same.
bool mayHoldURL(const icu::UnicodeString& text) { return text.indexOf(u"://") >= 0; }

bool mayHoldDottedToken(const icu::UnicodeString& text) {
    int links = 0;  // a '.' followed by at least eight word characters; a token has two
    int32_t run = 0;
    for (int32_t i = text.length() - 1; i >= 0; --i) {
        const char16_t c = text.charAt(i);
        if (c == u'.' && run >= 8 && ++links == 2) {
            return true;
        }
        run = isWordUnit(c) ? run + 1 : 0;
    }
    return false;
}

bool mayHoldPrefixedKey(const icu::UnicodeString& text) {
    for (const char16_t* prefix : {u"sk_", u"sk-", u"ol_", u"ol-"}) {
        if (text.indexOf(prefix) >= 0) {
            return true;
        }
    }
    return false;
}

bool mayHoldOpaqueWord(const icu::UnicodeString& text) {
    int32_t run = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        run = isWordUnit(text.charAt(i)) ? run + 1 : 0;
        if (run >= 30) {
            return true;
        }
    }
    return false;
}

std::atomic<int> fixedPassBudgetForTesting{0};

struct Rules {
    std::unique_ptr<icu::RegexPattern> url, bearer, dottedToken, prefixedKey, opaqueWord;

    bool complete() const { return url && bearer && dottedToken && prefixedKey && opaqueWord; }
};

std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
}

// Compiled once, on first use, by whichever thread comes first (a function-local static is built
// exactly once even when threads race for it). A compiled pattern may be shared by threads; each
// call makes its own matcher.
const Rules& rules() {
    static const Rules compiled{compile(urlPattern), compile(bearerPattern), compile(dottedTokenPattern),
                                compile(prefixedKeyPattern), compile(opaqueWordPattern)};
    return compiled;
}

// The pass could not be run to the end; the caller replaces the whole text.
struct PassFailed {};

int32_t clampToInt32(std::int64_t value) {
    return static_cast<int32_t>(std::min<std::int64_t>(value, std::numeric_limits<int32_t>::max()));
}

std::unique_ptr<icu::RegexMatcher> matcherOver(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    const std::int64_t length = text.length();
    if (matcher) {
        const int fixedBudget = fixedPassBudgetForTesting.load(std::memory_order_relaxed);
        matcher->setTimeLimit(fixedBudget > 0 ? fixedBudget : clampToInt32(stepBudgetBase + length / unitsPerStepBudget),
                              status);
        matcher->setStackLimit(clampToInt32(std::max(minimumStackBytes, length * stackBytesPerUnit)), status);
    }
    if (!matcher || U_FAILURE(status)) {
        throw PassFailed{};
    }
    return matcher;
}

// Whether a match is one the rule finds, not a run it only skips (see the patterns).
bool isHit(icu::RegexMatcher& matcher) {
    if (matcher.groupCount() == 0) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    return matcher.start(1, status) >= 0 && U_SUCCESS(status);
}

// Runs one rule over the whole text: every hit is replaced by what `replace` gives for it; skipped
// runs and the text between matches are kept. Replacements are inserted literally.
template <typename Replace>
icu::UnicodeString replaceEach(const icu::RegexPattern& pattern, const icu::UnicodeString& text, Replace replace) {
    const std::unique_ptr<icu::RegexMatcher> matcher = matcherOver(pattern, text);
    icu::UnicodeString result;
    int32_t kept = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status)) {
            break;
        }
        if (isHit(*matcher)) {
            result.append(text, kept, start - kept);
            replace(text, start, end, result);
            kept = end;
        }
    }
    // A time-out or an overflow of the engine's stack ends find() with a failure status.
    if (U_FAILURE(status)) {
        throw PassFailed{};
    }
    result.append(text, kept, text.length() - kept);
    return result;
}

icu::UnicodeString replaceEachWith(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                                   const icu::UnicodeString& replacement) {
    return replaceEach(pattern, text,
                       [&](const icu::UnicodeString&, int32_t, int32_t, icu::UnicodeString& out) {
                           out.append(replacement);
                       });
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString u = unicode(text);
    u.toLower(icu::Locale::getRoot());
    return utf8(u);
}

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// URL rule: broker URLs are replaced whole, other URLs lose credentials, query and fragment.
void replaceURL(const icu::UnicodeString& text, int32_t start, int32_t end, icu::UnicodeString& out) {
    const icu::UnicodeString match(text, start, end - start);
    icu::UnicodeString lower(match);
    lower.toLower(icu::Locale::getRoot());
    if (lower.indexOf(u"/broker/v1/") >= 0 || lower.indexOf(u"/forward") >= 0) {
        out.append(unicode(SecretRedactor::placeholder));
        return;
    }
    out.append(unicode(SecretRedactor::sanitizeURL(utf8(match))));
}

}  // namespace

std::string SecretRedactor::scrubText(std::string_view text) {
    const Rules& compiled = rules();
    // The engine counts in 32-bit units; a text it cannot hold is not sent at all.
    if (!compiled.complete() || text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 2)) {
        return std::string(placeholder);
    }
    const icu::UnicodeString redacted = unicode(placeholder);
    try {
        icu::UnicodeString u = unicode(text);
        if (mayHoldURL(u)) {
            u = replaceEach(*compiled.url, u, replaceURL);
        }
        // The engine finds the literal word itself quickly.
        u = replaceEachWith(*compiled.bearer, u, icu::UnicodeString(u"Bearer ") + redacted);
        if (mayHoldDottedToken(u)) {
            u = replaceEachWith(*compiled.dottedToken, u, redacted);
        }
        if (mayHoldPrefixedKey(u)) {
            u = replaceEachWith(*compiled.prefixedKey, u, redacted);
        }
        if (mayHoldOpaqueWord(u)) {
            u = replaceEachWith(*compiled.opaqueWord, u, redacted);
        }
        return utf8(u);
    } catch (const PassFailed&) {
        return std::string(placeholder);
    }
}

std::string SecretRedactor::scrubAttribute(std::string_view key, std::string_view value) {
    if (containsAny(lowercased(key), sensitiveKeyWords)) {
        return std::string(placeholder);
    }
    return scrubText(value);
}

SecretRedactor::ScrubbedLog SecretRedactor::scrubbedLog(std::string_view body,
                                                          const std::map<std::string, std::string>& attributes) {
    ScrubbedLog log{scrubText(body), {}};
    for (const auto& [key, value] : attributes) {
        if (!isUserAttribute(key)) {
            log.attributes.emplace(key, scrubAttribute(key, value));
        }
    }
    return log;
}

std::string SecretRedactor::sanitizeURL(std::string_view url) {
    // Every character looked for is ASCII, so byte positions in UTF-8 are character positions.
    std::string_view suffix;
    if (!url.empty() && std::string_view(".,);]").find(url.back()) != std::string_view::npos) {
        suffix = url.substr(url.size() - 1);
        url.remove_suffix(1);
    }
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::string(url) + std::string(suffix);
    }
    const std::string_view prefix = url.substr(0, schemeEnd + 3);
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos && at < rest.find('/')) {  // npos when there is no '/'
        rest.remove_prefix(at + 1);
    }
    std::string out;
    out.reserve(prefix.size() + rest.size() + suffix.size());
    out.append(prefix).append(rest).append(suffix);
    return out;
}

bool SecretRedactor::isNetworkBreadcrumb(std::optional<std::string_view> category,
                                         std::optional<std::string_view> type) {
    std::string joined(category.value_or(std::string_view()));
    joined += ' ';
    joined += type.value_or(std::string_view());
    return containsAny(lowercased(joined), networkWords);
}

bool SecretRedactor::isUserAttribute(std::string_view key) {
    const std::string lower = lowercased(key);
    return lower == "user" || lower.starts_with("user.");
}

namespace detail {

void setRedactorPassBudgetForTesting(int units) { fixedPassBudgetForTesting.store(units, std::memory_order_relaxed); }

}  // namespace detail

}  // namespace outlayer
