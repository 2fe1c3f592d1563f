#include "OutlayerKit/storage/SecretRead.h"

#include <ostream>

namespace outlayer {

void PrintTo(const SecretRead& read, std::ostream* out) {
    switch (read.kind()) {
    case SecretRead::Kind::present:
        *out << "SecretRead::present(***)";
        return;
    case SecretRead::Kind::failed:
        *out << "SecretRead::failed";
        return;
    case SecretRead::Kind::absent:
        break;
    }
    *out << "SecretRead::absent";
}

}  // namespace outlayer
