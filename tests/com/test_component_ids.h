// What the test component library registers, shared by the library and the tests that check its
// registration.
#pragma once

#include <string_view>

namespace kwtest {

inline constexpr std::string_view kGreeterProgId = "KWComTest.Greeter";
inline constexpr std::string_view kGreeterClsid = "{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F60}";
inline constexpr std::string_view kBrokenProgId = "KWComTest.Broken";
inline constexpr std::string_view kBrokenClsid = "{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F61}";
inline constexpr std::string_view kEmptyProgId = "KWComTest.Empty";
inline constexpr std::string_view kEmptyClsid = "{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F62}";
inline constexpr std::string_view kLibId = "{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F70}";
inline constexpr std::string_view kGreeterIid = "{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F71}";
inline constexpr std::string_view kGreeterEventsIid = "{6F1C2B9A-3D4E-4F50-8A61-7B2C3D4E5F72}";

}  // namespace kwtest
