/*
 * Tests how pasted secrets are trimmed, how a secret field's controls follow its saved presence
 * and typing state, and the copy and symbol names shown for keyring failures. PastedText::trim is
 * checked against fixed examples and against an ICU-based reference. That reference removes whole
 * grapheme clusters that start with a line break from both ends. A seeded generator builds
 * thousands of mixed strings, so any disagreement reproduces with the same input.
 */
#include "ConfigPrinters.h"

#include "OutlayerUI/config/KeychainFailureSymbol.h"
#include "OutlayerUI/config/PastedText.h"
#include "OutlayerUI/config/SecretFieldControls.h"
#include "OutlayerUI/config/SecretFieldCopy.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace outlayer {
namespace {

TEST(PastedText, TrimsLineBreaksAtTheEndsOnly) {
    // Only line breaks at the ends are removed. Spaces, tabs and inner breaks survive, and a
    // string made only of breaks becomes empty.
    const std::pair<std::string, std::string> cases[] = {
        {"\r\nsk-1 \n", "sk-1 "},
        {"  sk-1", "  sk-1"},
        {"\tsk-1\t", "\tsk-1\t"},
        {"\n\r\n\v\f\r", ""},
        {"", ""},
        {"sk\n1", "sk\n1"},
        {"\xC2\x85sk-1\xE2\x80\xA8\xE2\x80\xA9", "sk-1"},
        {"\n\xE2\x80\x83sk-1\xC2\xA0\n", "\xE2\x80\x83sk-1\xC2\xA0"},  // em space and no-break space stay
        {"sk-1\n\xCC\x81", "sk-1\n\xCC\x81"},  // a combining mark after a break is a character of its own
        {"https://host/api/v1\r\n", "https://host/api/v1"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(input));
        EXPECT_EQ(PastedText::trim(input), expected);
    }
}

// The rule by its definition: drop whole grapheme clusters whose first scalar is a line break.
std::string trimByGraphemeClusters(const std::string& text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    // A character BreakIterator on the root locale yields grapheme-cluster boundaries. bounds
    // collects every boundary, including 0 and the end, so an empty string gives the single bound
    // 0 and an empty result.
    std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    EXPECT_TRUE(U_SUCCESS(status));
    clusters->setText(unicode);
    std::vector<int32_t> bounds;
    for (int32_t at = clusters->first(); at != icu::BreakIterator::DONE; at = clusters->next()) {
        bounds.push_back(at);
    }
    const auto isBreak = [&](int32_t at) {
        // at is always a cluster boundary, and char32At reads the whole code point there, so the
        // test is against the cluster's first scalar.
        const UChar32 c = unicode.char32At(at);
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    std::size_t first = 0;
    std::size_t last = bounds.size() - 1;  // index of the end bound
    // first advances and last retreats over break-led clusters, and each loop stops when they
    // meet. A string made only of breaks therefore ends with first equal to last and produces an
    // empty substring.
    while (first < last && isBreak(bounds[first])) {
        ++first;
    }
    while (last > first && isBreak(bounds[last - 1])) {
        --last;
    }
    std::string out;
    unicode.tempSubStringBetween(bounds[first], bounds[last]).toUTF8String(out);
    return out;
}

TEST(PastedText, AgreesWithICUGraphemeClustersOnMixedText) {
    // Breaks, CR LF's parts, joiners and marks that could glue a break to its neighbours, and plain text.
    const std::vector<std::string> pieces = {
        "\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", " ", "\t", "k",
        "\xCC\x81", "\xE2\x80\x8D", "\xEF\xB8\x8F", "\xF0\x9F\x91\x8D", "\xE1\x84\x80", "\xE0\xA4\x95",
    };
    // The fixed seed makes the 5000 random strings the same on every run, each built from 0 to 7
    // pieces, so a failure can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 7);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            text += pieces[pick(random)];
        }
        // ASSERT ends the test at the first mismatch and prints that input, instead of reporting
        // every later mismatch too.
        ASSERT_EQ(PastedText::trim(text), trimByGraphemeClusters(text)) << ::testing::PrintToString(text);
    }
}

TEST(SecretFieldControls, TypedTextAndPresenceDecideTheControls) {
    const KeychainFailureKind locked = KeychainFailureKind::lockedScreen;
    struct Case {
        const char* name;
        SecretPresence presence;
        bool typedEmpty, focused, removalArmed;
        SecretFieldControls controls;
    };
    // The four booleans are compared in declaration order. Typed text gives the first two, whether
    // or not a value is saved. The third is set for a saved or uncheckable value when nothing is
    // typed. The fourth is set only when saved, idle, unfocused and not armed for removal.
    const Case cases[] = {
        {"typed over a saved value", SecretPresence::set(), false, true, true, {true, true, false, false}},
        {"typed, nothing saved", SecretPresence::notSet(), false, false, false, {true, true, false, false}},
        {"saved, idle", SecretPresence::set(), true, false, false, {false, false, true, true}},
        {"saved, focused", SecretPresence::set(), true, true, false, {false, false, true, false}},
        {"saved, removal armed", SecretPresence::set(), true, false, true, {false, false, true, false}},
        {"nothing saved", SecretPresence::notSet(), true, false, false, {false, false, false, false}},
        {"can't check", SecretPresence::cannotCheck(locked), true, false, false, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecretFieldControls::of(c.presence, c.typedEmpty, c.focused, c.removalArmed), c.controls);
    }
}

// Pins the symbol name and the explanation sentence for each failure kind, and that the saved mask
// is ten 'x' characters.
TEST(SecretFieldCopy, KeyringTextsAndSymbolsByKind) {
    EXPECT_EQ(KeychainFailureSymbol::name(KeychainFailureKind::lockedScreen), "lock");
    EXPECT_EQ(KeychainFailureSymbol::name(KeychainFailureKind::unexpected), "exclamationmark.triangle");
    EXPECT_EQ(SecretFieldCopy::cannotCheckExplanation(KeychainFailureKind::lockedScreen),
              "Outlayer can't read the keyring while your computer is locked, so it can't tell whether this is saved. "
              "It checks again after you unlock.");
    EXPECT_EQ(SecretFieldCopy::cannotCheckExplanation(KeychainFailureKind::unexpected),
              "Outlayer can't reach the keyring right now, so it can't tell whether this is saved. This usually "
              "clears on its own.");
    EXPECT_EQ(SecretFieldCopy::savedMask, std::string(10, 'x'));
}

}  // namespace
}  // namespace outlayer
