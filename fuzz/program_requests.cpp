// Provider programs come from the service and provider bodies from providers: decoding is total,
// request building never lets filled-in text reach the host, and extraction binds only safe lists.
// Input: a program document, a NUL, and a response body.
#include "FuzzCheck.h"
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/programs/ProgramDecoding.h"
#include "OutlayerKit/programs/RequestBuilding.h"
#include "OutlayerKit/programs/ResponseExtraction.h"
#include "OutlayerKit/text/Base64.h"

namespace {

using namespace outlayer;

void checkRequest(const RequestTemplate& request, const std::vector<ExtractRule>& extract,
                  const ProgramBindings& start, std::string_view body) {
    if (const auto built = ProgramInterpreter::buildConcreteRequest(request, start.values)) {
        const std::string front = "https://" + request.host;
        FUZZ_CHECK(built->url.starts_with(front));
        const std::string_view rest = std::string_view(built->url).substr(front.size());
        // Filled-in text lands only after the path's first "/".
        if (request.path.find('{') != std::string::npos && rest != request.path) {
            FUZZ_CHECK(rest.starts_with('/'));
        }
    }
    ProgramBindings bindings = start;
    for (const std::string& encoded : {Base64::encode(body), std::string(body)}) {
        (void)ProgramInterpreter::applyExtracts(extract, encoded, bindings);
        for (const auto& [name, items] : bindings.lists) {
            for (const std::string& item : items) {
                FUZZ_CHECK(!item.empty() && ProgramInterpreter::isSafeValue(item));
            }
        }
    }
}

void checkSteps(const std::vector<ProgramStep>& steps, const ProgramBindings& bindings, std::string_view body) {
    for (const ProgramStep& step : steps) {
        if (const auto* request = std::get_if<RequestStepSpec>(&step.value)) {
            checkRequest(request->request, request->extract, bindings, body);
        } else if (const auto* poll = std::get_if<PollStepSpec>(&step.value)) {
            checkRequest(poll->request, poll->extract, bindings, body);
        } else if (const auto* forEach = std::get_if<ForEachStepSpec>(&step.value)) {
            checkSteps(forEach->steps, bindings, body);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [programText, body] = fuzz::split(data, size);
    JSONValue document;
    try {
        document = parseJSON(programText);
    } catch (const JSONParseError&) {
        return 0;
    }
    const DecodedProgram program = ProgramInterpreter::decodeProgram(document);
    (void)ProgramInterpreter::firstUnsupportedStepKind(program.steps);
    checkSteps(program.steps, ProgramBindings{program.bindings, {}}, body);
    return 0;
}
