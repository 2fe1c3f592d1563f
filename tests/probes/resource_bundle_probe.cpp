// Prints the folder of the core library's resources and the path of its currency table ("none" when
// the folder lacks it), one per line. Tests copy it into installed layouts to locate from there.
#include "OutlayerKit/wire/ResourceBundle.h"

#include <cstdio>
#include <string>

int main() {
    const outlayer::ResourceBundle& bundle = outlayer::ResourceBundle::module();
    const auto table = bundle.resourcePath("currency_format_data", "json");
    const std::string out = bundle.folder().string() + "\n" + (table ? table->string() : std::string("none")) + "\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
