// Sealing a vault must give no block holding its secrets back to the allocator unwiped. This program
// replaces the global operator new and delete: every block starts zeroed, so a secret found in a
// block when it is freed was written there by its last owner, who did not wipe it.
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/vault/Vault.h"
#include "VaultTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Set only while a test watches the blocks freed on its thread.
thread_local std::string_view watchedSecret;
thread_local int unwipedBlocks = 0;

void inspect(void* block, std::size_t size) noexcept {
    if (block != nullptr && !watchedSecret.empty() &&
        ::memmem(block, size, watchedSecret.data(), watchedSecret.size()) != nullptr) {
        ++unwipedBlocks;
    }
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::calloc(1, size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    inspect(block, block == nullptr ? 0 : ::malloc_usable_size(block));
    std::free(block);
}
void operator delete(void* block, std::size_t size) noexcept {
    inspect(block, size);
    std::free(block);
}

namespace outlayer {
namespace {

class FreedBlockWatch {
public:
    explicit FreedBlockWatch(std::string_view secret) {
        unwipedBlocks = 0;
        watchedSecret = secret;
    }
    ~FreedBlockWatch() { watchedSecret = {}; }
    FreedBlockWatch(const FreedBlockWatch&) = delete;
    FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;
    int unwiped() const { return unwipedBlocks; }
};

// A document of `entries` credentials, each secret starting with the marker.
VaultDocument documentWith(int entries, const std::string& marker) {
    JSONValue::Array list;
    for (int i = 0; i < entries; ++i) {
        list.push_back(JSONObject{{"provider", "p" + std::to_string(i)},
                                  {"api_key", marker + std::to_string(i) + std::string(200, 'k')},
                                  {"metadata", JSONObject{{"instance_key", "acct-" + std::to_string(i)}}}});
    }
    return VaultDocument{JSONObject{{"version", 1}, {"entries", std::move(list)}}};
}

TEST(VaultSealing, NoBlockHoldingTheSecretsIsFreedUnwipedAtAnySize) {
    const std::string marker = "rt-secret-7c1e-";
    // Texts of about 300 bytes, 63 KiB and 340 KiB.
    for (const int entries : {1, 220, 1200}) {
        SCOPED_TRACE(entries);
        const VaultDocument document = documentWith(entries, marker);
        std::string sealed;
        {
            const FreedBlockWatch watch(marker);
            sealed = Vault::encrypt(document, "vault password", test::quickParams());
            EXPECT_EQ(watch.unwiped(), 0);
        }
        const Vault::Decrypted opened =
            Vault::detail::decryptWithin(sealed, "vault password", test::quickIterations, JWECompact::maximumIterations);
        EXPECT_EQ(opened.document, document);
    }
}

}  // namespace
}  // namespace outlayer
