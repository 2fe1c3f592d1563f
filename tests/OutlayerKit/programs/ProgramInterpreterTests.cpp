// The interpreter against the stand-in service's broker and its simulated providers, over the real
// transport.
#include "OutlayerKit/broker/Signers.h"
#include "OutlayerKit/core/CancellationError.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/net/CurlTransport.h"
#include "OutlayerKit/programs/ProgramInterpreter.h"
#include "OutlayerKit/text/Base64.h"
#include "standin/StandinBroker.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>

namespace outlayer {
namespace {

using ProgramInterpreter::Records;
using ProgramInterpreter::RunContext;
using standin::BrokerFailure;
using standin::ProviderReply;
using standin::SimulatedProviders;

constexpr const char* apiKey = "ol_test_key";
constexpr const char* host = "api.provider.test";

ProviderReply jsonReply(std::string_view json, int status = 200) {
    return ProviderReply::withStatus(status, std::string(json)).header("Content-Type", "application/json");
}

// "<status> <url>" for a relayed answer, "<status> error: <message>" for a failure record.
std::string summary(const JSONValue& record) {
    const std::string status = std::to_string(static_cast<int>(record.member("status")->numberValue().value_or(-1)));
    const std::string& url = *record.member("request_url")->stringValue();
    if (url != BrokerClient::providerErrorSentinelURL) {
        return status + " " + url;
    }
    const JSONValue body = parseJSON(*Base64::decode(*record.member("body_b64")->stringValue()));
    return status + " error: " + *body.member("error")->stringValue();
}

std::vector<std::string> summaries(const Records& records) {
    std::vector<std::string> lines;
    for (const JSONValue& record : records) {
        lines.push_back(summary(record));
    }
    return lines;
}

class ProgramRun : public ::testing::Test {
protected:
    ProgramRun() : service_(options(), features(providers_)) {}

    static standin::StandinService::Options options() {
        standin::StandinService::Options options;
        options.account.apiKeys = {{apiKey, standin::KeyState::active}};
        return options;
    }
    static std::vector<std::unique_ptr<standin::StandinFeature>> features(std::shared_ptr<SimulatedProviders> providers) {
        std::vector<std::unique_ptr<standin::StandinFeature>> list;
        list.push_back(standin::brokerFeature(std::move(providers)));
        return list;
    }

    std::unique_ptr<BrokerClient> makeBroker(int forwardCap = BrokerClient::defaultForwardCap) {
        return std::make_unique<BrokerClient>(BrokerClient::brokerURL(service_.baseURL()), apiKey,
                                              std::make_shared<CurlTransport>(), forwardCap);
    }

    Records run(std::string_view program, const ProgramInterpreter::Clock& now = ProgramInterpreter::systemClock,
                const BrokerClient::WaitBudget& canWait = {}) {
        return ProgramInterpreter::runProgram(parseJSON(program), sign_, "entry-1", *broker_, now, canWait);
    }

    RunContext context(SignFunction sign, std::stop_token stopToken = {}) {
        return RunContext{.sign = std::move(sign), .signingToken = "entry-1", .broker = *broker_, .purpose = "usage",
                          .canWait = {}, .stopToken = std::move(stopToken)};
    }

    // Paths the providers were asked for, with their queries, in order.
    std::vector<std::string> calls() const {
        std::vector<std::string> targets;
        for (const standin::ForwardedCall& call : providers_->calls()) {
            targets.push_back(call.path + (call.query ? "?" + *call.query : ""));
        }
        return targets;
    }

    std::shared_ptr<SimulatedProviders> providers_ = std::make_shared<SimulatedProviders>();
    standin::StandinService service_;
    std::unique_ptr<BrokerClient> broker_ = makeBroker();
    SignFunction sign_ = Signers::fixedHeadersSigner({{"Authorization", "Bearer provider-key"}});
};

// request → poll until the export is ready → the export's project list → one usage request per project.
TEST_F(ProgramRun, ExportProgramYieldsTheGoldenRecords) {
    providers_->script(host, "/v1/orgs/acme/exports", {jsonReply(R"({"export":{"id":"exp_42","state":"queued"}})", 202)});
    const ProviderReply running = jsonReply(R"({"export":{"state":"running","ready":false}})");
    providers_->script(host, "/v1/exports/exp_42",
                       {running, running, running, jsonReply(R"({"export":{"state":"done","ready":true}})")});
    providers_->script(host, "/v1/exports/exp_42/projects",
                       {jsonReply(R"({"projects":["web","batch-jobs","ml.train"]})")});
    for (const char* project : {"web", "batch-jobs", "ml.train"}) {
        ProviderReply usage = jsonReply(std::string(R"({"project":")") + project + R"(","cost":1.5})");
        usage.signature = std::string("sig-") + project;
        providers_->script(host, std::string("/v1/projects/") + project + "/usage", {usage});
    }

    const Records records =
        ProgramInterpreter::runProgram(parseJSON(test::readFixture("programs/export-program.json")), sign_, "entry-1",
                                       *broker_);

    std::string written;
    for (const JSONValue& record : records) {
        written += record.serialized() + "\n";
    }
    EXPECT_EQ(written, test::readFixture("programs/export-records.jsonl"));
    EXPECT_EQ(providers_->callCount(host, "/v1/exports/exp_42"), 4);
    const standin::ForwardedCall exportCall = providers_->calls().front();
    EXPECT_EQ(exportCall.method, "POST");
    EXPECT_EQ(exportCall.body, std::optional<std::string>("eyJtb250aCI6IjIwMjYtMTEiLCJmb3JtYXQiOiJqc29uIn0="));
    EXPECT_EQ(exportCall.reqSig, std::optional<std::string>("rs-export"));
    EXPECT_EQ(exportCall.headers.at("Content-Type"), "application/json");
    for (const standin::ForwardedCall& call : providers_->calls()) {
        EXPECT_EQ(call.signingToken, std::optional<std::string>("entry-1"));
        EXPECT_EQ(call.headers.at("Authorization"), "Bearer provider-key");
    }
}

TEST_F(ProgramRun, FailureRecordsNameTheProblemAndEndTheProgram) {
    providers_->script(host, "/list", {jsonReply(R"({"ids":["a","b","c"],"bad":["a","b/c"],"id":"x"})")});
    {
        BrokerFailure failure = BrokerFailure::withStatus(504, "upstream_timeout");
        failure.message = "provider did not answer in 30s";
        failure.requestID = "req-9";
        providers_->script(host, "/timeout", {failure});
    }
    providers_->script(host, "/missing", {jsonReply(R"({"error":"no such thing"})", 404)});
    providers_->script(host, "/html", {ProviderReply::withStatus(200, "<html>ok</html>")});
    providers_->script(host, "/next", {jsonReply("{}")});
    const std::string next = R"({"kind": "request", "request": {"host": "api.provider.test", "path": "/next"}})";
    const std::string list = R"({"kind": "request", "request": {"host": "api.provider.test", "path": "/list"},
        "extract": [{"path": "ids", "as_binding": "ids", "coerce": "string_list"}]})";

    struct Case {
        std::string name;
        std::string steps;
        std::vector<std::string> records;
        std::size_t forwards;
    };
    const Case cases[] = {
        {"unknown kind", R"({"kind": "Wait"},)" + next, {"502 error: unsupported step kind: Wait"}, 0},
        {"kind of another type", R"({"kind": ["a", 1]},)" + next, {"502 error: unsupported step kind: a,1"}, 0},
        {"unsafe path value",
         R"({"kind": "request", "request": {"host": "api.provider.test", "path": "/items/{bad}"}},)" + next,
         {"502 error: substituted path value outside allowed charset"}, 0},
        {"filled-in text before the path's first slash",
         R"({"kind": "request", "request": {"host": "api.provider.test", "path": "{org}/next"}},)" + next,
         {"502 error: substituted path value outside allowed charset"}, 0},
        {"broker error", R"({"kind": "request", "request": {"host": "api.provider.test", "path": "/timeout"}},)" + next,
         {"502 error: upstream_timeout: provider did not answer in 30s"}, 1},
        {"status at the stop line",
         R"({"kind": "request", "request": {"host": "api.provider.test", "path": "/missing"},
             "extract": [{"path": "error", "as_binding": "e"}]},)" + next,
         {"404 https://api.provider.test/missing"}, 1},
        {"body not JSON",
         R"({"kind": "request", "request": {"host": "api.provider.test", "path": "/html"},
             "extract": [{"path": "", "as_binding": "page"}]},)" + next,
         {"200 https://api.provider.test/html", "502 error: extract: response body is not JSON"}, 1},
        {"unsafe list",
         R"({"kind": "request", "request": {"host": "api.provider.test", "path": "/list"},
             "extract": [{"path": "bad", "as_binding": "ids", "coerce": "string_list"}]},)" + next,
         {"200 https://api.provider.test/list", "502 error: extract: list is not an array of safe path values"}, 1},
        {"required binding empty",
         R"({"kind": "poll", "until": {"any_of": [{"binding": "done", "kind": "falsey"}]},
             "require_bindings": ["org", "job"], "request": {"host": "api.provider.test", "path": "/next"}},)" + next,
         {"502 error: required binding missing: job"}, 0},
        {"list binding missing",
         R"({"kind": "for_each", "over": "org", "steps": []},)" + next, {"502 error: for_each: list binding missing: org"}, 0},
        {"list too long",
         list + R"(,{"kind": "for_each", "over": "ids", "max_items": 2, "steps": [)" + next + "]}," + next,
         {"200 https://api.provider.test/list", "502 error: for_each: 3 items exceed max_items 2"}, 1},
        {"failure inside a for-each",
         list + R"(,{"kind": "for_each", "over": "ids", "steps": [{"kind": "sleep"}, )" + next + "]}," + next,
         {"200 https://api.provider.test/list", "502 error: unsupported step kind: sleep"}, 1},
    };
    for (const Case& c : cases) {
        providers_->script(host, "/next", {jsonReply("{}")});
        const std::size_t callsBefore = providers_->calls().size();
        const Records records = run(R"({"purpose": "usage", "bindings": {"org": "acme", "job": "", "bad": "a/b"},
                                        "steps": [)" + c.steps + "]}");
        EXPECT_EQ(summaries(records), c.records) << c.name;
        EXPECT_EQ(providers_->callCount(host, "/next"), 0) << c.name << ": the program went on";
        EXPECT_EQ(providers_->calls().size() - callsBefore, c.forwards) << c.name;
        for (const JSONValue& record : records) {
            EXPECT_EQ(*record.member("request_purpose")->stringValue(),
                      summary(record).find("error:") != std::string::npos ? "usage" : "")
                << c.name;
        }
    }
}

// The record is a contract with the service: a fixed sentinel URL, the status, a JSON content type
// and the base64 of {"error": message}, with the program's purpose.
TEST_F(ProgramRun, FailureRecordHasTheServicesShape) {
    const Records records = run(R"({"purpose": "monthly usage", "steps": [{"kind": "teleport"}]})");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].serialized(),
              R"({"request_url":"ol-internal://macos-refresh","request_purpose":"monthly usage","status":502,)"
              R"("headers":{"content-type":"application/json"},)"
              R"("body_b64":")" + Base64::encode(R"({"error":"unsupported step kind: teleport"})") + R"("})");
}

TEST_F(ProgramRun, StatusesBelowTheStopLineAreExtractedAndTheProgramGoesOn) {
    providers_->script(host, "/missing", {jsonReply(R"({"error":"gone","id":"x1"})", 404)});
    providers_->script(host, "/html", {ProviderReply::withStatus(200, "<html>")});
    providers_->script(host, "/items/x1", {jsonReply("{}")});
    const Records records = run(R"({"steps": [
        {"kind": "request", "stop_on_status_gte": 500, "request": {"host": "api.provider.test", "path": "/missing"},
         "extract": [{"path": "id", "as_binding": "id"}]},
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/html"}},
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/items/{id}"}}]})");
    EXPECT_EQ(summaries(records),
              (std::vector<std::string>{"404 https://api.provider.test/missing", "200 https://api.provider.test/html",
                                        "200 https://api.provider.test/items/x1"}));
}

TEST_F(ProgramRun, RunBudgetIsAskedBeforeEveryRequest) {
    providers_->script(host, "/a", {jsonReply("{}")});
    std::vector<double> asked;
    int allowed = 1;
    const auto canWait = [&](double seconds) {
        asked.push_back(seconds);
        return allowed-- > 0;
    };
    const std::string twoRequests = R"({"steps": [
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/a"}},
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/a"}}]})";
    EXPECT_EQ(summaries(run(twoRequests, ProgramInterpreter::systemClock, canWait)),
              (std::vector<std::string>{"200 https://api.provider.test/a", "504 error: run deadline exceeded"}));
    EXPECT_EQ(asked, (std::vector<double>{0, 0}));
    EXPECT_EQ(providers_->callCount(host, "/a"), 1);

    // A refused path is reported even when the budget is spent too.
    const Records refused = run(R"({"bindings": {"id": ".."}, "steps": [
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/{id}"}}]})",
                                ProgramInterpreter::systemClock, [](double) { return false; });
    EXPECT_EQ(summaries(refused), std::vector<std::string>{"502 error: substituted path value outside allowed charset"});
    EXPECT_EQ(providers_->callCount(host, "/a"), 1);
}

TEST(ProgramPredicates, FalseyMeansAbsentEmptyOrExactlyFalse) {
    const std::map<std::string, std::string> values = {
        {"empty", ""}, {"false", "false"}, {"False", "False"}, {"zero", "0"}, {"space", " "}, {"true", "true"}};
    struct Case {
        std::vector<UntilPredicate> predicates;
        bool holds;
    };
    const Case cases[] = {
        {{{"absent", "falsey"}}, true},
        {{{"empty", "falsey"}}, true},
        {{{"false", "falsey"}}, true},
        {{{"False", "falsey"}}, false},
        {{{"zero", "falsey"}}, false},
        {{{"space", "falsey"}}, false},
        {{{"true", "falsey"}}, false},
        {{{"zero", "truthy"}}, true},
        {{{"False", ""}}, true},
        {{{"true", "Falsey"}}, true},
        {{{"absent", "truthy"}}, false},
        {{{"false", "anything"}}, false},
        {{{"true", "falsey"}, {"empty", "falsey"}}, true},
        {{{"true", "falsey"}, {"empty", "truthy"}}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgramInterpreter::anyPredicateHolds(c.predicates, values), c.holds)
            << c.predicates.front().binding << " " << c.predicates.front().kind;
    }
}

// A poll waits for "ready": it asks again while the extracted value is falsey.
std::string pollProgram(std::string_view extraMembers, std::string_view bindings = "{}") {
    return std::string(R"({"bindings": )") + std::string(bindings) + R"(, "steps": [
        {"kind": "poll", "request": {"host": "api.provider.test", "path": "/job"},
         "extract": [{"path": "ready", "as_binding": "ready"}],
         "until": {"any_of": [{"binding": "ready", "kind": "falsey"}]})" +
           std::string(extraMembers) + R"(},
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/after"}}]})";
}

TEST_F(ProgramRun, PollRepeatsWhileAPredicateHoldsAndStopsAtItsBounds) {
    providers_->script(host, "/after", {jsonReply("{}")});
    struct Case {
        std::string name;
        std::vector<std::string> readyAnswers;  // repeated last
        std::string members;
        std::string bindings;
        int pollRequests;
        bool after;
    };
    const Case cases[] = {
        {"flips on the fourth answer", {"false", "\"\"", "null", "\"0\""}, "", "{}", 4, true},
        {"already ready", {"false"}, "", R"({"ready": "yes"})", 0, true},
        {"max_iterations reached", {"false"}, R"(, "max_iterations": 5)", "{}", 5, true},
        {"default bound", {"false"}, "", "{}", 64, true},
        {"a bound too large for 64 bits keeps the default", {"false"}, R"(, "max_iterations": 1e30)", "{}", 64, true},
        {"no iterations", {"false"}, R"(, "max_iterations": 0)", "{}", 0, true},
        {"negative iterations", {"false"}, R"(, "max_iterations": -3)", "{}", 0, true},
        {"stop status inside the poll", {"false"}, R"(, "stop_on_status_gte": 200)", "{}", 1, false},
    };
    for (const Case& c : cases) {
        std::vector<standin::ScriptedAnswer> answers;
        for (const std::string& ready : c.readyAnswers) {
            answers.push_back(jsonReply(R"({"ready": )" + ready + "}"));
        }
        providers_->script(host, "/job", answers);
        broker_ = makeBroker();  // a fresh forward allowance for every case
        const int afterBefore = providers_->callCount(host, "/after");
        const int jobBefore = providers_->callCount(host, "/job");
        const Records records = run(pollProgram(c.members, c.bindings));
        EXPECT_EQ(providers_->callCount(host, "/job") - jobBefore, c.pollRequests) << c.name;
        EXPECT_EQ(providers_->callCount(host, "/after") - afterBefore, c.after ? 1 : 0) << c.name;
        EXPECT_EQ(records.size(), static_cast<std::size_t>(c.pollRequests + (c.after ? 1 : 0))) << c.name;
        for (const JSONValue& record : records) {
            EXPECT_NE(summary(record).find("https://"), std::string::npos) << c.name << ": " << summary(record);
        }
    }
}

TEST_F(ProgramRun, PollWithoutHoldingPredicatesMakesNoRequestAndChecksNoBindings) {
    providers_->script(host, "/after", {jsonReply("{}")});
    for (const char* until : {R"({"any_of": [{"binding": "ready"}]})", R"({"any_of": []})", R"("ready")"}) {
        const Records records = run(std::string(R"({"steps": [
            {"kind": "poll", "request": {"host": "api.provider.test", "path": "/job"}, "require_bindings": ["job"],
             "until": )") + until + R"(},
            {"kind": "request", "request": {"host": "api.provider.test", "path": "/after"}}]})");
        EXPECT_EQ(summaries(records), std::vector<std::string>{"200 https://api.provider.test/after"}) << until;
    }
    EXPECT_EQ(providers_->callCount(host, "/job"), 0);
}

// The clock is read at the poll's start and before every request: with a deadline of 15, at 10 the
// first request goes out and at 20 the deadline has passed; with 20, exactly 20 is not past it.
TEST_F(ProgramRun, PollDeadlineEndsTheProgramWith504) {
    providers_->script(host, "/job", {jsonReply(R"({"ready": false})")});
    providers_->script(host, "/after", {jsonReply("{}")});
    struct Case {
        int deadline;
        int requests;
    };
    for (const Case c : {Case{15, 1}, Case{20, 2}, Case{0, 0}}) {
        double clock = 1000;
        int reads = 0;
        const auto now = [&] {
            ++reads;
            const double t = clock;
            clock += 10;
            return t;
        };
        const int before = providers_->callCount(host, "/job");
        const Records records = run(pollProgram(R"(, "deadline_ms": )" + std::to_string(c.deadline)), now);
        EXPECT_EQ(providers_->callCount(host, "/job") - before, c.requests) << c.deadline;
        EXPECT_EQ(reads, c.requests + 2) << c.deadline;
        ASSERT_EQ(records.size(), static_cast<std::size_t>(c.requests + 1)) << c.deadline;
        EXPECT_EQ(summary(records.back()), "504 error: poll deadline exceeded") << c.deadline;
    }
    EXPECT_EQ(providers_->callCount(host, "/after"), 0);

    // A clock that stands still never reaches the deadline; the iteration bound ends the poll.
    const Records bounded = run(pollProgram(R"(, "deadline_ms": 0, "max_iterations": 3)"), [] { return 5.0; });
    EXPECT_EQ(bounded.size(), 4u);
    EXPECT_EQ(summary(bounded.back()), "200 https://api.provider.test/after");
}

// Each item starts from the bindings the for-each began with; what it binds dies with it.
TEST_F(ProgramRun, ForEachItemsRunOnTheirOwnCopiesOfTheBindings) {
    providers_->script(host, "/list", {jsonReply(R"({"ids": ["a", "b", "c"]})")});
    for (const char* id : {"a", "b", "c"}) {
        providers_->script(host, std::string("/items/") + id, {jsonReply(std::string(R"({"seen": "saw-)") + id + "\"}")});
    }
    providers_->script(host, "/after", {jsonReply("{}")});
    const Records records = run(R"({"bindings": {"org": "acme"}, "steps": [
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/list"},
         "extract": [{"path": "ids", "as_binding": "ids", "coerce": "string_list"}]},
        {"kind": "for_each", "over": "ids", "as_binding": "id", "max_items": 3, "steps": [
            {"kind": "request", "request": {"host": "api.provider.test", "path": "/items/{id}",
             "query": {"org": "{org}", "seen": "{seen}"}},
             "extract": [{"path": "seen", "as_binding": "seen"}]}]},
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/after",
         "query": {"id": "{id}", "seen": "{seen}", "org": "{org}"}}}]})");
    EXPECT_EQ(records.size(), 5u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"/list", "/items/a?org=acme", "/items/b?org=acme", "/items/c?org=acme",
                                                 "/after?org=acme"}));
}

TEST_F(ProgramRun, AFailingItemEndsTheWholeProgram) {
    providers_->script(host, "/list", {jsonReply(R"({"ids": ["a", "b", "c"]})")});
    providers_->script(host, "/items/a", {jsonReply("{}")});
    providers_->script(host, "/items/b", {jsonReply(R"({"error": "boom"})", 500)});
    providers_->script(host, "/items/c", {jsonReply("{}")});
    providers_->script(host, "/after", {jsonReply("{}")});
    const Records records = run(R"({"steps": [
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/list"},
         "extract": [{"path": "ids", "as_binding": "ids", "coerce": "string_list"}]},
        {"kind": "for_each", "over": "ids", "as_binding": "id", "steps": [
            {"kind": "request", "request": {"host": "api.provider.test", "path": "/items/{id}"}}]},
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/after"}}]})");
    EXPECT_EQ(summaries(records), (std::vector<std::string>{"200 https://api.provider.test/list",
                                                            "200 https://api.provider.test/items/a",
                                                            "500 https://api.provider.test/items/b"}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"/list", "/items/a", "/items/b"}));
}

TEST_F(ProgramRun, EmptyProgramsRunNothing) {
    EXPECT_TRUE(run("{}").empty());
    EXPECT_TRUE(run(R"({"steps": []})").empty());
    ProgramBindings bindings;
    Records records;
    EXPECT_TRUE(ProgramInterpreter::runSteps({}, bindings, context(sign_), records));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(providers_->calls().empty());
}

// The cap error leaves the run, from inside a for-each too, and the caller keeps what came before.
TEST_F(ProgramRun, ForwardCapErrorIsThrownWithEarlierRecordsKept) {
    broker_ = makeBroker(3);
    providers_->script(host, "/list", {jsonReply(R"({"ids": ["a", "b", "c"]})")});
    for (const char* id : {"a", "b", "c"}) {
        providers_->script(host, std::string("/items/") + id, {jsonReply("{}")});
    }
    const DecodedProgram program = ProgramInterpreter::decodeProgram(parseJSON(R"({"steps": [
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/list"},
         "extract": [{"path": "ids", "as_binding": "ids", "coerce": "string_list"}]},
        {"kind": "for_each", "over": "ids", "as_binding": "id", "steps": [
            {"kind": "request", "request": {"host": "api.provider.test", "path": "/items/{id}"}}]}]})"));
    ProgramBindings bindings;
    Records records;
    const RunContext context = this->context(sign_);
    try {
        ProgramInterpreter::runSteps(program.steps, bindings, context, records);
        FAIL() << "no cap error";
    } catch (const BrokerForwardCapError& error) {
        EXPECT_EQ(error.cap(), 3);
        EXPECT_EQ(error.issued(), 3);
    }
    EXPECT_EQ(summaries(records), (std::vector<std::string>{"200 https://api.provider.test/list",
                                                            "200 https://api.provider.test/items/a",
                                                            "200 https://api.provider.test/items/b"}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"/list", "/items/a", "/items/b"}));
    EXPECT_EQ(bindings.lists.at("ids"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ProgramRun, SignerErrorsAndCancellationAreThrownWithEarlierRecordsKept) {
    providers_->script(host, "/a", {jsonReply("{}")});
    const std::string program = R"({"steps": [
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/a"}},
        {"kind": "request", "request": {"host": "api.provider.test", "path": "/b", "method": "POST", "body": "not base64"}}]})";
    const DecodedProgram decoded = ProgramInterpreter::decodeProgram(parseJSON(program));

    const SignFunction picky = [](const BrokerTarget& target, const std::optional<std::string>&) -> BrokerHeaders {
        if (target.path == "/b") {
            throw Signers::UndecodableBody();
        }
        return {};
    };
    ProgramBindings bindings;
    Records records;
    EXPECT_THROW(ProgramInterpreter::runSteps(decoded.steps, bindings, context(picky),
                                              records),
                 Signers::UndecodableBody);
    EXPECT_EQ(summaries(records), std::vector<std::string>{"200 https://api.provider.test/a"});

    // The stop fires while the second request is being signed, before it is sent.
    std::stop_source stop;
    const SignFunction stopping = [&stop](const BrokerTarget& target, const std::optional<std::string>&) -> BrokerHeaders {
        if (target.path == "/b") {
            stop.request_stop();
        }
        return {};
    };
    records.clear();
    const RunContext context = this->context(stopping, stop.get_token());
    EXPECT_THROW(ProgramInterpreter::runSteps(decoded.steps, bindings, context, records), CancellationError);
    EXPECT_EQ(summaries(records), std::vector<std::string>{"200 https://api.provider.test/a"});
    EXPECT_EQ(providers_->callCount(host, "/b"), 0);
}

}  // namespace
}  // namespace outlayer
