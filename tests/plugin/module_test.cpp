// The module, its factory and the instance's identity, driven through the interface tables of
// the bundle this tree builds.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "plugin/module/entry.hpp"
#include "tests/plugin/host.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

// Instances are created by these bytes, and both class records are compared with them.
const Uid kClassId = make_uid(0xD12E7A0C, 0x5B444F3E, 0x9A61C8B2, 0x07F53D19);

// The Ref takes over the one reference the factory is returned with and adds none, which is why
// the tests can expect a count of exactly 1.
Ref new_factory() {
    return Ref(dizirev_module().get_factory());
}

// The factory is released on return and the instance lives on without it. If creation fails, the
// expectation is recorded and obj is still handed to the Ref.
Ref new_instance(const Uid& iid = kIComponentIid) {
    Ref factory = new_factory();
    void* obj = nullptr;
    const auto& t = vt<IPluginFactory2Vtbl>(factory.get());
    EXPECT_EQ(t.createInstance(factory.get(), reinterpret_cast<const char*>(kClassId.data()),
                               reinterpret_cast<const char*>(iid.data()), &obj),
              kResultOk);
    return Ref(obj);
}

// Nothing a host calls may let an exception unwind into it: the entry points are noexcept, and so
// is every slot of every table (a thunk that is not cannot be put into one).
static_assert(noexcept(GetPluginFactory()));
// The noexcept operator does not evaluate its operand, so neither entry point is run here.
static_assert(noexcept(ModuleEntry(nullptr)));
static_assert(noexcept(ModuleExit()));
// Since C++17 noexcept is part of a function pointer's type, so asking the slot's type is enough;
// one slot from each of three tables is checked.
static_assert(std::is_nothrow_invocable_v<decltype(IPluginFactory2Vtbl::createInstance), void*,
                                          const char*, const char*, void**>);
static_assert(
    std::is_nothrow_invocable_v<decltype(IAudioProcessorVtbl::process), void*, ProcessData*>);
static_assert(
    std::is_nothrow_invocable_v<decltype(IEditControllerVtbl::createView), void*, const char*>);

// Running out of memory ends the process rather than unwinding into the host, at the module's
// entry and inside a method.
TEST(ModuleDeathTest, RunningOutOfMemoryEndsTheProcess) {
    // In this style the child process runs the test binary afresh up to the death statement
    // instead of going on from a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Ref factory = new_factory();
    // Allocations are made to fail inside the statement, so only in the child that dies; the
    // parent needs no reset. The empty pattern accepts any error output.
    EXPECT_DEATH(
        {
            fail_allocations(true);
            dizirev_module().get_factory();
        },
        "");
    // The factory and its table are obtained while memory is still available, so the failure falls
    // inside createInstance and not before it.
    const auto& t = vt<IPluginFactory2Vtbl>(factory.get());
    EXPECT_DEATH(
        {
            void* obj = nullptr;
            fail_allocations(true);
            t.createInstance(factory.get(), reinterpret_cast<const char*>(kClassId.data()),
                             reinterpret_cast<const char*>(kIComponentIid.data()), &obj);
        },
        "");
}

// A fixed field holds exactly `text` followed by zeros to its end.
template <std::size_t N>
void expect_field(const char (&field)[N], const std::string& text) {
    // The text must not be longer than N, as it is copied unchecked. All N bytes are compared, so
    // leftovers behind the terminator fail too: "Dizirev" has to be followed by N - 7 zeros. A
    // text that fills the field has no terminator, hence strnlen in the message.
    std::array<char, N> expected{};
    std::memcpy(expected.data(), text.data(), text.size());
    EXPECT_EQ(std::memcmp(field, expected.data(), N), 0)
        << "field holds \"" << std::string(field, strnlen(field, N)) << "\", expected \"" << text
        << "\"";
}

// Asks nm for the symbols the built module defines for the dynamic linker and compares them as a
// set, so a missing name fails as well as an extra one.
TEST(Module, ExportsExactlyTheThreeEntryPoints) {
    const std::string command = std::string("nm -D --defined-only ") + DIZIREV_VST3_MODULE;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string s(line);
        // With the line end cut off, the name follows the last space and the type letter stands
        // just before that space. In "0000000000001120 T ModuleExit" the last space is at 18, the
        // letter at 17 and the name starts at 19.
        s.erase(s.find_last_not_of("\r\n") + 1);
        const auto space = s.rfind(' ');
        const std::string type = s.substr(space - 1, 1);
        // Weak and unique symbols count besides plain code and data, because inline functions and
        // templates would leak out of the module as those.
        if (type == "T" || type == "D" || type == "B" || type == "W" || type == "V" ||
            type == "R" || type == "u" || type == "i") {
            names.insert(s.substr(space + 1));
        }
    }
    // A failing nm is reported as such here, before its incomplete list could be taken for missing
    // exports.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
    EXPECT_TRUE(dizirev_module().entry(nullptr));
    EXPECT_TRUE(dizirev_module().exit());
}

TEST(Factory, EachCallGivesANewFactoryWithOneReference) {
    Ref a = new_factory();
    Ref b = new_factory();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(ref_count(a.get()), 1u);
    EXPECT_EQ(ref_count(b.get()), 1u);
    // Releasing one factory must leave the other usable, so they share no count.
    a.reset();
    EXPECT_EQ(vt<IPluginFactory2Vtbl>(b.get()).countClasses(b.get()), 1);
}

TEST(Factory, AnswersItsOwnInterfacesOnly) {
    Ref f = new_factory();
    const auto& t = vt<FUnknownVtbl>(f.get());
    // The factory answers all three ids with its own pointer and adds a reference for each answer.
    for (const Uid& id : {kFUnknownIid, kIPluginFactoryIid, kIPluginFactory2Iid}) {
        void* obj = nullptr;
        EXPECT_EQ(t.queryInterface(f.get(), id.data(), &obj), kResultOk);
        EXPECT_EQ(obj, f.get());
        EXPECT_EQ(ref_count(f.get()), 2u);
        // Gives back the reference just added, so each pass starts from a count of 1 and sees 2.
        t.release(f.get());
    }
    // A non-null start value makes it visible that a refusal clears the result.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(t.queryInterface(f.get(), kIPluginFactory3Iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(t.queryInterface(f.get(), nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(t.queryInterface(f.get(), kFUnknownIid.data(), nullptr), kInvalidArgument);
    // None of the refused calls may have left a reference behind.
    EXPECT_EQ(ref_count(f.get()), 1u);
}

TEST(Factory, InfoAndClassTextsAreByteExact) {
    Ref f = new_factory();
    const auto& t = vt<IPluginFactory2Vtbl>(f.get());
    PFactoryInfo info;
    // The record is filled with a non-zero byte first, so anything the factory leaves unwritten
    // shows up when expect_field looks for zeros up to the field's end.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(t.getFactoryInfo(f.get(), &info), kResultOk);
    expect_field(info.vendor, "Ostrun Software");
    expect_field(info.url, "https://ostrun.software");
    expect_field(info.email, "");
    EXPECT_EQ(info.flags, 16);
    EXPECT_EQ(t.getFactoryInfo(f.get(), nullptr), kInvalidArgument);

    PClassInfo c;
    std::memset(&c, 0x55, sizeof c);
    ASSERT_EQ(t.getClassInfo(f.get(), 0, &c), kResultOk);
    EXPECT_EQ(std::memcmp(c.cid, kClassId.data(), 16), 0);
    EXPECT_EQ(c.cardinality, 2147483647);
    expect_field(c.category, "Audio Module Class");
    expect_field(c.name, "Dizirev");

    PClassInfo2 c2;
    std::memset(&c2, 0x55, sizeof c2);
    // The second record repeats the fields of the first and adds more; both are checked in full
    // because a host may read either one.
    ASSERT_EQ(t.getClassInfo2(f.get(), 0, &c2), kResultOk);
    EXPECT_EQ(std::memcmp(c2.cid, kClassId.data(), 16), 0);
    EXPECT_EQ(c2.cardinality, 2147483647);
    expect_field(c2.category, "Audio Module Class");
    expect_field(c2.name, "Dizirev");
    EXPECT_EQ(c2.classFlags, 0u);
    expect_field(c2.subCategories, "Fx|Mastering|Dynamics|Stereo");
    expect_field(c2.vendor, "Ostrun Software");
    expect_field(c2.version, "0.1.1");
    expect_field(c2.sdkVersion, "VST 3.8.1");
}

TEST(Factory, ClassInfoRefusesOtherIndicesAndLeavesInfoUntouched) {
    Ref f = new_factory();
    const auto& t = vt<IPluginFactory2Vtbl>(f.get());
    // There is one class, so only index 0 is valid: 1 is just past the end, and -1 would slip
    // through a check of the upper bound alone.
    for (std::int32_t index : {1, -1, 7}) {
        PClassInfo c;
        std::memset(&c, 0x5A, sizeof c);
        EXPECT_EQ(t.getClassInfo(f.get(), index, &c), kInvalidArgument);
        // The fill byte is below 0x80, so it compares equal to the int 0x5A even where char is
        // signed.
        EXPECT_EQ(c.name[0], 0x5A);
        PClassInfo2 c2;
        std::memset(&c2, 0x5A, sizeof c2);
        EXPECT_EQ(t.getClassInfo2(f.get(), index, &c2), kInvalidArgument);
        EXPECT_EQ(c2.version[0], 0x5A);
    }
    // A valid index does not excuse a null record.
    EXPECT_EQ(t.getClassInfo(f.get(), 0, nullptr), kInvalidArgument);
    EXPECT_EQ(t.getClassInfo2(f.get(), 0, nullptr), kInvalidArgument);
}

TEST(Factory, CreateInstancePaths) {
    Ref f = new_factory();
    const auto& t = vt<IPluginFactory2Vtbl>(f.get());
    const char* cid = reinterpret_cast<const char*>(kClassId.data());
    const char* component = reinterpret_cast<const char*>(kIComponentIid.data());

    void* obj = reinterpret_cast<void*>(1);
    // Each required pointer is left out in turn while the other two are valid.
    EXPECT_EQ(t.createInstance(f.get(), nullptr, component, &obj), kInvalidArgument);
    EXPECT_EQ(t.createInstance(f.get(), cid, nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(t.createInstance(f.get(), cid, component, nullptr), kInvalidArgument);

    Uid foreign = kClassId;
    // One changed bit in the last byte makes a foreign class, so a comparison that stopped before
    // the sixteenth byte would be caught.
    foreign[15] ^= 1;
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        t.createInstance(f.get(), reinterpret_cast<const char*>(foreign.data()), component, &obj),
        kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // The right class but an interface the instance does not offer: nothing stays alive.
    const std::int64_t before = live_allocations();
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(t.createInstance(f.get(), cid,
                               reinterpret_cast<const char*>(kIConnectionPointIid.data()), &obj),
              kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The count taken before the call includes the factory, so equality means that whatever was
    // built for the refused request has been freed again.
    EXPECT_EQ(live_allocations(), before);

    ASSERT_EQ(t.createInstance(f.get(), cid, component, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(ref_count(obj), 1u);
    // Takes over the reference that createInstance returned; the count stays 1.
    Ref instance(obj);
    f.reset();  // the instance does not depend on its factory
    EXPECT_EQ(vt<IComponentVtbl>(instance.get()).setIoMode(instance.get(), 0), kResultOk);
    instance.reset();
    // The factory was alive when before was taken and is now gone too, so the count ends one
    // lower: 5 before gives 4 here.
    EXPECT_EQ(live_allocations(), before - 1);  // the instance and the factory are gone
}

TEST(Instance, SevenPointersShareOneCount) {
    Ref component = new_instance(kIComponentIid);
    void* c = component.get();
    // The order matters: ids[i] must name the interface whose table pointer is word i of the
    // object, which the address check below relies on.
    const std::array<Uid, 7> ids{kIPluginBaseIid,
                                 kIComponentIid,
                                 kIAudioProcessorIid,
                                 kIEditControllerIid,
                                 kIUnitInfoIid,
                                 kIProgramListDataIid,
                                 kIProcessContextRequirementsIid};
    // Pointer i is the i-th word of the object.
    std::array<void*, 7> pointers{};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(vt<FUnknownVtbl>(c).queryInterface(c, ids[i].data(), &pointers[i]), kResultOk);
        // With 8-byte pointers, interface 3 lies 24 bytes after interface 0.
        EXPECT_EQ(static_cast<char*>(pointers[i]),
                  static_cast<char*>(pointers[0]) + i * sizeof(void*));
    }
    // One reference is held by component and seven come from the queries.
    EXPECT_EQ(ref_count(c), 8u);
    void* unknown = nullptr;
    // FUnknown must give the same pointer whichever interface is asked, since hosts compare these
    // pointers to tell whether two interfaces belong to one object.
    ASSERT_EQ(
        vt<FUnknownVtbl>(pointers[5]).queryInterface(pointers[5], kFUnknownIid.data(), &unknown),
        kResultOk);
    EXPECT_EQ(unknown, pointers[0]);
    // The count is read through yet another pointer, which shows that the ninth reference is seen
    // from there as well.
    EXPECT_EQ(ref_count(pointers[6]), 9u);
    vt<FUnknownVtbl>(unknown).release(unknown);
    // IEditController asked through the IAudioProcessor pointer is pointer 3; releasing through it
    // lowers the same count.
    void* controller = nullptr;
    ASSERT_EQ(vt<FUnknownVtbl>(pointers[2])
                  .queryInterface(pointers[2], kIEditControllerIid.data(), &controller),
              kResultOk);
    EXPECT_EQ(controller, pointers[3]);
    EXPECT_EQ(vt<FUnknownVtbl>(controller).release(controller), 8u);
    // Each pointer gives back one reference: the first release leaves 7 and the last leaves 1, the
    // one component still holds.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(vt<FUnknownVtbl>(pointers[i]).release(pointers[i]), 7u - i);
    }
    EXPECT_EQ(ref_count(c), 1u);
}

TEST(Instance, RefusesForeignInterfaces) {
    Ref component = new_instance();
    void* c = component.get();
    // IPlugView is refused here because the view is an object of its own, obtained from
    // createView.
    for (const Uid& id : {kIConnectionPointIid, kIEditController2Iid, kIMidiMappingIid,
                          kIPluginFactoryIid, kIPlugViewIid}) {
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(vt<FUnknownVtbl>(c).queryInterface(c, id.data(), &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    // Preset again, because a null id must clear the result too, not only an unknown one.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(vt<FUnknownVtbl>(c).queryInterface(c, nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(vt<FUnknownVtbl>(c).queryInterface(c, kIComponentIid.data(), nullptr),
              kInvalidArgument);
    EXPECT_EQ(ref_count(c), 1u);
}

TEST(Instance, ConstantAnswers) {
    Ref component = new_instance();
    void* c = component.get();
    const auto& ct = vt<IComponentVtbl>(c);
    std::array<std::uint8_t, 16> cid;
    // The fill shows that the call writes all 16 bytes with zeros even though it answers
    // kResultFalse.
    cid.fill(0xAB);
    EXPECT_EQ(ct.getControllerClassId(c, cid.data()), kResultFalse);
    EXPECT_EQ(cid, (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(ct.getControllerClassId(c, nullptr), kInvalidArgument);
    EXPECT_EQ(ct.setIoMode(c, 3), kResultOk);
    RoutingInfo in{}, out{};
    EXPECT_EQ(ct.getRoutingInfo(c, &in, &out), kNotImplemented);
    HostApplication host;
    EXPECT_EQ(ct.initialize(c, &host), kResultOk);
    EXPECT_EQ(host.refs.load(), 1);  // nothing of the context is kept
    EXPECT_EQ(ct.terminate(c), kResultOk);

    Ref ctx = query(c, kIProcessContextRequirementsIid);
    EXPECT_EQ(
        vt<IProcessContextRequirementsVtbl>(ctx.get()).getProcessContextRequirements(ctx.get()),
        0u);
    Ref processor = query(c, kIAudioProcessorIid);
    // Both answers are asked for without any setupProcessing call, so a host can have them before
    // it has set a sample rate.
    EXPECT_EQ(vt<IAudioProcessorVtbl>(processor.get()).getLatencySamples(processor.get()), 384u);
    EXPECT_EQ(vt<IAudioProcessorVtbl>(processor.get()).getTailSamples(processor.get()), 24384u);
}

TEST(Instance, ComponentHandlerReferencesAndTerminate) {
    Ref component = new_instance();
    Ref controller = query(component.get(), kIEditControllerIid);
    void* e = controller.get();
    const auto& et = vt<IEditControllerVtbl>(e);
    // Each handler starts with the test's own reference. They are declared after the Refs and
    // would be destroyed before them, so the instance has to be let go explicitly at the end while
    // b still exists.
    ComponentHandler a, b;
    EXPECT_EQ(et.setComponentHandler(e, &a), kResultOk);
    // Setting the same handler twice must balance out: the count stays 2 and does not climb to 3.
    EXPECT_EQ(et.setComponentHandler(e, &a), kResultOk);
    EXPECT_EQ(a.refs.load(), 2);  // exactly one reference kept
    // Replacing a handler releases the old one and keeps a reference to the new one.
    EXPECT_EQ(et.setComponentHandler(e, &b), kResultOk);
    EXPECT_EQ(a.refs.load(), 1);
    EXPECT_EQ(b.refs.load(), 2);
    EXPECT_EQ(et.setComponentHandler(e, nullptr), kResultOk);
    EXPECT_EQ(b.refs.load(), 1);
    EXPECT_EQ(et.setComponentHandler(e, &a), kResultOk);
    EXPECT_EQ(et.terminate(e), kResultOk);
    EXPECT_EQ(a.refs.load(), 1);  // released by terminate
    // After terminate the call still succeeds, but the handler is not kept until initialize has
    // been called again.
    EXPECT_EQ(et.setComponentHandler(e, &b), kResultOk);
    EXPECT_EQ(b.refs.load(), 1);  // not stored after terminate
    EXPECT_EQ(et.initialize(e, nullptr), kResultOk);
    EXPECT_EQ(et.setComponentHandler(e, &b), kResultOk);
    EXPECT_EQ(b.refs.load(), 2);
    // Both Refs must go, as they hold references to one shared count; only the last release
    // destroys the instance and with it the hold on b.
    controller.reset();
    component.reset();
    EXPECT_EQ(b.refs.load(), 1);  // released with the instance
}

TEST(Instance, CreatesAnEditorViewByItsNameOnly) {
    Ref component = new_instance();
    Ref controller = query(component.get(), kIEditControllerIid);
    void* e = controller.get();
    // The Ref takes over the new view's single reference. Being declared last, it is released
    // before the controller that created the view.
    Ref view(vt<IEditControllerVtbl>(e).createView(e, "editor"));
    ASSERT_TRUE(view);
    EXPECT_EQ(ref_count(view.get()), 1u);
    // The Ref returned by query is a temporary, so its extra reference is gone at the end of the
    // statement.
    EXPECT_TRUE(query(view.get(), kIPlugViewIid));
    EXPECT_TRUE(query(view.get(), kIPlugViewContentScaleSupportIid));
    // The name is matched with its case, and a null name gives no view.
    EXPECT_EQ(vt<IEditControllerVtbl>(e).createView(e, "Editor"), nullptr);
    EXPECT_EQ(vt<IEditControllerVtbl>(e).createView(e, nullptr), nullptr);
}

}  // namespace
}  // namespace dizirev::plugin::testing
