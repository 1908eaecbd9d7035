#pragma once

// The scripted PCM device (tests/support/alsa_fixture) in a test's ALSA configuration, and
// its script.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/alsa_fixture/scripted_pcm.hpp"

namespace dizirev::engine::test_alsa {

using dizirev::test_alsa::kScriptedPcmScriptSymbol;
using dizirev::test_alsa::ScriptedPcmScript;
using dizirev::test_alsa::ScriptedPcmScriptFn;

// The device under `name`, listed by name hints; one configuration may hold several.
inline std::string scripted_pcm(const std::string& name) {
    return std::string("pcm_type.scripted { lib \"") + DIZIREV_SCRIPTED_PCM + "\" }\npcm." + name +
           " { type scripted hint { show on description \"" + name + "\" } }\n";
}

// The script of every scripted device of this process, reset to a well-behaved device. The test
// loads the module first, so libasound's own load finds the same copy.
inline ScriptedPcmScript& fresh_script() {
    static void* module = dlopen(DIZIREV_SCRIPTED_PCM, RTLD_NOW);
    EXPECT_NE(module, nullptr) << dlerror();
    const auto find = reinterpret_cast<ScriptedPcmScriptFn>(
        module != nullptr ? dlsym(module, kScriptedPcmScriptSymbol) : nullptr);
    EXPECT_NE(find, nullptr);
    static ScriptedPcmScript unused;
    ScriptedPcmScript& script = find != nullptr ? *find() : unused;
    script.reset();
    return script;
}

}  // namespace dizirev::engine::test_alsa
