#include "OutlayerKit/api/BaseURLPolicy.h"
#include "OutlayerKit/wire/OLDefaults.h"

#include <gtest/gtest.h>

namespace outlayer {
namespace {

const std::string enterURL = "Enter a base URL.";
const std::string useHTTPS = "Use https:// \u2014 plain http is only allowed for localhost.";

std::string fullURL() { return "Enter a full URL, like " + std::string(OLDefaults::apiURL) + "."; }

TEST(BaseURLPolicy, ValidationSaysWhyATextCannotBeTheBaseURL) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", enterURL},
        {" \n\t\r\n ", enterURL},
        {"\u2003\u2028", enterURL},
        {"localhost/api/v1", fullURL()},
        {"https://", fullURL()},
        {"localhost:8080/api/v1", fullURL()},
        {"https://exa mple.com/api/v1", fullURL()},
        {"https://localhost:8443/api/v1", std::nullopt},
        {" https://localhost/api/v1 ", std::nullopt},
        {"\u00A0https://localhost/api/v1\n", std::nullopt},
        {"https://service.example/api/v1/", std::nullopt},
        {"http://localhost:8080/api/v1", std::nullopt},
        {"HTTP://LOCALHOST:8080/API/V1", std::nullopt},
        {"http://127.0.0.1:8080/api/v1", std::nullopt},
        {"http://[::1]:8080/api/v1", std::nullopt},
        {"http://127.000.0.01/api/v1", std::nullopt},
        {"http://127.1/api/v1", useHTTPS},
        {"http://127.0.0.256/api/v1", useHTTPS},
        {"http://10.0.0.2/api/v1", useHTTPS},
        {"ftp://localhost/api/v1", useHTTPS},
        {"http://localhost./api/v1", useHTTPS},
        {"http://service.example/api/v1", useHTTPS},
        // A base URL with user information, a query or a fragment would swallow every joined path.
        {"https://user:secret@service.example/api/v1", fullURL()},
        {"https://user@service.example/api/v1", fullURL()},
        {"https://service.example/api/v1?x=1", fullURL()},
        {"https://service.example/api/v1?", fullURL()},
        {"https://service.example/api/v1#top", fullURL()},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(BaseURLPolicy::validationError(text), expected) << text;
    }
    EXPECT_EQ(BaseURLPolicy::validationError(OLDefaults::apiURL), std::nullopt);
    EXPECT_EQ(BaseURLPolicy::validationError(OLDefaults::devAPIURL), std::nullopt);
}

TEST(BaseURLPolicy, MessagesNeverRepeatTheTextTheyRefuse) {
    const auto message = BaseURLPolicy::validationError("https://user:hunter2@service.example/api/v1");
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->find("hunter2"), std::string::npos);
}

TEST(BaseURLPolicy, LoopbackHostsAreLocalhostIPv6LoopbackAndPlainDecimal127) {
    for (const char* host : {"localhost", "LocalHost", "[::1]", "::1", "[localhost]", "127.0.0.1", "127.255.255.255",
                             "127.000.0.01"}) {
        EXPECT_TRUE(BaseURLPolicy::isLoopbackHost(host)) << host;
    }
    for (const char* host : {"localhost.", "127.0.0.1.", "0.0.0.0", "::ffff:127.0.0.1", "127.0.0.-1", "127.1",
                             "127.0.0.256", "0127.0.0.1", "127.0.0.99999999999999999999999", "[[::1]]", "",
                             "127..0.1", "localhost6"}) {
        EXPECT_FALSE(BaseURLPolicy::isLoopbackHost(host)) << host;
    }
}

TEST(BaseURLPolicy, HostNamesThePortOnlyWhenTheURLDoes) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {" http://localhost:8080/api/v1 ", "localhost:8080"},
        {"http://localhost/api/v1", "localhost"},
        {"https://Service.Example/api/v1", "Service.Example"},
        {"http://[::1]:8080/api/v1", "[::1]:8080"},
        {"https://user:secret@service.example:8443/api/v1", "service.example:8443"},
        {"not a url", std::nullopt},
        {"", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(BaseURLPolicy::host(text), expected) << text;
    }
}

TEST(BaseURLPolicy, IsDefaultComparesTheTrimmedTextExactly) {
    const std::string standard(OLDefaults::apiURL);
    EXPECT_TRUE(BaseURLPolicy::isDefault(standard + "\n", standard));
    EXPECT_TRUE(BaseURLPolicy::isDefault("  " + standard, standard));
    EXPECT_FALSE(BaseURLPolicy::isDefault(standard + "/", standard));
    EXPECT_FALSE(BaseURLPolicy::isDefault(standard, standard + " "));
}

}  // namespace
}  // namespace outlayer
