#include "OutlayerKit/text/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>

namespace outlayer {
namespace {

TEST(UnicodeText, UpperCasedWithoutALanguage) {
    const struct {
        std::string text;
        std::string upper;
    } cases[] = {
        {"", ""},
        {"Claude Code · Max", "CLAUDE CODE · MAX"},
        {"straße", "STRASSE"},                 // full mapping: one letter may become two
        {"istanbul", "ISTANBUL"},              // no Turkish dotted capital I
        {"société générale", "SOCIÉTÉ GÉNÉRALE"},
        {"gpt-4o mini 2024", "GPT-4O MINI 2024"},
        {"日本 api", "日本 API"},
        {std::string("a\xff" "b"), "A\xEF\xBF\xBD" "B"},  // an ill-formed byte becomes U+FFFD
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnicodeText::upperCased(c.text), c.upper) << c.text;
    }
}

}  // namespace
}  // namespace outlayer
