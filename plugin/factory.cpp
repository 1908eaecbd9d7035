/*
 * Hands the host a reference-counted object that describes the one effect class and builds
 * instances of it. The host calls through kFactoryTable, whose entries are the free functions
 * here, each taking the object as its untyped first argument. Apart from the reference count the
 * object holds no changing state, so the descriptive calls work in any order. Bodies that fill
 * structs or build an instance run under guarded, which turns an exception into kResultFalse.
 */
#include "plugin/factory.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/version.hpp"
#include "plugin/guard.hpp"
#include "plugin/instance.hpp"
#include "plugin/text.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {

// vtbl must stay the first member: the host holds a pointer to this object and reads the table
// pointer from its start.
struct PluginFactory {
    const IPluginFactory2Vtbl* vtbl;
    std::atomic<std::int64_t> refs;
};

PluginFactory* factory_of(void* self) noexcept {
    return static_cast<PluginFactory*>(self);
}

tresult query_interface(void* self, const std::uint8_t* iid, void** obj) noexcept {
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr)
        return kInvalidArgument;
    // The newest interface's table begins with the slots of the older two, so one pointer serves
    // all three identifiers. A refusal leaves *obj null, as set above.
    if (!uid_equals(iid, kFUnknownIid) && !uid_equals(iid, kIPluginFactoryIid) &&
        !uid_equals(iid, kIPluginFactory2Iid)) {
        return kNoInterface;
    }
    add_ref_count(factory_of(self)->refs);
    *obj = self;
    return kResultOk;
}

std::uint32_t add_ref(void* self) noexcept {
    return add_ref_count(factory_of(self)->refs);
}

std::uint32_t release(void* self) noexcept {
    // The decrement's own result decides, so of several threads releasing at once only the one
    // that reaches 0 deletes. The count is returned from the local copy because the object may be
    // gone.
    const std::int64_t left = release_count(factory_of(self)->refs);
    if (left == 0)
        delete factory_of(self);
    return static_cast<std::uint32_t>(left);
}

tresult get_factory_info(void*, PFactoryInfo* info) noexcept {
    return guarded([&] {
        if (info == nullptr)
            return kInvalidArgument;
        copy_char8_field(kVendor, info->vendor, sizeof info->vendor);
        copy_char8_field(kVendorUrl, info->url, sizeof info->url);
        copy_char8_field("", info->email, sizeof info->email);
        info->flags = kUnicode;
        return kResultOk;
    });
}

std::int32_t count_classes(void*) noexcept {
    return 1;
}

// Serves both info structs through the field names they share; get_class_info2 then adds the
// fields only PClassInfo2 has.
template <class Info>
void fill_class_info(Info* info) {
    std::memcpy(info->cid, kDizirevClassId.data(), sizeof info->cid);
    info->cardinality = kManyInstances;
    copy_char8_field(kClassCategory, info->category, sizeof info->category);
    copy_char8_field(base::kDisplayName, info->name, sizeof info->name);
}

tresult get_class_info(void*, std::int32_t index, PClassInfo* info) noexcept {
    return guarded([&] {
        if (info == nullptr || index != 0)
            return kInvalidArgument;
        fill_class_info(info);
        return kResultOk;
    });
}

tresult get_class_info2(void*, std::int32_t index, PClassInfo2* info) noexcept {
    return guarded([&] {
        if (info == nullptr || index != 0)
            return kInvalidArgument;
        fill_class_info(info);
        info->classFlags = 0;
        copy_char8_field(kSubCategories, info->subCategories, sizeof info->subCategories);
        copy_char8_field(kVendor, info->vendor, sizeof info->vendor);
        copy_char8_field(base::kVersion, info->version, sizeof info->version);
        copy_char8_field(kSdkVersion, info->sdkVersion, sizeof info->sdkVersion);
        return kResultOk;
    });
}

tresult create_instance(void*, const char* cid, const char* iid, void** obj) noexcept {
    return guarded([&] {
        if (cid == nullptr || iid == nullptr || obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (!uid_equals(cid, kDizirevClassId))
            return kNoInterface;
        void* unknown = build_plugin_object();  // one reference, the construction's
        const auto& t = table_of<FUnknownVtbl>(unknown);
        t.addRef(unknown);
        t.release(unknown);
        // A successful query adds the host's own reference, so the release below takes the count
        // from 2 to 1 and the host is left as sole owner.
        const tresult answer =
            t.queryInterface(unknown, reinterpret_cast<const std::uint8_t*>(iid), obj);
        t.release(unknown);  // destroys the instance when the host's interface was refused
        return answer;
    });
}

constexpr IPluginFactory2Vtbl kFactoryTable{
    .queryInterface = query_interface,
    .addRef = add_ref,
    .release = release,
    .getFactoryInfo = get_factory_info,
    .countClasses = count_classes,
    .getClassInfo = get_class_info,
    .createInstance = create_instance,
    .getClassInfo2 = get_class_info2,
};

}  // namespace

void* make_plugin_factory() noexcept {
    auto* factory = new (std::nothrow) PluginFactory{&kFactoryTable, 1};
    if (factory == nullptr)
        std::abort();
    return factory;
}

}  // namespace dizirev::plugin
