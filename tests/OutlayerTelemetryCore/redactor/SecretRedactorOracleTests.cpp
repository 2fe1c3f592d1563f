#include "OutlayerTelemetryCore/SecretRedactor.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace outlayer {
namespace {

// Pieces that sit on the edges of the rules: scheme characters, URL delimiters, the cut characters
// of sanitizeURL, the bearer word, key prefixes, runs of word characters around the 8-, 12- and
// 30-character limits, broker paths. Control characters 0x1c-0x1f are left out: Python's \s counts
// them as white space, ICU's does not.
const std::vector<std::string> pieces = {
    "a", "Z", "q", "0", "7", "_", "-", ".", "+", ":", "/", "//", "://", "@", "?", "#", "&", "=", ",", ")", ";",
    "]", "[", "(", " ", "  ", "\t", "\n", "\r", "\v", "\f", "\"", "'", "<", ">", "!", "$", "\\", "%", "*",
    "http", "HTTPS", "ftp+x.y-z", "https://", "http://u:p@", "h.example.com", "/broker/v1/", "/Forward",
    "/forwarding", "Bearer", "bearer ", "BEARER\t", "sk", "ol", "sk-", "ol_", "sk_", "user@", "?x=1", "#frag",
};

std::string randomWord(std::mt19937& rng, std::size_t length) {
    static const std::string alphabet = "abcXYZ019_-";
    std::string word;
    for (std::size_t i = 0; i < length; ++i) {
        word += alphabet[rng() % alphabet.size()];
    }
    return word;
}

std::string randomText(std::mt19937& rng) {
    std::string text;
    const std::size_t parts = 1 + rng() % 24;
    for (std::size_t i = 0; i < parts; ++i) {
        switch (rng() % 4) {
            case 0:
                // Around the limits: 7/8, 11/12, 29/30 characters.
                text += randomWord(rng, std::vector<std::size_t>{6, 7, 8, 9, 11, 12, 13, 28, 29, 30, 31}[rng() % 11]);
                break;
            case 1:
                text += randomWord(rng, 8 + rng() % 3) + "." + randomWord(rng, 7 + rng() % 3);
                break;
            default:
                text += pieces[rng() % pieces.size()];
                break;
        }
    }
    return text;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

TEST(SecretRedactorOracle, AgreesWithPythonReOnGeneratedASCIITexts) {
    const std::filesystem::path python = "/usr/bin/python3";
    ASSERT_TRUE(std::filesystem::exists(python)) << "Debian's python3 is needed for the oracle";
    std::mt19937 rng(20240611);
    std::vector<std::string> texts;
    std::string input;
    for (int i = 0; i < 4000; ++i) {
        texts.push_back(randomText(rng));
        input += hex(texts.back()) + "\n";
    }
    const test::CommandResult result =
        test::runProgram({python.string(), test::fixturePath("telemetry/redactor_oracle.py").string()}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::istringstream answers(result.out);
    std::size_t compared = 0, mismatches = 0, changed = 0;
    for (const std::string& text : texts) {
        std::string line;
        ASSERT_TRUE(std::getline(answers, line)) << "the oracle answered " << compared << " texts";
        const std::string expected = unhex(line);
        const std::string actual = SecretRedactor::scrubText(text);
        if (actual != expected && ++mismatches <= 10) {
            ADD_FAILURE() << "text:   " << text << "\noracle: " << expected << "\nours:   " << actual;
        }
        ++compared;
        changed += actual != text;
    }
    EXPECT_EQ(mismatches, 0u);
    // The generated texts must exercise the rules, not slip past them.
    EXPECT_GE(changed, compared / 2);
    std::cout << "compared " << compared << " texts, " << changed << " changed by the rules\n";
}

}  // namespace
}  // namespace outlayer
