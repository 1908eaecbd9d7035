// The module's three exported entry points, as a host calls them. None of them lets an exception
// reach the host: they are noexcept, and running out of memory ends the process.
#pragma once

extern "C" {

// A new factory with one reference, owned by the caller.
__attribute__((visibility("default"))) void* GetPluginFactory() noexcept;
// Both answer true and keep no module-wide state.
__attribute__((visibility("default"))) bool ModuleEntry(void* module_handle) noexcept;
__attribute__((visibility("default"))) bool ModuleExit() noexcept;
}
