/*
 * Builds the plug-in instance that a Plug wraps and turns the host's UTF-16 texts into strings
 * tests can compare. The default constructor asks the bundle's factory for an object and delegates
 * to the other one, which queries five interfaces from it and then initializes the component, so
 * the tests need not do so themselves.
 */
#include "tests/plugin/plug.hpp"

#include <gtest/gtest.h>

namespace dizirev::plugin::testing {

using namespace vst3;

namespace {
Ref create_from_bundle() {
    Ref factory(dizirev_module().get_factory());
    void* obj = nullptr;
    EXPECT_EQ(
        vt<IPluginFactory2Vtbl>(factory.get())
            .createInstance(factory.get(), reinterpret_cast<const char*>(kDizirevClass.data()),
                            reinterpret_cast<const char*>(kIComponentIid.data()), &obj),
        kResultOk);
    return Ref(obj);
}
}  // namespace

Plug::Plug() : Plug(create_from_bundle()) {}

Plug::Plug(Ref object) {
    component = query(object.get(), kIComponentIid);
    processor = query(object.get(), kIAudioProcessorIid);
    controller = query(object.get(), kIEditControllerIid);
    units = query(object.get(), kIUnitInfoIid);
    programs = query(object.get(), kIProgramListDataIid);
    // EXPECT is used since a constructor cannot make the early return ASSERT needs.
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
            // U+2212, the minus sign in some shown texts, takes this branch: 0x2212 becomes E2 88
            // 92.
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

}  // namespace dizirev::plugin::testing
