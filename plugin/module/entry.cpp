// The module's three exported entry points; everything else stays hidden (see exports.map).
#include "plugin/module/entry.hpp"

#include "plugin/factory.hpp"

extern "C" {

void* GetPluginFactory() noexcept {
    return dizirev::plugin::make_plugin_factory();
}

bool ModuleEntry(void*) noexcept {
    return true;
}

bool ModuleExit() noexcept {
    return true;
}
}
