#include "OutlayerKit/money/CurrencyFormatTable.h"

#include "OutlayerKit/json/JSONMemberText.h"
#include "OutlayerKit/json/JSONValue.h"
#include "OutlayerKit/storage/AtomicFile.h"
#include "OutlayerKit/text/UnicodeText.h"
#include "OutlayerKit/wire/DecodingError.h"
#include "OutlayerKit/wire/ResourceBundle.h"
#include "OutlayerKit/wire/WireCoding.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace outlayer {

namespace CurrencyFormatTable {
namespace {

// The two-element arrays of the table: a third element is corrupt data, a missing one a missing value.
const JSONValue::Array& pairElements(const JSONValue& value, std::string_view expected, const char* tooMany) {
    const JSONValue::Array& elements = wire_detail::arrayOf(value);
    if (elements.size() > 2) {
        wire_detail::throwDataCorrupted(tooMany);
    }
    if (elements.size() < 2) {
        try {
            wire_detail::throwValueNotFound(expected);
        } catch (const DecodingError& error) {
            throw error.prefixed(CodingPathComponent::index(elements.size()));
        }
    }
    return elements;
}

template <typename T>
T pairElement(const JSONValue::Array& elements, std::size_t index) {
    try {
        return decodeValue<T>(elements[index]);
    } catch (const DecodingError& error) {
        throw error.prefixed(CodingPathComponent::index(index));
    }
}

[[noreturn]] void throwBrokenInvariant(CodingPath path, std::string description) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::move(path), std::move(description));
}

void checkLocale(const std::string& localeID, const LocaleRules& localeRules) {
    const auto at = [&](std::string_view key) {
        return CodingPath{CodingPathComponent::key("locales"), CodingPathComponent::dynamicKey(localeID),
                          CodingPathComponent::key(key)};
    };
    if (localeRules.grouping.primary < 1 || localeRules.grouping.secondary < 1) {
        throwBrokenInvariant(at("grouping"), "grouping sizes must be at least 1");
    }
    if (localeRules.minimumGroupingDigits < 0) {
        throwBrokenInvariant(at("minimumGroupingDigits"), "the digit count must not be negative");
    }
}

void checkCurrencyDigits(const std::map<std::string, int, std::less<>>& currencyDigits) {
    for (const auto& [code, digits] : currencyDigits) {
        if (digits < 0) {
            throwBrokenInvariant({CodingPathComponent::key("currencyDigits"), CodingPathComponent::dynamicKey(code)},
                                 "the digit count must not be negative");
        }
    }
}

void checkInvariants(const Table& table) {
    if (table.locales.find(fallbackLocaleID) == table.locales.end()) {
        throwBrokenInvariant({CodingPathComponent::key("locales")}, "the table has no entry for en-US");
    }
    for (const auto& [localeID, localeRules] : table.locales) {
        checkLocale(localeID, localeRules);
    }
    checkCurrencyDigits(table.currencyDigits);
}

[[noreturn]] void stop(const std::string& reason) {
    const std::string line = "currency format table: " + reason + "\n";
    std::fputs(line.c_str(), stderr);
    std::abort();
}

using DigitCharacters = std::array<std::string, 10>;

// The ten user-perceived characters of `digits`, or none.
std::optional<DigitCharacters> splitDigitCharacters(std::string_view digits) {
    DigitCharacters characters;
    if (UnicodeText::isASCII(digits)) {
        if (digits.size() != characters.size()) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < characters.size(); ++i) {
            characters[i] = std::string(1, digits[i]);
        }
        return characters;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* text = utext_openUTF8(nullptr, digits.data(), static_cast<int64_t>(digits.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        utext_close(text);
        return std::nullopt;
    }
    iterator->setText(text, status);
    std::size_t count = 0;
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE && U_SUCCESS(status); end = iterator->next()) {
        if (count == characters.size()) {
            count = characters.size() + 1;
            break;
        }
        // Boundaries of a UTF-8 text are byte offsets.
        characters[count++] = std::string(digits.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    utext_close(text);
    if (U_FAILURE(status) || count != characters.size()) {
        return std::nullopt;
    }
    return characters;
}

// Most processes show one display locale: remember the last split per thread.
const std::optional<DigitCharacters>& digitCharacters(std::string_view digits) {
    thread_local std::string lastDigits;
    thread_local std::optional<DigitCharacters> lastCharacters;
    thread_local bool filled = false;
    if (!filled || lastDigits != digits) {
        lastCharacters = splitDigitCharacters(digits);
        lastDigits = std::string(digits);
        filled = true;
    }
    return lastCharacters;
}

void appendNative(std::string& out, std::string_view text, const std::optional<DigitCharacters>& characters) {
    if (!characters) {
        out += text;
        return;
    }
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            out += (*characters)[static_cast<std::size_t>(c - '0')];
        } else {
            out += c;
        }
    }
}

// The integer digits split into groups, joined by the locale's separator, when the locale groups
// a number of this length.
std::string grouped(std::string_view integerDigits, const LocaleRules& localeRules) {
    // A loaded table has sizes of at least 1; hand-made rules must not make the loop spin.
    const auto primary = static_cast<std::size_t>(std::max(1, localeRules.grouping.primary));
    const auto secondary = static_cast<std::size_t>(std::max(1, localeRules.grouping.secondary));
    const auto length = static_cast<long long>(integerDigits.size());
    if (length - static_cast<long long>(primary) < localeRules.minimumGroupingDigits || integerDigits.size() <= primary) {
        return std::string(integerDigits);
    }
    std::string_view head = integerDigits.substr(0, integerDigits.size() - primary);
    const std::string_view tail = integerDigits.substr(integerDigits.size() - primary);
    std::vector<std::string_view> groups;
    while (head.size() > secondary) {
        groups.push_back(head.substr(head.size() - secondary));
        head.remove_suffix(secondary);
    }
    if (!head.empty()) {
        groups.push_back(head);
    }
    std::string text;
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        text += *group;
        text += localeRules.group;
    }
    text += tail;
    return text;
}

std::string replacingCode(std::string text, std::string_view code) {
    static constexpr std::string_view placeholder = "{code}";
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + code.size())) {
        text.replace(at, placeholder.size(), code);
    }
    return text;
}

}  // namespace
}  // namespace CurrencyFormatTable

// Decoding of the table's JSON (decode only: the table is never written).
template <>
struct WireCoder<CurrencyFormatTable::IntPair> {
    static CurrencyFormatTable::IntPair decode(const JSONValue& value) {
        const auto& elements = CurrencyFormatTable::pairElements(value, "an integer", "expected exactly two integers");
        return {CurrencyFormatTable::pairElement<int>(elements, 0), CurrencyFormatTable::pairElement<int>(elements, 1)};
    }
};

template <>
struct WireCoder<CurrencyFormatTable::AffixText> {
    static CurrencyFormatTable::AffixText decode(const JSONValue& value) {
        const auto& elements = CurrencyFormatTable::pairElements(value, "a string", "expected exactly two strings");
        return {CurrencyFormatTable::pairElement<std::string>(elements, 0),
                CurrencyFormatTable::pairElement<std::string>(elements, 1)};
    }
};

template <>
struct WireCoder<CurrencyFormatTable::Affixes> {
    static CurrencyFormatTable::Affixes decode(const JSONValue& value) {
        const KeyedDecoder decoder(value);
        return {decoder.required<CurrencyFormatTable::AffixText>("pos"),
                decoder.required<CurrencyFormatTable::AffixText>("neg")};
    }
};

template <typename U>
struct WireCoder<std::map<std::string, U, std::less<>>> {
    static std::map<std::string, U, std::less<>> decode(const JSONValue& value) {
        std::map<std::string, U> decoded = decodeValue<std::map<std::string, U>>(value);
        return {std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end())};
    }
};

template <>
struct WireCoder<CurrencyFormatTable::LocaleRules> {
    static CurrencyFormatTable::LocaleRules decode(const JSONValue& value) {
        const KeyedDecoder decoder(value);
        return {
            .digits = decoder.required<std::string>("digits"),
            .decimal = decoder.required<std::string>("decimal"),
            .group = decoder.required<std::string>("group"),
            .grouping = decoder.required<CurrencyFormatTable::IntPair>("grouping"),
            .minimumGroupingDigits = decoder.required<int>("minimumGroupingDigits"),
            .codeAffix = decoder.required<CurrencyFormatTable::Affixes>("codeAffix"),
            .symbols = decoder.required<std::map<std::string, CurrencyFormatTable::Affixes, std::less<>>>("symbols"),
        };
    }
};

namespace CurrencyFormatTable {

Table decode(std::string_view json) {
    const JSONValue root = wire_detail::parseForDecoding(json);
    const KeyedDecoder decoder(root);
    Table decoded{
        .locales = decoder.required<std::map<std::string, LocaleRules, std::less<>>>("locales"),
        .currencyDigits = decoder.required<std::map<std::string, int, std::less<>>>("currencyDigits"),
    };
    checkInvariants(decoded);
    return decoded;
}

namespace {

std::string readOrStop(const std::optional<std::filesystem::path>& file) {
    if (!file) {
        stop("the resource is missing from the bundle");
    }
    try {
        if (std::optional<std::string> contents = AtomicFile::read(*file)) {
            return std::move(*contents);
        }
    } catch (const std::system_error&) {
    }
    stop("the resource cannot be read");
}

std::optional<std::filesystem::path> shippedFile() {
    return ResourceBundle::module().resourcePath(resourceName, resourceExtension);
}

// The text of a member of the object `text`, or none.
std::optional<std::string_view> findMember(std::string_view text, std::string_view key) {
    try {
        return jsonMemberText(text, key);
    } catch (const JSONParseError& error) {
        wire_detail::throwDataCorrupted(std::string("the data is not valid JSON: ") + error.what());
    }
}

// A member of the table's top object, which the table cannot do without.
std::string_view requiredMember(std::string_view text, std::string_view key) {
    const std::optional<std::string_view> member = findMember(text, key);
    if (!member) {
        throw DecodingError(DecodingError::Kind::keyNotFound, {}, "no value for the key", CodingPathComponent::key(key));
    }
    return *member;
}

// A member's text decoded; its errors lead there through `path`, outermost first.
template <typename T>
T decodeAt(std::string_view memberText, std::initializer_list<CodingPathComponent> path) {
    try {
        return decodeValue<T>(wire_detail::parseForDecoding(memberText));
    } catch (const DecodingError& error) {
        DecodingError prefixed = error;
        for (auto outer = std::rbegin(path); outer != std::rend(path); ++outer) {
            prefixed = prefixed.prefixed(*outer);
        }
        throw prefixed;
    }
}

}  // namespace

Table detail::loadOrStop(const std::optional<std::filesystem::path>& file) {
    try {
        return decode(readOrStop(file));
    } catch (const DecodingError& error) {
        stop(error.what());
    }
}

const Table& table() {
    static const Table loaded = detail::loadOrStop(shippedFile());
    return loaded;
}

struct detail::PartialTable::State {
    // Held while the file is read, so that threads asking together read it once.
    std::mutex mutex;
    // Every identifier asked for, to its own rules or the fallback's; the rules live in `read`.
    std::map<std::string, const LocaleRules*, std::less<>> lookups;
    std::map<std::string, LocaleRules, std::less<>> read;
    std::optional<std::map<std::string, int, std::less<>>> currencyDigits;
};

detail::PartialTable::PartialTable(std::optional<std::filesystem::path> file)
    : file_(std::move(file)), state_(std::make_unique<State>()) {}

detail::PartialTable::~PartialTable() = default;

const LocaleRules& detail::PartialTable::rules(std::string_view localeID) {
    const std::lock_guard lock(state_->mutex);
    if (const auto known = state_->lookups.find(localeID); known != state_->lookups.end()) {
        return *known->second;
    }
    const std::string text = readOrStop(file_);
    try {
        const std::string_view locales = requiredMember(text, "locales");
        // The rules of one locale, read from the file unless read before; none when the table lacks it.
        const auto readLocale = [&](std::string_view id) -> const LocaleRules* {
            if (const auto done = state_->read.find(id); done != state_->read.end()) {
                return &done->second;
            }
            const std::optional<std::string_view> member = findMember(locales, id);
            if (!member) {
                return nullptr;
            }
            LocaleRules found =
                decodeAt<LocaleRules>(*member, {CodingPathComponent::key("locales"), CodingPathComponent::dynamicKey(id)});
            checkLocale(std::string(id), found);
            return &state_->read.emplace(std::string(id), std::move(found)).first->second;
        };
        const LocaleRules* found = readLocale(localeID);
        if (found == nullptr) {
            found = readLocale(fallbackLocaleID);
        }
        if (found == nullptr) {
            stop("the table has no entry for en-US");
        }
        state_->lookups.emplace(std::string(localeID), found);
        return *found;
    } catch (const DecodingError& error) {
        stop(error.what());
    }
}

const std::map<std::string, int, std::less<>>& detail::PartialTable::currencyDigits() {
    const std::lock_guard lock(state_->mutex);
    if (!state_->currencyDigits) {
        const std::string text = readOrStop(file_);
        try {
            auto digits = decodeAt<std::map<std::string, int, std::less<>>>(requiredMember(text, "currencyDigits"),
                                                                           {CodingPathComponent::key("currencyDigits")});
            checkCurrencyDigits(digits);
            state_->currencyDigits = std::move(digits);
        } catch (const DecodingError& error) {
            stop(error.what());
        }
    }
    return *state_->currencyDigits;
}

namespace {

detail::PartialTable& shippedParts() {
    static detail::PartialTable parts(shippedFile());
    return parts;
}

}  // namespace

const std::map<std::string, int, std::less<>>& currencyDigits() { return shippedParts().currencyDigits(); }

const LocaleRules& rules(const Table& from, std::string_view localeID) {
    if (const auto entry = from.locales.find(localeID); entry != from.locales.end()) {
        return entry->second;
    }
    if (const auto fallback = from.locales.find(fallbackLocaleID); fallback != from.locales.end()) {
        return fallback->second;
    }
    stop("the table has no entry for en-US");
}

const LocaleRules& rules(std::string_view localeID) {
    // Nearly every call asks for the locale of the call before: no lock for those.
    thread_local std::string lastID;
    thread_local const LocaleRules* last = nullptr;
    if (last == nullptr || lastID != localeID) {
        last = &shippedParts().rules(localeID);
        lastID = std::string(localeID);
    }
    return *last;
}

DigitStrings digitStrings(const Decimal& value, int fractionDigits) {
    const std::string text = value.magnitude().plainText();
    const std::size_t point = text.find('.');
    DigitStrings result{text.substr(0, point), {}};
    if (fractionDigits <= 0) {
        return result;
    }
    const auto wanted = static_cast<std::size_t>(fractionDigits);
    if (point != std::string::npos) {
        result.fractionDigits = text.substr(point + 1, wanted);
    }
    result.fractionDigits.append(wanted - result.fractionDigits.size(), '0');
    return result;
}

DigitStrings detail::fixedPointDigits(double amount, int fractionDigits) {
    if (!std::isfinite(amount)) {
        amount = 0;
    }
    const auto precision = static_cast<std::size_t>(std::max(0, fractionDigits));
    // The largest double has 309 integer digits.
    std::vector<char> buffer(precision + 320);
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(amount),
                                            std::chars_format::fixed, static_cast<int>(precision));
    const std::string_view text(buffer.data(), error == std::errc() ? static_cast<std::size_t>(end - buffer.data()) : 0);
    const std::size_t point = text.find('.');
    DigitStrings result{std::string(text.substr(0, point)), {}};
    if (point != std::string_view::npos) {
        result.fractionDigits = text.substr(point + 1);
    }
    result.fractionDigits.resize(precision, '0');
    return result;
}

std::string formatAmount(std::string_view code, std::string_view localeID, int fractionDigits, double amount) {
    const DigitStrings digits = detail::fixedPointDigits(amount, fractionDigits);
    return format(digits.integerDigits, digits.fractionDigits, std::isfinite(amount) && amount < 0, code, localeID);
}

std::string format(std::string_view integerDigits, std::string_view fractionDigits, bool negative,
                   std::string_view code, const LocaleRules& localeRules) {
    const std::optional<DigitCharacters>& characters = digitCharacters(localeRules.digits);
    std::string number;
    appendNative(number, grouped(integerDigits, localeRules), characters);
    if (!fractionDigits.empty()) {
        number += localeRules.decimal;
        appendNative(number, fractionDigits, characters);
    }
    if (const auto symbol = localeRules.symbols.find(code); symbol != localeRules.symbols.end()) {
        const AffixText& affix = negative ? symbol->second.neg : symbol->second.pos;
        return affix.head + number + affix.tail;
    }
    const AffixText& affix = negative ? localeRules.codeAffix.neg : localeRules.codeAffix.pos;
    return replacingCode(affix.head, code) + number + replacingCode(affix.tail, code);
}

std::string format(std::string_view integerDigits, std::string_view fractionDigits, bool negative,
                   std::string_view code, std::string_view localeID) {
    return format(integerDigits, fractionDigits, negative, code, rules(localeID));
}

std::string nativeDigits(std::string_view text, std::string_view digits) {
    std::string out;
    appendNative(out, text, digitCharacters(digits));
    return out;
}

}  // namespace CurrencyFormatTable
}  // namespace outlayer
