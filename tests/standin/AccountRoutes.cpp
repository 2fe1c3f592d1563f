// The REST API's account routes: who the key belongs to, preferences, the dashboard figures,
// provider cards, push devices and the vault.
#include "standin/StandinService.h"

#include <chrono>
#include <cmath>

namespace outlayer::standin {

namespace {

// Returns a copy of the named parameter, or nullopt when the call has none, so the summary can
// tell an absent filter from an empty one.
std::optional<std::string> param(const Call& call, const std::string& name) {
    const auto found = call.params.find(name);
    return found == call.params.end() ? std::nullopt : std::optional(found->second);
}

class AccountFeature final : public StandinFeature {
public:
    void install(StandinRouter& router, const std::string& prefix) override {
        // Wraps a view function into a handler that renders the view of the account's snapshot as
        // JSON. The four plain read routes share it.
        const auto read = [](auto view) {
            return [view](const Call&, StandinAccount& account) { return Reply::json(view(account.snapshot())); };
        };
        router.route("GET", prefix + "/me", "GET /me", read(views::me));
        router.route("GET", prefix + "/account/preferences", "GET /account/preferences", read(views::preferences));
        router.route("GET", prefix + "/dashboard/breakdown", "GET /dashboard/breakdown", read(views::breakdown));
        router.route("GET", prefix + "/providers", "GET /providers", read(views::providers));
        // The summary is the only read route that takes filters. Provider and instance_key are
        // each passed on as nullopt when absent.
        router.route("GET", prefix + "/dashboard/summary", "GET /dashboard/summary",
                     [](const Call& call, StandinAccount& account) {
                         return Reply::json(
                             views::summary(account.snapshot(), param(call, "provider"), param(call, "instance_key")));
                     });

        router.route("POST", prefix + "/devices", "POST /devices", [](const Call& call, StandinAccount& account) {
            const auto body = call.json();
            const std::string* token = stringMember(body, "token");
            const std::string* bundleID = stringMember(body, "bundle_id");
            const std::string* environment = stringMember(body, "environment");
            // All three members must be strings; if any is missing or of another type, nothing is
            // stored and the reply is 400.
            if (token == nullptr || bundleID == nullptr || environment == nullptr) {
                return Reply::error(400, "invalid_device");
            }
            account.update([&](AccountData& data) {
                // Removing the token before appending makes registration an upsert. Registering
                // token "a" twice leaves one device, with the second call's bundle ID and
                // environment.
                std::erase_if(data.devices, [&](const Device& device) { return device.token == *token; });
                data.devices.push_back(Device{*token, *bundleID, *environment});
            });
            return Reply::empty(204);
        });
        // The capture matches a single path segment, so the token comes straight from the URL.
        router.route("DELETE", prefix + "/devices/([^/]+)", "DELETE /devices/{token}",
                     [](const Call& call, StandinAccount& account) {
                         const std::string& token = call.captures.at(0);
                         // update returns the lambda's result, the number of entries erase_if
                         // removed. Zero means the token was never registered, which gives 404.
                         const auto removed = account.update([&](AccountData& data) {
                             return std::erase_if(data.devices,
                                                  [&](const Device& device) { return device.token == token; });
                         });
                         return removed > 0 ? Reply::empty(204) : Reply::error(404, "unknown_device");
                     });

        router.route("GET", prefix + "/vault", "GET /vault", [](const Call&, StandinAccount& account) {
            const AccountData data = account.snapshot();
            // A missing vault is a 404 unless the account is set to report it as null; in that
            // case the view renders it.
            if (!data.vault && !data.missingVaultAsNull) {
                return Reply::error(404, "no_vault");
            }
            return Reply::json(views::vault(data));
        });
        router.route("PUT", prefix + "/vault", "PUT /vault", [](const Call& call, StandinAccount& account) {
            const auto body = call.json();
            const std::string* jwe = stringMember(body, "jwe");
            const JSONValue* expected = body ? body->member("expected_revision") : nullptr;
            const std::optional<double> revision = expected != nullptr ? expected->numberValue() : std::nullopt;
            // The revision must be a whole number. For example, 2.5 gets 400 rather than being
            // truncated to 2 and matching.
            if (jwe == nullptr || !revision || std::trunc(*revision) != *revision) {
                return Reply::error(400, "invalid_vault");
            }
            return account.update([&](AccountData& data) {
                // No vault counts as revision 0, so the first write sends 0 and creates revision
                // 1. With a vault at revision 3, sending 3 stores revision 4 and replies
                // {"revision":4}, while sending 2 gets 409 and leaves the vault unchanged.
                const long long current = data.vault ? data.vault->revision : 0;
                if (static_cast<long long>(*revision) != current) {
                    return Reply::error(409, "revision_conflict");
                }
                data.vault = StoredVault{*jwe, current + 1, timestampText(std::chrono::system_clock::now())};
                return Reply::json(JSONObject{{"revision", current + 1}});
            });
        });
    }
};

}  // namespace

std::unique_ptr<StandinFeature> accountFeature() { return std::make_unique<AccountFeature>(); }

}  // namespace outlayer::standin
