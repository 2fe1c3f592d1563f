// Reads JSON text on standard input and writes its compact form on standard output (exit 0), or the
// parser's message on standard error (exit 1). Outside checks drive the parser through it.
#include "OutlayerKit/json/JSONParser.h"
#include "OutlayerKit/json/JSONWriter.h"

#include <cstdio>
#include <string>

int main() {
    std::string input;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        input.append(buffer, n);
    }
    try {
        const outlayer::JSONValue value = outlayer::parseJSON(input);
        std::string out;
        outlayer::serializeJSON(value, out);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    } catch (const outlayer::JSONParseError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
