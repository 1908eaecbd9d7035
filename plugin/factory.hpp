// The plug-in factory: describes the one audio effect class and creates its instances.
#pragma once

#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

// The class identifier. Hosts store it in their projects: it never changes.
inline constexpr vst3::Uid kDizirevClassId =
    vst3::make_uid(0xD12E7A0C, 0x5B444F3E, 0x9A61C8B2, 0x07F53D19);

inline constexpr char kVendor[] = "Ostrun Software";
inline constexpr char kVendorUrl[] = "https://ostrun.software";
inline constexpr char kClassCategory[] = "Audio Module Class";
inline constexpr char kSubCategories[] = "Fx|Mastering|Dynamics|Stereo";
inline constexpr char kSdkVersion[] = "VST 3.8.1";

// A new factory with one reference, owned by the caller. Running out of memory ends the process:
// nothing may unwind into the host that asked.
void* make_plugin_factory() noexcept;

}  // namespace dizirev::plugin
