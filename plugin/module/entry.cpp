// The module's three exported entry points; everything else stays hidden (see exports.map).
#include "plugin/factory.hpp"

extern "C" {

__attribute__((visibility("default"))) void* GetPluginFactory() {
    return dizirev::plugin::make_plugin_factory();
}

__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    return true;
}

__attribute__((visibility("default"))) bool ModuleExit() {
    return true;
}
}
