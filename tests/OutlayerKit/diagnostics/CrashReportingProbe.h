#pragma once

// What the crash-reporting probe and its test agree on.
namespace outlayer::test::crashreportingprobe {

// Planted in the text of the exception the probe throws.
inline constexpr const char* plantedSecret = "ol_live_7Kp2Qx9Wm4Rt8Zb3";
inline constexpr const char* shortVersion = "3.1";
inline constexpr const char* buildNumber = "207";
inline constexpr const char* appVersion = "3.1 (207)";

}  // namespace outlayer::test::crashreportingprobe
