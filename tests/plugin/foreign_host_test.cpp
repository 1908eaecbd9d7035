// The test host checked against a VST3 plug-in written by others, so that a mistake shared by
// our host and our plug-in cannot hide.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugin/host.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

// Absolute path of the Linux binary inside the bundle; it decides whether the test runs, is
// skipped or fails.
constexpr const char* kForeignBundle =
    "/usr/lib/vst3/ZaMaximX2.vst3/Contents/x86_64-linux/ZaMaximX2.so";

// Stops at the terminator or after 128 units, so a title that fills the whole array is still read
// within bounds.
std::u16string from_string128(const TChar* s) {
    std::u16string out;
    for (int i = 0; i < 128 && s[i] != 0; ++i)
        out.push_back(s[i]);
    return out;
}

// Walks the plug-in through its life in order: factory, class, component, controller, setup,
// processing, shutdown. ASSERT guards the steps that later calls depend on, such as a pointer
// about to be used.
TEST(ForeignPlugin, HostListsParametersAndProcessesABlock) {
    if (!std::filesystem::exists(kForeignBundle)) {
        // CI installs zam-plugins and sets this, so the check cannot silently disappear there.
        if (std::getenv("DIZIREV_REQUIRE_FOREIGN_PLUGIN") != nullptr)
            FAIL() << kForeignBundle << " is missing";
        GTEST_SKIP() << "zam-plugins is not installed";
    }
    // A failed dlopen comes back as a Module with a null get_factory, so the assertion below must
    // precede the call through it.
    Module m = load_module(kForeignBundle);
    ASSERT_NE(m.get_factory, nullptr);
    Ref factory(m.get_factory());
    const auto& ft = vt<IPluginFactory2Vtbl>(factory.get());
    PFactoryInfo info{};
    ASSERT_EQ(ft.getFactoryInfo(factory.get(), &info), kResultOk);
    EXPECT_GT(std::strlen(info.vendor), 0u);

    // Find the audio effect class.
    PClassInfo audio_class{};
    bool found = false;
    // The loop has no early exit, so with several audio classes the last one listed is used.
    for (std::int32_t i = 0; i < ft.countClasses(factory.get()); ++i) {
        PClassInfo c{};
        ASSERT_EQ(ft.getClassInfo(factory.get(), i, &c), kResultOk);
        if (std::string(c.category) == "Audio Module Class") {
            audio_class = c;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(audio_class.name), "ZaMaximX2");

    // Declared before the component and controller references, so it is destroyed after they are
    // released and the pointer given to initialize stays valid until then.
    HostApplication host;
    void* obj = nullptr;
    ASSERT_EQ(ft.createInstance(factory.get(), reinterpret_cast<const char*>(audio_class.cid),
                                reinterpret_cast<const char*>(kIComponentIid.data()), &obj),
              kResultOk);
    // Ref adopts the reference createInstance handed out and adds none of its own.
    Ref component(obj);
    const auto& ct = vt<IComponentVtbl>(component.get());
    ASSERT_EQ(ct.initialize(component.get(), &host), kResultOk);

    // The controller: the same object, or a separate class named by the component.
    Ref controller = query(component.get(), kIEditControllerIid);
    bool separate_controller = false;
    // Only a separate controller gets its own initialize; when the component answers the query
    // itself, its initialize above has already covered both roles.
    if (!controller) {
        std::array<std::uint8_t, 16> controller_cid{};
        ASSERT_EQ(ct.getControllerClassId(component.get(), controller_cid.data()), kResultOk);
        void* c = nullptr;
        ASSERT_EQ(
            ft.createInstance(factory.get(), reinterpret_cast<const char*>(controller_cid.data()),
                              reinterpret_cast<const char*>(kIEditControllerIid.data()), &c),
            kResultOk);
        controller = Ref(c);
        separate_controller = true;
        ASSERT_EQ(vt<IEditControllerVtbl>(controller.get()).initialize(controller.get(), &host),
                  kResultOk);
    }
    const auto& et = vt<IEditControllerVtbl>(controller.get());
    const std::int32_t count = et.getParameterCount(controller.get());
    ASSERT_GT(count, 0);
    std::vector<std::u16string> titles;
    for (std::int32_t i = 0; i < count; ++i) {
        ParameterInfo p{};
        ASSERT_EQ(et.getParameterInfo(controller.get(), i, &p), kResultOk);
        titles.push_back(from_string128(p.title));
        // VST3 normalized values lie in 0 to 1, whatever plain range the parameter has.
        EXPECT_GE(p.defaultNormalizedValue, 0.0);
        EXPECT_LE(p.defaultNormalizedValue, 1.0);
    }
    EXPECT_NE(std::find(titles.begin(), titles.end(), u"Release"), titles.end());

    BusInfo out_bus{};
    ASSERT_EQ(ct.getBusInfo(component.get(), kAudio, kOutput, 0, &out_bus), kResultOk);
    EXPECT_EQ(out_bus.channelCount, 2);

    Ref processor = query(component.get(), kIAudioProcessorIid);
    ASSERT_TRUE(processor);
    const auto& pt = vt<IAudioProcessorVtbl>(processor.get());
    EXPECT_EQ(pt.canProcessSampleSize(processor.get(), kSample32), kResultOk);
    // 512 is the largest block announced, and the blocks below use exactly that size. The setup is
    // given while the component is inactive, then come setActive and setProcessing; VST3 expects
    // this order.
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(pt.setupProcessing(processor.get(), &setup), kResultOk);
    ASSERT_EQ(ct.setActive(component.get(), 1), kResultOk);
    pt.setProcessing(processor.get(), 1);

    constexpr int n = 512;
    // Outputs start at 7.0, so a plug-in that writes nothing fails the check against 1.0 further
    // down instead of passing on leftover zeros.
    std::vector<float> in_l(n), in_r(n), out_l(n, 7.0f), out_r(n, 7.0f);
    // A 440 Hz sine of amplitude 0.5 at 48 kHz, about 4.7 cycles in the block, the same in both
    // channels.
    for (int i = 0; i < n; ++i)
        in_l[static_cast<std::size_t>(i)] = in_r[static_cast<std::size_t>(i)] =
            0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
    float* in_ch[2] = {in_l.data(), in_r.data()};
    float* out_ch[2] = {out_l.data(), out_r.data()};
    AudioBusBuffers in_bus{};
    in_bus.numChannels = 2;
    in_bus.channelBuffers32 = in_ch;
    AudioBusBuffers out_bus_buffers{};
    out_bus_buffers.numChannels = 2;
    out_bus_buffers.channelBuffers32 = out_ch;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in_bus;
    data.outputs = &out_bus_buffers;
    // Our parameter-change objects as a foreign plug-in reads them: the first parameter moved to
    // its current value at sample 0.
    ParameterInfo first{};
    ASSERT_EQ(et.getParameterInfo(controller.get(), 0, &first), kResultOk);
    // The value sent is the one the controller already reports, so the plug-in walks our queue
    // without its setting being moved.
    ParamValueQueue queue(first.id, {{0, et.getParamNormalized(controller.get(), first.id)}});
    ParameterChanges in_changes, out_changes;
    // queues holds plain pointers and does not own this queue, so it has to outlive the process
    // calls.
    in_changes.queues.push_back(&queue);
    // The cast works because the object begins with its table pointer, which is what an interface
    // pointer must point at.
    data.inputParameterChanges = reinterpret_cast<IParameterChanges*>(&in_changes);
    data.outputParameterChanges = reinterpret_cast<IParameterChanges*>(&out_changes);
    // Each pass feeds the same input and overwrites the output, so the checks below see only the
    // fourth block. Output delayed by up to three blocks, 1536 samples, has therefore begun by
    // then.
    for (int block = 0; block < 4; ++block)
        ASSERT_EQ(pt.process(processor.get(), &data), kResultOk);
    // Sum of squares of the left channel. The input tone itself gives about 512 * 0.5 * 0.5 / 2 =
    // 64, so the bound of 1.0 leaves ample room for gain reduction yet rejects silence.
    double energy = 0.0;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(out_l[static_cast<std::size_t>(i)]));
        ASSERT_LE(std::fabs(out_l[static_cast<std::size_t>(i)]), 1.0f);
        energy += out_l[static_cast<std::size_t>(i)] * out_l[static_cast<std::size_t>(i)];
    }
    EXPECT_GT(energy, 1.0);  // a limiter passes a -6 dBFS tone through
    // It reported its meters through our output changes.
    EXPECT_FALSE(out_changes.queues.empty());

    // Shutdown undoes the start in reverse: processing off, inactive, then terminate. The
    // controller is terminated here only if it was initialized separately, and the references are
    // released after that, at scope end.
    pt.setProcessing(processor.get(), 0);
    EXPECT_EQ(ct.setActive(component.get(), 0), kResultOk);
    if (separate_controller)
        et.terminate(controller.get());
    EXPECT_EQ(ct.terminate(component.get()), kResultOk);
}

}  // namespace
}  // namespace dizirev::plugin::testing
