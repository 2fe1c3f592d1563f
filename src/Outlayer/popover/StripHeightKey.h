#pragma once

namespace outlayer {

// The content height of the attention strip, in layout units, as its content reports it. Of two
// reports the larger wins.
struct StripHeightKey {
    using Value = double;

    static constexpr Value defaultValue = 0;

    static void reduce(Value& value, Value next) {
        if (next > value) {
            value = next;
        }
    }
};

}  // namespace outlayer
