#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"
#include "OutlayerKit/programs/ProgramDecoding.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

namespace outlayer {
namespace {

using ProgramInterpreter::decodeProgram;
using ProgramInterpreter::decodeStep;
using ProgramInterpreter::firstUnsupportedStepKind;
using ProgramInterpreter::stringify;

ProgramStep step(std::string_view json) { return decodeStep(parseJSON(json)); }

RequestStepSpec requestStep(std::string_view json) {
    const ProgramStep s = step(json);
    EXPECT_EQ(s.kind(), ProgramStep::Kind::request) << json;
    return s.kind() == ProgramStep::Kind::request ? std::get<RequestStepSpec>(s.value) : RequestStepSpec{};
}

PollStepSpec pollStep(std::string_view json) {
    const ProgramStep s = step(json);
    EXPECT_EQ(s.kind(), ProgramStep::Kind::poll) << json;
    return s.kind() == ProgramStep::Kind::poll ? std::get<PollStepSpec>(s.value) : PollStepSpec{};
}

ForEachStepSpec forEachStep(std::string_view json) {
    const ProgramStep s = step(json);
    EXPECT_EQ(s.kind(), ProgramStep::Kind::forEach) << json;
    return s.kind() == ProgramStep::Kind::forEach ? std::get<ForEachStepSpec>(s.value) : ForEachStepSpec{};
}

ProgramStep unsupported(std::string kind) { return ProgramStep{UnsupportedStep{std::move(kind)}}; }

TEST(ProgramDecoding, DocumentsThatAreNotObjectsDecodeToTheEmptyProgram) {
    for (const char* json : {"null", "3", "[{\"kind\":\"request\"}]", "\"steps\"", "true"}) {
        EXPECT_EQ(decodeProgram(parseJSON(json)), DecodedProgram{}) << json;
    }
}

TEST(ProgramDecoding, ProgramMembersOfTheWrongTypeTakeTheirDefaults) {
    const DecodedProgram program = decodeProgram(parseJSON(R"({
        "bindings": {"org": "acme", "count": 3, "flag": true, "none": null, "nested": {"a": "b"}},
        "purpose": "usage",
        "steps": [{"kind": "request"}, 7],
        "extra": "ignored"})"));
    const std::map<std::string, std::string> bindings = {
        {"org", "acme"}, {"count", ""}, {"flag", ""}, {"none", ""}, {"nested", ""}};
    EXPECT_EQ(program.bindings, bindings);
    EXPECT_EQ(program.purpose, "usage");
    EXPECT_EQ(program.steps, (std::vector<ProgramStep>{ProgramStep{RequestStepSpec{}}, unsupported("undefined")}));

    struct Case {
        const char* json;
        DecodedProgram expected;
    };
    const Case cases[] = {
        {R"({})", {}},
        {R"({"bindings": ["a", "b"], "purpose": 5, "steps": {"kind": "request"}})", {}},
        {R"({"bindings": "a=b", "purpose": null, "steps": "request"})", {}},
        {R"({"bindings": {}, "purpose": "", "steps": []})", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeProgram(parseJSON(c.json)), c.expected) << c.json;
    }
}

// A kind this client does not run keeps the text of the kind as ECMAScript's String() writes it.
TEST(ProgramDecoding, UnknownKindsBecomeUnsupportedStepsWithTheKindsText) {
    struct Case {
        const char* json;
        const char* kind;
    };
    const Case cases[] = {
        {R"({"kind": "POLL"})", "POLL"},
        {R"({"kind": "Request"})", "Request"},
        {R"({"kind": "for-each"})", "for-each"},
        {R"({"kind": " request"})", " request"},
        {R"({"kind": ""})", ""},
        {R"({"kind": "wait", "request": {"host": "x"}})", "wait"},
        {R"({"kind": null})", "null"},
        {R"({"request": {"host": "api.example.com"}})", "undefined"},
        {R"({})", "undefined"},
        {R"(2)", "undefined"},
        {R"("request")", "undefined"},
        {R"(null)", "undefined"},
        {R"([{"kind": "request"}])", "undefined"},
        {R"({"kind": 2})", "2"},
        {R"({"kind": 2.50})", "2.5"},
        {R"({"kind": true})", "true"},
        {R"({"kind": ["poll", 2]})", "poll,2"},
        {R"({"kind": [null]})", ""},
        {R"({"kind": ["request"]})", "request"},
        {R"({"kind": {"name": "request"}})", "[object Object]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(step(c.json), unsupported(c.kind)) << c.json;
    }
}

TEST(ProgramDecoding, AStepWithOnlyItsKindTakesEveryDefault) {
    const RequestStepSpec spec = requestStep(R"({"kind": "request"})");
    EXPECT_EQ(spec.request.host, "");
    EXPECT_EQ(spec.request.path, "");
    EXPECT_EQ(spec.request.method, "GET");
    EXPECT_TRUE(spec.request.headers.empty());
    EXPECT_TRUE(spec.request.query.empty());
    EXPECT_EQ(spec.request.body, std::nullopt);
    EXPECT_EQ(spec.request.purpose, "");
    EXPECT_EQ(spec.request.reqSig, std::nullopt);
    EXPECT_TRUE(spec.extract.empty());
    EXPECT_EQ(spec.stopOnStatusGte, 400);

    const PollStepSpec poll = pollStep(R"({"kind": "poll"})");
    EXPECT_EQ(poll.request, RequestTemplate{});
    EXPECT_TRUE(poll.until.empty());
    EXPECT_TRUE(poll.requireBindings.empty());
    EXPECT_EQ(poll.deadlineMs, 90000);
    EXPECT_EQ(poll.maxIterations, 64);
    EXPECT_EQ(poll.stopOnStatusGte, 400);

    const ForEachStepSpec forEach = forEachStep(R"({"kind": "for_each"})");
    EXPECT_EQ(forEach.over, "");
    EXPECT_EQ(forEach.asBinding, "");
    EXPECT_TRUE(forEach.steps.empty());
    EXPECT_EQ(forEach.maxItems, 50);
}

TEST(ProgramDecoding, RequestTemplatesDecodeMemberByMember) {
    const RequestStepSpec spec = requestStep(R"({"kind": "request", "request": {
        "host": "api.example.com", "path": "/v1/orgs/{org}/usage", "method": "post",
        "headers": {"Accept": "application/json", "X-Flag": true, "X-Num": 1},
        "query": {"z": "{from}", "a": 100, "m": "x"},
        "body": "e30=", "purpose": "usage", "req_sig": "sig", "other": 1}})");
    RequestTemplate expected;
    expected.host = "api.example.com";
    expected.path = "/v1/orgs/{org}/usage";
    expected.method = "post";
    expected.headers = {{"Accept", "application/json"}, {"X-Flag", ""}, {"X-Num", ""}};
    expected.query = {{"z", "{from}"}, {"a", ""}, {"m", "x"}};
    expected.body = "e30=";
    expected.purpose = "usage";
    expected.reqSig = "sig";
    EXPECT_EQ(spec.request, expected);

    // Each of these leaves the template empty in every member.
    const char* emptyTemplates[] = {
        R"({"kind": "request", "request": null})",
        R"({"kind": "request", "request": ["api.example.com"]})",
        R"({"kind": "request", "request": "https://api.example.com/"})",
        R"({"kind": "request", "request": {"host": 1, "path": null, "method": false, "headers": [],
            "query": "a=b", "body": 5, "purpose": {}, "req_sig": null}})",
    };
    for (const char* json : emptyTemplates) {
        EXPECT_EQ(requestStep(json).request, RequestTemplate{}) << json;
    }
    // An empty body text is a body.
    EXPECT_EQ(requestStep(R"({"kind": "request", "request": {"body": ""}})").request.body, std::optional<std::string>(""));
}

TEST(ProgramDecoding, ExtractRulesAndPredicatesOfTheWrongTypeBecomeEmptyOnes) {
    const PollStepSpec poll = pollStep(R"({"kind": "poll",
        "extract": [{"path": "data.id", "as_binding": "id", "coerce": "string_list"},
                    {"path": 3, "as_binding": null, "coerce": 1},
                    "data.id", null],
        "until": {"any_of": [{"binding": "status", "kind": "falsey"}, {"binding": "done"}, 4]},
        "require_bindings": ["job", 5, "org", null]})");
    EXPECT_EQ(poll.extract, (std::vector<ExtractRule>{{"data.id", "id", "string_list"}, {}, {}, {}}));
    EXPECT_EQ(poll.until, (std::vector<UntilPredicate>{{"status", "falsey"}, {"done", ""}, {}}));
    EXPECT_EQ(poll.requireBindings, (std::vector<std::string>{"job", "org"}));

    for (const char* until : {R"("status")", R"({"any_of": "status"})", R"({"all_of": [{"binding": "a"}]})",
                              R"([{"binding": "a"}])", R"({"any_of": {"binding": "a"}})"}) {
        const std::string json = std::string(R"({"kind": "poll", "until": )") + until + "}";
        EXPECT_TRUE(pollStep(json).until.empty()) << json;
    }
    EXPECT_TRUE(requestStep(R"({"kind": "request", "extract": {"path": "a"}})").extract.empty());
    EXPECT_TRUE(pollStep(R"({"kind": "poll", "require_bindings": "job"})").requireBindings.empty());
}

// The three integer members truncate toward zero; numbers without a 64-bit truncation take the
// member's default instead of a clamped value that would lift the bound.
TEST(ProgramDecoding, IntegerMembersTruncateOrTakeTheirDefault) {
    struct Member {
        const char* kind;
        const char* name;
        std::int64_t defaultValue;
        std::function<std::int64_t(const ProgramStep&)> read;
    };
    const Member members[] = {
        {"request", "stop_on_status_gte", 400,
         [](const ProgramStep& s) { return std::get<RequestStepSpec>(s.value).stopOnStatusGte; }},
        {"poll", "stop_on_status_gte", 400,
         [](const ProgramStep& s) { return std::get<PollStepSpec>(s.value).stopOnStatusGte; }},
        {"poll", "max_iterations", 64, [](const ProgramStep& s) { return std::get<PollStepSpec>(s.value).maxIterations; }},
        {"for_each", "max_items", 50, [](const ProgramStep& s) { return std::get<ForEachStepSpec>(s.value).maxItems; }},
    };
    struct Case {
        JSONValue value;
        std::optional<std::int64_t> expected;  // none: the default
    };
    const Case cases[] = {
        {JSONValue(399.9), 399},
        {JSONValue(-1), -1},
        {JSONValue(-2.7), -2},
        {JSONValue(-0.5), 0},
        {JSONValue(0), 0},
        {JSONValue(1e15 + 0.5), 1000000000000000},
        {JSONValue(0x1p63 - 1024), std::numeric_limits<std::int64_t>::max() - 1023},
        {JSONValue(-0x1p63), std::numeric_limits<std::int64_t>::min()},
        {JSONValue(0x1p63), std::nullopt},
        {JSONValue(1e30), std::nullopt},
        {JSONValue(-1e30), std::nullopt},
        {JSONValue(std::numeric_limits<double>::infinity()), std::nullopt},
        {JSONValue(-std::numeric_limits<double>::infinity()), std::nullopt},
        {JSONValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {JSONValue("500"), std::nullopt},
        {JSONValue(true), std::nullopt},
        {JSONValue(nullptr), std::nullopt},
        {JSONValue(JSONValue::Array{JSONValue(5)}), std::nullopt},
    };
    for (const Member& m : members) {
        for (const Case& c : cases) {
            JSONObject object{{"kind", m.kind}};
            object.set(m.name, c.value);
            const ProgramStep decoded = decodeStep(JSONValue(object));
            EXPECT_EQ(m.read(decoded), c.expected.value_or(m.defaultValue))
                << m.kind << " " << m.name << " = " << c.value.serialized();
        }
        EXPECT_EQ(m.read(step(std::string(R"({"kind": ")") + m.kind + "\"}")), m.defaultValue) << m.name;
    }
    // The parser turns a long run of digits into a double too large for 64 bits.
    EXPECT_EQ(pollStep(R"({"kind": "poll", "max_iterations": 100000000000000000000000000000})").maxIterations, 64);
}

TEST(ProgramDecoding, DeadlineTakesAnyNumberUnchanged) {
    struct Case {
        const char* deadline;
        double expected;
    };
    const Case cases[] = {{"1500.5", 1500.5}, {"-3", -3}, {"0", 0}, {"1e30", 1e30},
                          {"\"100\"", 90000}, {"null", 90000}, {"[]", 90000}};
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"kind": "poll", "deadline_ms": )") + c.deadline + "}";
        EXPECT_EQ(pollStep(json).deadlineMs, c.expected) << json;
    }
}

TEST(ProgramDecoding, ForEachDecodesItsNestedStepsAndDropsTheRequestMembers) {
    const ForEachStepSpec spec = forEachStep(R"({"kind": "for_each", "over": "ids", "as_binding": "id",
        "max_items": 0, "request": {"host": "ignored"}, "extract": [{"path": "x"}],
        "steps": [{"kind": "request", "request": {"path": "/items/{id}"}},
                  {"kind": "for_each", "over": "subs", "steps": [{"kind": "sleep"}]},
                  "bad"]})");
    EXPECT_EQ(spec.over, "ids");
    EXPECT_EQ(spec.asBinding, "id");
    EXPECT_EQ(spec.maxItems, 0);
    ASSERT_EQ(spec.steps.size(), 3u);
    EXPECT_EQ(std::get<RequestStepSpec>(spec.steps[0].value).request.path, "/items/{id}");
    const auto& inner = std::get<ForEachStepSpec>(spec.steps[1].value);
    EXPECT_EQ(inner.over, "subs");
    EXPECT_EQ(inner.steps, std::vector<ProgramStep>{unsupported("sleep")});
    EXPECT_EQ(spec.steps[2], unsupported("undefined"));

    const ForEachStepSpec wrongTypes =
        forEachStep(R"({"kind": "for_each", "over": ["ids"], "as_binding": 1, "steps": {"kind": "request"}})");
    EXPECT_EQ(wrongTypes, ForEachStepSpec{});
}

TEST(ProgramDecoding, FirstUnsupportedKindIsFoundInProgramOrderThroughNestedSteps) {
    const auto kinds = [](std::string_view json) {
        return firstUnsupportedStepKind(decodeProgram(parseJSON(json)).steps);
    };
    EXPECT_EQ(kinds(R"({"steps": [{"kind": "request"},
        {"kind": "for_each", "steps": [{"kind": "poll"}, {"kind": "A"}]}, {"kind": "B"}]})"),
              std::optional<std::string>("A"));
    EXPECT_EQ(kinds(R"({"steps": [{"kind": "for_each", "steps": [{"kind": "for_each", "steps": [7]}]},
        {"kind": "B"}]})"),
              std::optional<std::string>("undefined"));
    EXPECT_EQ(kinds(R"({"steps": [{"kind": "request"}, {"kind": "for_each", "steps": [{"kind": "poll"}]},
        {"kind": "B"}, {"kind": "C"}]})"),
              std::optional<std::string>("B"));
    EXPECT_EQ(kinds(R"({"steps": [{"kind": "request"}, {"kind": "for_each", "steps": [{"kind": "poll"}]}]})"),
              std::nullopt);
    EXPECT_EQ(kinds(R"({"steps": []})"), std::nullopt);
}

TEST(ProgramStringify, WritesEachKindOfValue) {
    struct Case {
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {"true", "true"},
        {"false", "false"},
        {"42.0", "42"},
        {"0.5", "0.5"},
        {"-0", "0"},
        {"1e21", "1e+21"},
        {"123456789012345678901", "123456789012345680000"},
        {"1e-7", "1e-7"},
        {"\"a, b\"", "a, b"},
        {"\"\"", ""},
        {"[1, [2, 3]]", "1,2,3"},
        {"[]", ""},
        {"[[], []]", ","},
        {"[1, null, \"x\", {}]", "1,,x,[object Object]"},
        {"{}", "[object Object]"},
        {"{\"a\": 1}", "[object Object]"},
        {"null", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringify(parseJSON(c.json)), c.text) << c.json;
    }
    EXPECT_EQ(stringify(nullptr), "");
}

// Random values of every shape; node's String(x) is the reference, except for a top-level null.
class StringifyValueGenerator {
public:
    explicit StringifyValueGenerator(unsigned seed) : rng_(seed) {}

    JSONValue value(int depth = 0) {
        switch (pick(depth < 4 ? 8 : 5)) {
        case 0:
            return JSONValue(pick(2) == 0);
        case 1:
            return JSONValue(number());
        case 2:
            return JSONValue(text());
        case 3:
            return JSONValue(nullptr);
        case 4:
            return JSONValue(JSONObject{{"k", JSONValue(number())}});
        default: {
            JSONValue::Array elements;
            const int n = pick(4);
            for (int i = 0; i < n; ++i) {
                elements.push_back(value(depth + 1));
            }
            return JSONValue(std::move(elements));
        }
        }
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    double number() {
        switch (pick(5)) {
        case 0:
            return static_cast<double>(static_cast<std::int64_t>(rng_() % 2000001) - 1000000);
        case 1:
            return static_cast<double>(pick(100000)) / 1000.0;
        case 2:
            return std::ldexp(static_cast<double>(rng_() % 1000000 + 1), pick(160) - 80);
        default: {
            // Any finite double, from its bits.
            const std::uint64_t bits = (static_cast<std::uint64_t>(rng_()) << 32) | rng_();
            const double d = std::bit_cast<double>(bits);
            return std::isfinite(d) ? d : 1.5;
        }
        }
    }

    std::string text() {
        static const char* pieces[] = {"a", "B", ",", " ", "0", "\xC3\xA9", "\"", "\\", "[", "}", "\xF0\x9F\x98\x80"};
        std::string out;
        const int n = pick(5);
        for (int i = 0; i < n; ++i) {
            out += pieces[pick(11)];
        }
        return out;
    }

    std::mt19937 rng_;
};

TEST(ProgramStringify, AgreesWithECMAScriptStringOfTheValue) {
    const auto node = test::findProgram("node");
    if (node.empty()) {
        GTEST_SKIP() << "node is not installed";
    }
    StringifyValueGenerator generator(2024);
    std::vector<JSONValue> values;
    std::string input;
    for (int i = 0; i < 3000; ++i) {
        JSONValue v = generator.value();
        if (v.isNull()) {
            continue;  // the one place where the text differs from String(null)
        }
        input += v.serialized() + "\n";
        values.push_back(std::move(v));
    }
    // Each answer goes back as a JSON string so that commas and line breaks survive.
    const std::string script =
        "const lines=require('fs').readFileSync(0,'utf8').split('\\n');lines.pop();"
        "process.stdout.write(lines.map(l=>JSON.stringify(String(JSON.parse(l)))).join('\\n')+'\\n');";
    const test::CommandResult result = test::runProgram({node.string(), "-e", script}, input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream answers(result.out);
    for (const JSONValue& v : values) {
        std::string line;
        ASSERT_TRUE(std::getline(answers, line));
        ASSERT_EQ(stringify(v), *parseJSON(line).stringValue()) << v.serialized();
    }
}

}  // namespace
}  // namespace outlayer
