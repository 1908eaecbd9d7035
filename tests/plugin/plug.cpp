#include "tests/plugin/plug.hpp"

#include <gtest/gtest.h>

namespace dizirev::plugin::testing {

using namespace vst3;

Plug::Plug() {
    Ref factory(dizirev_module().get_factory());
    void* obj = nullptr;
    EXPECT_EQ(
        vt<IPluginFactory2Vtbl>(factory.get())
            .createInstance(factory.get(), reinterpret_cast<const char*>(kDizirevClass.data()),
                            reinterpret_cast<const char*>(kIComponentIid.data()), &obj),
        kResultOk);
    component = Ref(obj);
    processor = query(obj, kIAudioProcessorIid);
    controller = query(obj, kIEditControllerIid);
    units = query(obj, kIUnitInfoIid);
    programs = query(obj, kIProgramListDataIid);
    EXPECT_EQ(ct().initialize(c(), nullptr), kResultOk);
}

std::string utf8(const TChar* s) {
    std::string out;
    for (int i = 0; i < 128 && s[i] != 0; ++i) {
        const char32_t u = s[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

}  // namespace dizirev::plugin::testing
