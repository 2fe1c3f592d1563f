#pragma once

// What the crash-report probe and its tests agree on.
namespace outlayer::test::crashprobe {

// Planted in what the probe's exception says; its before-send hook replaces it.
inline constexpr const char* plantedSecret = "sk-live-4f9a2b7c1d8e3f60a5b4";
inline constexpr const char* replacement = "[redacted]";
inline constexpr const char* appVersion = "2.4 (118)";
inline constexpr const char* breadcrumbMessage = "probe started";

}  // namespace outlayer::test::crashprobe
