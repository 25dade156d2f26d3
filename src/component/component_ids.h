// The identifiers under which the options component registers: its programmatic identifier, the
// class, the type library and the two dispatch interfaces with the dispatch identifiers of their
// members. Hosts and the component agree on these; they never change between builds.
#pragma once

#include <cstdint>
#include <string_view>

namespace kor {

inline constexpr std::string_view kTypeLibName = "KORVantrel3";
inline constexpr std::string_view kTypeLibHelpString = "KOR Keelwise Options 3";
inline constexpr std::string_view kTypeLibHelpFile = "Keelwise";
inline constexpr std::string_view kClassName = "KORSyncOptions";
// The library name and the class name joined by a dot.
inline constexpr std::string_view kSyncOptionsProgId = "KORVantrel3.KORSyncOptions";

inline constexpr std::string_view kSyncOptionsClsid = "{4DF48EC2-2957-4C6B-ABB3-E118462C9E71}";
inline constexpr std::string_view kTypeLibId = "{426281E0-B6EF-4625-8030-E00BC37EEE17}";
// _KORSyncOptions, the class's default interface, and __KORSyncOptions, its event interface.
inline constexpr std::string_view kSyncOptionsIid = "{B30712FB-F143-4397-ACDE-7759A4EC69B4}";
inline constexpr std::string_view kSyncOptionsEventsIid = "{4A0BB3C1-C672-49DE-8347-1F467A7C8FE1}";

inline constexpr std::int32_t kDispIdInitialize = 0x60030003;
inline constexpr std::int32_t kDispIdPropertyFormClosed = 1;

}  // namespace kor
