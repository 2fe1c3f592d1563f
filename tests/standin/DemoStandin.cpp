#include "standin/DemoStandin.h"

#include "OutlayerKit/text/Base64.h"
#include "OutlayerKit/vault/Vault.h"
#include "OutlayerKit/vault/VaultCrypto.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <utility>

namespace outlayer::standin {

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::system_clock;

// Where the simulated providers answer. Hosts under .example: the broker never leaves the stand-in.
constexpr const char* openaiHost = "api.openai.example";
// Each host and path here appears both in a card's fetch plan and in scriptProviders. If one
// changes without the other, the broker answers 403 (unknown host) or 404 (unknown path).
constexpr const char* openaiCosts = "/v1/organization/costs";
constexpr const char* anthropicHost = "api.anthropic.example";
constexpr const char* anthropicWorkspaces = "/v1/organizations/workspaces";
constexpr const char* gcpHost = "cloudbilling.gcp.example";
constexpr const char* gcpCosts = "/v1/billingAccounts/0042-DEMO/costs";
constexpr const char* hetznerHost = "api.hetzner.example";
constexpr const char* hetznerUsage = "/v1/pricing/usage";
constexpr const char* mistralHost = "api.mistral.example";
constexpr const char* mistralUsage = "/v1/usage";
constexpr const char* twilioHost = "api.twilio.example";
constexpr const char* twilioSMS = "/2010-04-01/Accounts/AC0042/Usage/Records/ThisMonth/Sms.json";
constexpr const char* twilioCalls = "/2010-04-01/Accounts/AC0042/Usage/Records/ThisMonth/Calls.json";
constexpr const char* vercelHost = "api.vercel.example";
constexpr const char* vercelUsage = "/v1/billing/usage";
// The vault entry holding the refresh token and the card's credential both name this instance key,
// so the two must stay equal.
constexpr const char* gcpSentinel = "oauth:gcp";

// What a run's answers add to the month, per answer; the same every run, so the totals grow steadily.
constexpr const char* openaiUsage =
    R"({"usage":[{"line":"gpt-4o","amount":0.31},{"line":"gpt-4o-mini","amount":0.04},)"
    R"({"line":"o3-mini","amount":0.07},{"line":"text-embedding-3-large","amount":0.01}]})";
constexpr const char* anthropicProductionUsage =
    R"({"usage":[{"line":"claude-sonnet-4","amount":0.52},{"line":"claude-haiku-3.5","amount":0.06}]})";
constexpr const char* anthropicResearchUsage = R"({"usage":[{"line":"claude-opus-4-batch","amount":0.24}]})";
constexpr const char* gcpUsage =
    R"({"usage":[{"line":"compute-engine","amount":0.21},{"line":"bigquery","amount":0.08},)"
    R"({"line":"vertex-gemini","amount":0.05}]})";
constexpr const char* mistralUsageBody =
    R"({"usage":[{"line":"mistral-large","amount":0.06},{"line":"codestral","amount":0.02}]})";
constexpr const char* twilioSMSUsage = R"({"usage":[{"line":"sms","amount":0.09}]})";
constexpr const char* twilioCallUsage = R"({"usage":[{"line":"voice","amount":0.03}]})";
// This body is not scripted behind the broker: it becomes the queued usage of the card the service
// fetches itself.
constexpr const char* awsUsage =
    R"({"usage":[{"line":"ec2","amount":0.74},{"line":"lambda","amount":0.02},{"line":"s3","amount":0.05},)"
    R"({"line":"rds","amount":0.40}]})";

std::string url(const char* host, const char* path, std::string_view query = {}) {
    std::string text = std::string("https://") + host + path;
    if (!query.empty()) {
        text.append("?").append(query);
    }
    return text;
}

// A plan of plain requests whose credential goes into `header`, after `scheme` when there is one.
JSONValue requestPlan(const char* header, std::optional<std::string> scheme,
                      std::vector<std::pair<std::string, std::string>> requests) {
    // Every request in a plan is a GET; its purpose string labels it.
    JSONValue::Array list;
    for (auto& [address, purpose] : requests) {
        list.emplace_back(JSONObject{{"url", std::move(address)}, {"method", "GET"}, {"purpose", std::move(purpose)}});
    }
    JSONObject plan{{"auth_header", header}, {"requests", std::move(list)}};
    // Without a scheme, "auth_scheme" is left out of the plan entirely.
    if (scheme) {
        plan.set("auth_scheme", *scheme);
    }
    return plan;
}

// Lists the organization's workspaces, then asks for each one's cost report.
JSONValue anthropicProgram() {
    // This step stores the reply's "data" array as the string-list binding "workspaces". The
    // for_each below walks that binding, at most 20 items, naming each one "workspace" as the cost
    // report path's {workspace} does.
    const JSONValue listWorkspaces = JSONObject{
        {"kind", "request"},
        {"request", JSONObject{{"host", anthropicHost}, {"path", anthropicWorkspaces}, {"purpose", "workspaces"}}},
        {"extract",
         JSONValue::Array{JSONObject{{"path", "data"}, {"as_binding", "workspaces"}, {"coerce", "string_list"}}}}};
    const JSONValue costReport = JSONObject{
        {"kind", "request"},
        {"request", JSONObject{{"host", anthropicHost},
                               {"path", std::string(anthropicWorkspaces) + "/{workspace}/cost_report"},
                               {"query", JSONObject{{"granularity", "{granularity}"}}},
                               {"purpose", "cost_report"}}}};
    const JSONValue eachWorkspace = JSONObject{{"kind", "for_each"},
                                               {"over", "workspaces"},
                                               {"as_binding", "workspace"},
                                               {"max_items", 20},
                                               {"steps", JSONValue::Array{costReport}}};
    const JSONValue program = JSONObject{{"purpose", "cost_report"},
                                         {"bindings", JSONObject{{"granularity", "month"}}},
                                         {"steps", JSONValue::Array{listWorkspaces, eachWorkspace}}};
    return JSONObject{{"auth_header", "x-api-key"}, {"program", program}};
}

// Every card built this way ingests usage, and its credential names only the kind. One card later
// replaces the credential with a fuller one.
FetchSetup fetchedBy(std::string_view kind, JSONValue plan) {
    FetchSetup setup;
    setup.credential = JSONObject{{"kind", kind}};
    setup.plan = std::move(plan);
    setup.ingestsUsage = true;
    return setup;
}

// The arguments are taken in SpendLine's field order: model, name, amount, currency, surface,
// group.
SpendLine line(std::string model, std::string name, double amount, std::string currency, std::string surface,
               std::string group) {
    return SpendLine{std::move(model), std::move(name), amount, std::move(currency), std::move(surface), std::move(group)};
}

// The days after today in the current month (UTC), as the summary counts them.
int daysLeftInMonth(system_clock::time_point now) {
    // system_clock counts UTC in C++20, so "today" is the UTC day. The result excludes today: day
    // 10 of a 30-day month gives 20, and the last day gives 0.
    const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(now)};
    const std::chrono::year_month_day_last last{today.year() / today.month() / std::chrono::last};
    return static_cast<int>(static_cast<unsigned>(last.day()) - static_cast<unsigned>(today.day()));
}

}  // namespace

// The account as the user last saw it: most cards fetched half an hour ago, one failing for two days
// and one whose provider stopped answering five days ago.
AccountData demoAccountData(const std::string& apiKey, system_clock::time_point now) {
    const auto ago = [&](system_clock::duration age) { return timestampText(now - age); };
    AccountData data;
    data.accountID = "acct_demo";
    data.email = "demo@example.com";
    // Only the given key is registered, and it is active.
    data.apiKeys[apiKey] = KeyState::active;
    data.daysRemaining = daysLeftInMonth(now);
    // The service's own fetch (the AWS card) shows as "refreshing" for one status read.
    data.runningStatusReads = 1;

    ProviderCard openai{.providerID = "openai", .displayName = "OpenAI", .instanceKey = "",
                        .credentialKind = "vault_key", .lastFetchedAt = ago(minutes(34)), .lastStatus = "success"};
    openai.lines = {line("gpt-4o", "GPT-4o", 58.20, "USD", "ai_usage", "Chat"),
                    line("gpt-4o-mini", "GPT-4o mini", 6.45, "USD", "ai_usage", "Chat"),
                    line("o3-mini", "o3-mini", 12.80, "USD", "ai_usage", "Reasoning"),
                    line("text-embedding-3-large", "text-embedding-3-large", 1.92, "USD", "ai_usage", "Embeddings"),
                    line("whisper-1", "Whisper", 0.84, "USD", "ai_usage", "Audio")};
    openai.lines[0].usageDisplay = "18.4M tokens";
    openai.burnPerDay = {{"USD", 3.10}};
    openai.previousMonth = {{"USD", 96.40}};
    openai.balance = Balance{42.10, "USD", ago(hours(1))};
    openai.spendLimit = SpendLimitSetup{95.0, "USD", 80};
    openai.fetch = fetchedBy("vault_key", requestPlan("Authorization", "Bearer",
                                                      {{url(openaiHost, openaiCosts, "group_by=line_item"), "costs"}}));

    ProviderCard anthropic{.providerID = "anthropic", .displayName = "Anthropic", .instanceKey = "",
                           .credentialKind = "vault_key", .lastFetchedAt = ago(minutes(34)), .lastStatus = "success"};
    anthropic.lines = {line("claude-sonnet-4", "Claude Sonnet 4", 74.30, "USD", "ai_usage", "Messages API"),
                       line("claude-haiku-3.5", "Claude Haiku 3.5", 9.10, "USD", "ai_usage", "Messages API"),
                       line("claude-opus-4-batch", "Claude Opus 4 (batch)", 31.00, "USD", "ai_usage", "Message Batches")};
    anthropic.lines[2].servedByNote = "Half price through the batch API";
    anthropic.burnPerDay = {{"USD", 4.60}};
    anthropic.previousMonth = {{"USD", 88.20}};
    anthropic.spendLimit = SpendLimitSetup{100.0, "USD", 80};
    anthropic.fetch = fetchedBy("vault_key", anthropicProgram());

    // This is the only card with a non-empty instance key; the summary route can filter on it with
    // instance_key.
    ProviderCard aws{.providerID = "aws", .displayName = "Amazon Web Services", .instanceKey = "prod",
                     .instanceLabel = "Production", .credentialKind = "broker_queued",
                     .lastFetchedAt = ago(minutes(40)), .lastStatus = "success"};
    aws.shortName = "AWS";
    aws.lines = {line("ec2", "EC2", 182.40, "USD", "cloud_infra", "Compute"),
                 line("lambda", "Lambda", 4.12, "USD", "cloud_infra", "Compute"),
                 line("s3", "S3", 21.75, "USD", "cloud_infra", "Storage"),
                 line("rds", "RDS", 96.30, "USD", "cloud_infra", "Database"),
                 line("cloudfront", "CloudFront", 11.20, "USD", "cloud_infra", "Networking"),
                 line("activate-credits", "Activate credits", -25.00, "USD", "cloud_infra", "Credits")};
    // The credit line has a negative amount, and its own display text and tooltip mark it as a
    // credit.
    aws.lines[5].isCredit = true;
    aws.lines[5].displayValue = "\xE2\x88\x92$25.00";
    aws.lines[5].valueTooltip = "Promotional credits applied this month";
    // Cost data reaches the service a day late, so the month is never quite complete.
    aws.windowComplete = false;
    aws.burnPerDay = {{"USD", 9.80}};
    aws.previousMonth = {{"USD", 402.10}};
    aws.previousMonthCredits = {{"USD", 25.00}};
    aws.spendLimit = SpendLimitSetup{600.0, "USD", 75};
    // The plan holds no requests, so this fetch sends nothing through the broker. It moves through
    // the queued states and ingests the queued usage instead.
    aws.fetch = fetchedBy("broker_queued", JSONObject{{"requests", JSONValue::Array{}}});
    aws.fetch->queuedStates = {"refreshing", "success"};
    aws.fetch->queuedUsage = JSONValue::parse(awsUsage);

    ProviderCard gcp{.providerID = "gcp", .displayName = "Google Cloud", .instanceKey = "",
                     .credentialKind = "oauth_mint", .lastFetchedAt = ago(minutes(34)), .lastStatus = "success"};
    gcp.lines = {line("compute-engine", "Compute Engine", 38.60, "EUR", "cloud_infra", "Compute"),
                 line("bigquery", "BigQuery", 12.40, "EUR", "cloud_infra", "Analytics"),
                 line("cloud-storage", "Cloud Storage", 3.15, "EUR", "cloud_infra", "Storage"),
                 line("vertex-gemini", "Gemini on Vertex AI", 9.80, "EUR", "ai_usage", "Gemini")};
    gcp.burnPerDay = {{"EUR", 2.20}};
    gcp.previousMonth = {{"EUR", 71.30}};
    gcp.fetch = fetchedBy("oauth_mint", requestPlan("Authorization", "Bearer", {{url(gcpHost, gcpCosts), "costs"}}));
    // This replaces the credential set by fetchedBy. Its mint path must be the one the constructor
    // connects the OAuth grant to.
    gcp.fetch->credential = JSONObject{{"kind", "oauth_mint"}, {"sentinel_key", gcpSentinel},
                                       {"mint_path", DemoStandin::oauthMintPath}};

    // Last fetched 50 hours ago, which is 2 whole days and agrees with staleDays. The failure
    // itself was recorded 34 minutes ago.
    ProviderCard hetzner{.providerID = "hetzner", .displayName = "Hetzner Cloud", .instanceKey = "",
                         .credentialKind = "vault_key", .lastFetchedAt = ago(hours(50)), .lastStatus = "failed",
                         .lastError = "Hetzner Cloud rejected the credential."};
    hetzner.lastErrorCode = "auth";
    hetzner.lastErrorStatus = 401;
    hetzner.lastErrorAt = ago(minutes(34));
    hetzner.lines = {line("cx32", "CX32 servers", 21.40, "EUR", "cloud_infra", "Servers"),
                     line("volumes", "Volumes", 3.20, "EUR", "cloud_infra", "Storage"),
                     line("backups", "Backups", 4.28, "EUR", "cloud_infra", "Storage")};
    hetzner.burnPerDay = {{"EUR", 0.96}};
    hetzner.previousMonth = {{"EUR", 28.88}};
    hetzner.staleDays = 2;
    hetzner.blocked = true;
    // The script for this host answers 401, so a refresh fails the same way the card already
    // shows.
    hetzner.fetch = fetchedBy("vault_key", requestPlan("Authorization", "Bearer", {{url(hetznerHost, hetznerUsage), "usage"}}));

    ProviderCard mistral{.providerID = "mistral", .displayName = "Mistral AI", .instanceKey = "",
                         .credentialKind = "vault_key", .lastFetchedAt = ago(minutes(34)), .lastStatus = "success"};
    mistral.lines = {line("mistral-large", "Mistral Large", 14.20, "EUR", "ai_usage", "Chat"),
                     line("codestral", "Codestral", 3.60, "EUR", "ai_usage", "Code"),
                     line("mistral-embed", "Mistral Embed", 0.42, "EUR", "ai_usage", "Embeddings")};
    mistral.burnPerDay = {{"EUR", 0.70}};
    mistral.previousMonth = {{"EUR", 12.90}};
    mistral.fetch = fetchedBy("vault_key", requestPlan("Authorization", "Bearer", {{url(mistralHost, mistralUsage), "usage"}}));

    ProviderCard twilio{.providerID = "twilio", .displayName = "Twilio", .instanceKey = "",
                        .credentialKind = "vault_key", .lastFetchedAt = ago(minutes(34)), .lastStatus = "success"};
    twilio.lines = {line("sms", "SMS", 18.40, "USD", "service_usage", "Messaging"),
                    line("mms", "MMS", 2.10, "USD", "service_usage", "Messaging"),
                    line("voice", "Voice minutes", 6.20, "USD", "service_usage", "Voice"),
                    line("lookups", "Lookups", 1.10, "USD", "service_usage", "Lookup")};
    twilio.lines[0].usageDisplay = "2,310 messages";
    twilio.burnPerDay = {{"USD", 0.95}};
    twilio.previousMonth = {{"USD", 31.05}};
    twilio.balance = Balance{64.20, "USD", ago(hours(1))};
    twilio.fetch = fetchedBy("vault_key", requestPlan("Authorization", "Basic",
                                                      {{url(twilioHost, twilioSMS), "sms"}, {url(twilioHost, twilioCalls), "calls"}}));

    // 5 * 24 + 3 = 123 hours, which is 5 whole days and agrees with staleDays below.
    ProviderCard vercel{.providerID = "vercel", .displayName = "Vercel", .instanceKey = "", .credentialKind = "vault_key",
                        .lastFetchedAt = ago(hours(5 * 24 + 3)), .lastStatus = "skipped",
                        .lastError = "Vercel's usage API isn't answering; these are the last figures it sent."};
    vercel.lastSkipReason = "upstream_unavailable";
    vercel.lines = {line("pro-plan", "Pro plan", 20.00, "USD", "subscription", "Plan"),
                    line("bandwidth", "Fast data transfer", 3.40, "USD", "service_usage", "Usage"),
                    line("functions", "Function invocations", 1.85, "USD", "service_usage", "Usage")};
    vercel.burnPerDay = {{"USD", 0.20}};
    vercel.previousMonth = {{"USD", 24.10}};
    vercel.staleDays = 5;
    vercel.fetch = fetchedBy("vault_key", requestPlan("Authorization", "Bearer", {{url(vercelHost, vercelUsage), "usage"}}));
    // The fetch is preset to skipped, with the card's reason and message. Its script answers 503.
    vercel.fetch->state = "skipped";
    vercel.fetch->skipReason = "upstream_unavailable";
    vercel.fetch->errorMessage = *vercel.lastError;

    // This card has no fetch setup, credential kind or last fetch time, so it only ever shows its
    // fixed subscription figures.
    ProviderCard copilot{.providerID = "github-copilot", .displayName = "GitHub Copilot Business", .instanceKey = ""};
    copilot.kind = "subscription";
    copilot.breakdownLabel = "Plan";
    copilot.usageDisplay = "2 seats";
    copilot.lines = {line("copilot-business", "Copilot Business seats", 38.00, "USD", "subscription", "Seats")};
    copilot.lines[0].usageDisplay = "2 seats";
    copilot.previousMonth = {{"USD", 38.00}};

    // The account holds nine cards in all.
    data.providers = {openai, anthropic, aws, gcp, hetzner, mistral, twilio, vercel, copilot};
    return data;
}

namespace {

// The status defaults to 200 and the content type is always JSON.
ProviderReply jsonReply(std::string body, int status = 200) {
    return ProviderReply::withStatus(status, std::move(body)).header("Content-Type", "application/json");
}

// Each script holds one answer, so every call gets that answer whatever the repeat mode: the index
// clamps to it or wraps back to it.
void scriptProviders(SimulatedProviders& providers) {
    providers.script(openaiHost, openaiCosts, {jsonReply(openaiUsage)});
    // The two workspace IDs listed here must match the two cost_report paths scripted below.
    providers.script(anthropicHost, anthropicWorkspaces, {jsonReply(R"({"data":["wrk_production","wrk_research"]})")});
    providers.script(anthropicHost, std::string(anthropicWorkspaces) + "/wrk_production/cost_report",
                     {jsonReply(anthropicProductionUsage)});
    providers.script(anthropicHost, std::string(anthropicWorkspaces) + "/wrk_research/cost_report",
                     {jsonReply(anthropicResearchUsage)});
    providers.script(gcpHost, gcpCosts, {jsonReply(gcpUsage)});
    providers.script(hetznerHost, hetznerUsage,
                     {jsonReply(R"({"error":{"code":"unauthorized","message":"unable to authenticate"}})", 401)});
    providers.script(mistralHost, mistralUsage, {jsonReply(mistralUsageBody)});
    providers.script(twilioHost, twilioSMS, {jsonReply(twilioSMSUsage)});
    providers.script(twilioHost, twilioCalls, {jsonReply(twilioCallUsage)});
    providers.script(vercelHost, vercelUsage, {jsonReply(R"({"error":"service unavailable"})", 503)});
}

// One key per card fetched with a vault key, and the OAuth connection's refresh token under its
// sentinel instance key. The AWS card needs none: the service fetches it itself.
JSONValue vaultDocument(const std::string& refreshToken) {
    JSONValue::Array entries;
    // Six cards each get a key of the form "demo-" + provider + "-" + random token. The minted
    // card's entry carries the refresh token instead, and the remaining cards get no entry.
    for (const char* provider : {"openai", "anthropic", "hetzner", "mistral", "twilio", "vercel"}) {
        entries.emplace_back(JSONObject{{"provider", provider},
                                        {"api_key", std::string("demo-") + provider + "-" + DemoStandin::randomToken()}});
    }
    entries.emplace_back(JSONObject{{"provider", "gcp"},
                                    {"api_key", refreshToken},
                                    {"metadata", JSONObject{{"instance_key", gcpSentinel}}}});
    return JSONObject{{"version", 1}, {"entries", std::move(entries)}};
}

// from_chars must consume the whole text, so "", " 80", "+80" and "80x" are rejected. Both bounds
// are inclusive.
std::optional<long long> wholeNumber(const std::string& text, long long lowest, long long highest) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// Printed one per line as NAME=value: a control character would break the line apart.
bool fitsOnOneLine(const std::string& text) {
    // Bytes below 0x20 and DEL are rejected. Bytes above 0x7F pass, so UTF-8 text is allowed.
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

// An empty key or password means "generate one". Given values are kept exactly as passed.
DemoStandin::DemoStandin(Options options)
    : apiKey_(options.apiKey.empty() ? "ol_demo_" + randomToken(12) : std::move(options.apiKey)),
      vaultPassword_(options.vaultPassword.empty() ? randomToken() : std::move(options.vaultPassword)) {
    StandinService::Options serviceOptions;
    serviceOptions.account = demoAccountData(apiKey_, system_clock::now());
    serviceOptions.port = options.port;
    serviceOptions.host = options.host;
    serviceOptions.latency = options.latency;

    // The same refresh token is given to the OAuth grant and stored in the vault's entry for the
    // minted card.
    const std::string refreshToken = "demo-gcp-refresh-" + randomToken();
    oauth_->connect(oauthMintPath, refreshToken);
    scriptProviders(*providers_);

    // A fresh 16-byte salt on each start makes the stored JWE differ between runs even with the
    // same password.
    std::vector<std::uint8_t> salt(16);
    VaultCrypto::fillRandom(salt);
    const std::string jwe = Vault::encrypt(VaultDocument{vaultDocument(refreshToken)}, vaultPassword_,
                                           JWECompact::Params{std::move(salt), options.vaultIterations});
    // The vault starts at revision 1, so a client's first PUT /vault must send expected_revision
    // 1.
    serviceOptions.account.vault = StoredVault{jwe, 1, timestampText(system_clock::now())};

    std::vector<std::unique_ptr<StandinFeature>> features;
    // The features receive shared pointers to the same provider scripts and OAuth state this
    // object keeps.
    features.push_back(brokerFeature(providers_));
    features.push_back(oauthFeature(oauth_));
    service_ = std::make_unique<StandinService>(std::move(serviceOptions), std::move(features));
}

// Three NAME=value lines, each ending in a newline. The argument checks keep a user-supplied key
// or password on one line, and generated tokens are URL-safe base64.
std::string DemoStandin::announcement() const {
    return "OUTLAYER_BASE_URL=" + service_->baseURL() + "\nOUTLAYER_API_KEY=" + apiKey_ +
           "\nOUTLAYER_VAULT_PASSWORD=" + vaultPassword_ + "\n";
}

// URL-safe base64 of random bytes: 12 bytes give 16 characters.
std::string DemoStandin::randomToken(std::size_t bytes) {
    std::vector<std::uint8_t> random(bytes);
    VaultCrypto::fillRandom(random);
    return Base64::encodeURL(random);
}

// An unset variable gives nullopt. A variable set to an empty string gives "", which
// parseDemoArguments rejects.
std::optional<std::string> processEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::variant<DemoStandin::Options, std::string> parseDemoArguments(const std::vector<std::string>& arguments,
                                                                    const EnvironmentLookup& environment) {
    // The environment is read before the flags, so a flag overrides the matching variable.
    DemoStandin::Options options;
    options.port = 8080;
    // The environment, unlike the command line, is not shown to other users of the machine.
    for (const auto& [variable, field] : {std::pair{"OUTLAYER_API_KEY", &DemoStandin::Options::apiKey},
                                          std::pair{"OUTLAYER_VAULT_PASSWORD", &DemoStandin::Options::vaultPassword}}) {
        if (std::optional<std::string> value = environment(variable)) {
            if (value->empty() || !fitsOnOneLine(*value)) {
                return std::string(variable) + " takes a non-empty value without control characters";
            }
            // The member pointer writes the value into the field paired with the variable.
            options.*field = std::move(*value);
        }
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Only these four flags are known, and each takes the following argument as its value, so
        // a form such as "--port=80" counts as unknown.
        if (name != "--port" && name != "--api-key" && name != "--vault-password" && name != "--latency-ms") {
            return "unknown argument " + name;
        }
        if (i + 1 == arguments.size()) {
            return name + " needs a value";
        }
        // The value is consumed here, so the loop's own increment moves on to the next flag.
        const std::string& value = arguments[++i];
        if (name == "--port") {
            const std::optional<long long> port = wholeNumber(value, 0, 65535);
            if (!port) {
                return "--port takes a port number from 0 to 65535";
            }
            options.port = static_cast<int>(*port);
        } else if (name == "--latency-ms") {
            const std::optional<long long> latency = wholeNumber(value, 0, 600000);
            if (!latency) {
                return "--latency-ms takes whole milliseconds from 0 to 600000";
            }
            options.latency = std::chrono::milliseconds(*latency);
        } else if (value.empty() || !fitsOnOneLine(value)) {
            return name + " takes a non-empty value without control characters";
        } else if (name == "--api-key") {
            options.apiKey = value;
        } else {
            options.vaultPassword = value;
        }
    }
    // Parsing stops at the first problem and returns its message; otherwise the options are
    // returned.
    return options;
}

}  // namespace outlayer::standin
