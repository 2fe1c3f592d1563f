// Opens or seals a vault text from the command line, so that other JWE implementations can be
// checked against ours.
//
//   vault_probe decrypt PASSWORD
//       reads a compact text on standard input and writes its plaintext on standard output
//   vault_probe encrypt --p2c N --p2s BASE64URL PASSWORD
//       reads a plaintext on standard input and writes the compact text on standard output
//
// PASSWORD is --password-file PATH (the file's bytes, exactly) or --password-env NAME.
// Exit status: 0 done, 1 the vault could not be opened (the error's name on standard error),
// 2 wrong usage or unreadable input.
#include "OutlayerKit/vault/JWECompact.h"
#include "OutlayerKit/vault/VaultCrypto.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using outlayer::SecretBytes;

int usage() {
    std::fputs("usage: vault_probe decrypt (--password-file PATH | --password-env NAME)\n"
               "       vault_probe encrypt --p2c N --p2s BASE64URL (--password-file PATH | --password-env NAME)\n",
               stderr);
    return 2;
}

// Everything readable from `fd`, in memory that is wiped when it goes.
std::optional<SecretBytes> readAll(int fd) {
    SecretBytes bytes;
    bytes.reserve(64 * 1024);
    std::uint8_t chunk[4096];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            outlayer::wipeBytes(chunk, sizeof chunk);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    outlayer::wipeBytes(chunk, sizeof chunk);
    return bytes;
}

std::optional<SecretBytes> readFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<SecretBytes> bytes = readAll(fd);
    ::close(fd);
    return bytes;
}

bool writeAll(std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string_view command = argv[1];
    std::optional<SecretBytes> passwordFromFile;
    std::optional<std::string_view> password;
    std::optional<std::int64_t> p2c;
    std::optional<std::string_view> p2s;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--password-file") {
            passwordFromFile = readFile(value);
            if (!passwordFromFile) {
                std::fprintf(stderr, "vault_probe: cannot read the password file\n");
                return 2;
            }
            password = outlayer::asText(*passwordFromFile);
        } else if (option == "--password-env") {
            const char* fromEnvironment = std::getenv(value);
            if (fromEnvironment == nullptr) {
                std::fprintf(stderr, "vault_probe: the password variable is not set\n");
                return 2;
            }
            password = std::string_view(fromEnvironment);
        } else if (option == "--p2c") {
            std::int64_t count = 0;
            const std::string_view text = value;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
            if (ec != std::errc() || end != text.data() + text.size()) {
                return usage();
            }
            p2c = count;
        } else if (option == "--p2s") {
            p2s = std::string_view(value);
        } else {
            return usage();
        }
    }
    if (argc % 2 != 0 || !password || (command != "decrypt" && command != "encrypt") ||
        (command == "encrypt") != (p2c && p2s)) {
        return usage();
    }
    const std::optional<SecretBytes> input = readAll(STDIN_FILENO);
    if (!input) {
        std::fprintf(stderr, "vault_probe: cannot read standard input\n");
        return 2;
    }
    try {
        if (command == "decrypt") {
            const outlayer::JWECompact::Decrypted opened =
                outlayer::JWECompact::decrypt(outlayer::asText(*input), *password);
            return writeAll(outlayer::asText(opened.plaintext)) ? 0 : 2;
        }
        const outlayer::JWECompact::Params params{outlayer::JWECompact::base64URLDecode(*p2s), *p2c};
        return writeAll(outlayer::JWECompact::encrypt(*input, *password, params)) ? 0 : 2;
    } catch (const outlayer::VaultError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    } catch (const outlayer::VaultCrypto::PrimitiveError& error) {
        std::fprintf(stderr, "vault_probe: %s\n", error.what());
        return 2;
    }
}
