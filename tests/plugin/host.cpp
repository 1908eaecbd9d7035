/*
 * Implements the host's side of VST3 as plain structs whose table pointer leads to functions
 * defined here, and loads the modules under test. A plug-in calls through the table with the
 * object's address as self, and the function casts it back to reach the fields. Those fields are
 * the shared state: tests set some to steer an answer and read others to see what the plug-in did.
 * A shared trio of functions handles interface queries and reference counts, and reaching zero
 * frees nothing. The table functions are noexcept, so an exception leaving one ends the process.
 */
#include "tests/plugin/host.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace dizirev::plugin::testing {

using namespace vst3;

// addRef and release are paired, so the count ends where it began: from 2 it goes to 3, and
// release returns 2. The caller must hold a reference, and the answer means little if other
// threads change the count meanwhile.
std::uint32_t ref_count(void* iface) {
    vt<FUnknownVtbl>(iface).addRef(iface);
    return vt<FUnknownVtbl>(iface).release(iface);
}

// The mutex is held over the whole load, so two threads asking for the same path cannot both run
// ModuleEntry. The cache is keyed by the path as written, and its modules are not closed here.
Module load_module(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, Module> loaded;
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(path); it != loaded.end())
        return it->second;
    Module m;
    // RTLD_NOW makes unresolved functions fail here rather than at a later call. RTLD_LOCAL keeps
    // the module's symbols from resolving those of libraries loaded afterwards.
    m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed load is reported but not stored, so the next request for the path tries again.
    if (m.handle == nullptr) {
        ADD_FAILURE() << "dlopen " << path << ": " << dlerror();
        return m;
    }
    // dlsym gives null for a missing symbol, so any of the three pointers can be null. ModuleEntry
    // is called only if present; callers must check the others before use.
    m.get_factory = reinterpret_cast<void* (*)()>(dlsym(m.handle, "GetPluginFactory"));
    m.entry = reinterpret_cast<bool (*)(void*)>(dlsym(m.handle, "ModuleEntry"));
    m.exit = reinterpret_cast<bool (*)()>(dlsym(m.handle, "ModuleExit"));
    // A refusal marks the test as failed but does not stop it, and the module is still cached and
    // returned.
    if (m.entry != nullptr && !m.entry(m.handle))
        ADD_FAILURE() << "ModuleEntry refused";
    loaded[path] = m;
    return m;
}

// The static is filled on first use and returned by reference, so callers share one Module. If
// that first load fails, the empty Module stays for the rest of the run.
Module& dizirev_module() {
    static Module m = load_module(DIZIREV_VST3_MODULE);
    return m;
}

// A successful queryInterface has already counted the new reference, so Ref adopts it without
// another addRef.
Ref query(void* obj, const Uid& iid) {
    void* out = nullptr;
    if (vt<FUnknownVtbl>(obj).queryInterface(obj, iid.data(), &out) != kResultOk)
        return Ref();
    return Ref(out);
}

namespace {

// Valid only when self is the address of a T, as it is for tables installed by T's own
// constructor.
template <class T>
T* as(void* self) {
    return static_cast<T*>(self);
}

// Every host object answers FUnknown and its own id, and counts references without owning
// its memory.
template <class T>
tresult host_query(void* self, const std::uint8_t* iid, void** obj, const Uid& own) {
    // The output is cleared before the id is looked at, so a refused query leaves null there and
    // not a stale pointer.
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (!uid_equals(iid, kFUnknownIid) && !uid_equals(iid, own))
        return kNoInterface;
    // Counted before the pointer is handed out: the caller owns this reference and must release
    // it.
    as<T>(self)->refs.fetch_add(1);
    *obj = self;
    return kResultOk;
}
// fetch_add returns the value before the change, hence the + 1. Objects start at 1 for the test's
// own reference, so a plug-in's first addRef returns 2.
template <class T>
std::uint32_t host_add_ref(void* self) {
    return static_cast<std::uint32_t>(as<T>(self)->refs.fetch_add(1) + 1);
}
// Nothing is deleted at zero, so a test can still read the object afterwards. The stored count is
// signed, so one release too many shows as -1 in refs.
template <class T>
std::uint32_t host_release(void* self) {
    return static_cast<std::uint32_t>(as<T>(self)->refs.fetch_sub(1) - 1);
}

// Fills the first three table slots. It must come first in each table, since designated
// initializers follow declaration order and VST3 interfaces begin with these three methods.
#define HOST_UNKNOWN(T, IID)                                                         \
    .queryInterface = [](void* s, const std::uint8_t* i,                             \
                         void** o) noexcept { return host_query<T>(s, i, o, IID); }, \
    .addRef = [](void* s) noexcept { return host_add_ref<T>(s); },                   \
    .release = [](void* s) noexcept { return host_release<T>(s); }

const IBStreamVtbl kStreamVtbl{
    HOST_UNKNOWN(MemoryStream, kIBStreamIid),
    .read = [](void* self, void* buffer, std::int32_t n, std::int32_t* read) noexcept -> tresult {
        auto* s = as<MemoryStream>(self);
        // seek may leave pos beyond the end. Taking the smaller of pos and size keeps the unsigned
        // subtraction from wrapping: with 10 bytes and pos 15, left is 0.
        const std::size_t left = s->data.size() - std::min(s->pos, s->data.size());
        // The piece is the smallest of the request, what is left and max_piece, and a negative
        // request counts as 0. With 10 bytes and max_piece 4, requests for 100 yield 4, 4 and then
        // 2.
        const std::size_t k = std::min({static_cast<std::size_t>(std::max(n, 0)), left,
                                        static_cast<std::size_t>(s->max_piece)});
        if (k > 0)
            std::memcpy(buffer, s->data.data() + s->pos, k);
        s->pos += k;
        if (read != nullptr)
            *read = static_cast<std::int32_t>(k);
        // Nothing copied means the end of the data or an empty request. A read that takes the last
        // byte is told apart below and gives last_piece_answer, so a test can choose how the
        // stream announces its end.
        if (k == 0)
            return kResultFalse;
        return s->pos == s->data.size() ? s->last_piece_answer : kResultOk;
    },
    .write = [](void* self, void* buffer, std::int32_t n,
                std::int32_t* written) noexcept -> tresult {
        auto* s = as<MemoryStream>(self);
        if (s->fail_writes)
            return kResultFalse;
        // max_piece limits writes too, so a caller must look at the written count and send the
        // rest itself.
        const std::size_t k = std::min(static_cast<std::size_t>(std::max(n, 0)),
                                       static_cast<std::size_t>(s->max_piece));
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        if (k > 0)
            s->data.insert(s->data.end(), b, b + k);
        // With short_report the bytes are stored and the result is still kResultOk, so only a
        // caller that compares the count notices.
        if (written != nullptr)
            *written = s->short_report ? 0 : static_cast<std::int32_t>(k);
        return kResultOk;
    },
    .seek = [](void* self, std::int64_t pos, std::int32_t mode,
               std::int64_t* result) noexcept -> tresult {
        auto* s = as<MemoryStream>(self);
        // Mode 0 counts from the start, 1 from the current position, and other values from the
        // end. In a stream of 10 bytes, mode 2 with -4 lands on 6; a result below zero becomes 0.
        const std::int64_t base = mode == 0   ? 0
                                  : mode == 1 ? static_cast<std::int64_t>(s->pos)
                                              : static_cast<std::int64_t>(s->data.size());
        s->pos = static_cast<std::size_t>(std::max<std::int64_t>(0, base + pos));
        if (result != nullptr)
            *result = static_cast<std::int64_t>(s->pos);
        return kResultOk;
    },
    .tell = [](void* self, std::int64_t* pos) noexcept -> tresult {
        if (pos != nullptr)
            *pos = static_cast<std::int64_t>(as<MemoryStream>(self)->pos);
        return kResultOk;
    }};

// Edits of all kinds go into one list, so a test can compare the exact order of begin, perform and
// end as well as their values.
const IComponentHandlerVtbl kHandlerVtbl{
    HOST_UNKNOWN(ComponentHandler, kIComponentHandlerIid),
    .beginEdit = [](void* self, ParamID id) noexcept -> tresult {
        as<ComponentHandler>(self)->calls.push_back({0, id, 0.0});
        return kResultOk;
    },
    .performEdit = [](void* self, ParamID id, ParamValue value) noexcept -> tresult {
        auto* handler = as<ComponentHandler>(self);
        // Recorded before on_perform runs, so the callback already finds this edit in calls, and
        // edits it provokes in turn are listed after it.
        handler->calls.push_back({1, id, value});
        if (handler->on_perform)
            handler->on_perform(id, value);
        return kResultOk;
    },
    .endEdit = [](void* self, ParamID id) noexcept -> tresult {
        as<ComponentHandler>(self)->calls.push_back({2, id, 0.0});
        return kResultOk;
    },
    .restartComponent = [](void* self, std::int32_t flags) noexcept -> tresult {
        // A restart has no parameter, so the id field carries its flags.
        as<ComponentHandler>(self)->calls.push_back({3, static_cast<std::uint32_t>(flags), 0.0});
        return kResultOk;
    }};

const IParamValueQueueVtbl kQueueVtbl{
    HOST_UNKNOWN(ParamValueQueue, kIParamValueQueueIid),
    .getParameterId = [](void* self) noexcept -> ParamID { return as<ParamValueQueue>(self)->id; },
    .getPointCount = [](void* self) noexcept -> std::int32_t {
        return static_cast<std::int32_t>(as<ParamValueQueue>(self)->points.size());
    },
    .getPoint = [](void* self, std::int32_t index, std::int32_t* offset,
                   ParamValue* value) noexcept -> tresult {
        auto* q = as<ParamValueQueue>(self);
        // The signed test comes first, since a negative index cast to size_t would become a huge
        // number.
        if (index < 0 || static_cast<std::size_t>(index) >= q->points.size())
            return kInvalidArgument;
        *offset = q->points[static_cast<std::size_t>(index)].first;
        *value = q->points[static_cast<std::size_t>(index)].second;
        return kResultOk;
    },
    .addPoint = [](void* self, std::int32_t offset, ParamValue value,
                   std::int32_t* index) noexcept -> tresult {
        auto* q = as<ParamValueQueue>(self);
        // Points keep the order in which they were added and are not sorted by offset, so the new
        // index is the last one.
        q->points.emplace_back(offset, value);
        if (index != nullptr)
            *index = static_cast<std::int32_t>(q->points.size() - 1);
        return kResultOk;
    }};

const IParameterChangesVtbl kChangesVtbl{
    HOST_UNKNOWN(ParameterChanges, kIParameterChangesIid),
    .getParameterCount = [](void* self) noexcept -> std::int32_t {
        return static_cast<std::int32_t>(as<ParameterChanges>(self)->queues.size());
    },
    .getParameterData = [](void* self, std::int32_t index) noexcept -> void* {
        auto* c = as<ParameterChanges>(self);
        if (index < 0 || static_cast<std::size_t>(index) >= c->queues.size())
            return nullptr;
        // The pointer is lent without an addRef and is good only while the queue itself lives.
        return c->queues[static_cast<std::size_t>(index)];
    },
    .addParameterData = [](void* self, const ParamID* id, std::int32_t* index) noexcept -> void* {
        auto* c = as<ParameterChanges>(self);
        if (id == nullptr)
            return nullptr;
        // An id that already has a queue gets that one back. Starting empty, requests for ids 7, 9
        // and 7 return indexes 0, 1 and 0.
        for (std::size_t i = 0; i < c->queues.size(); ++i) {
            if (c->queues[i]->id == *id) {
                if (index != nullptr)
                    *index = static_cast<std::int32_t>(i);
                return c->queues[i];
            }
        }
        // Queues made here live behind unique_ptr, so growing the vector does not move them and
        // pointers given out earlier stay valid. Those a test adds directly to queues remain the
        // test's to keep alive.
        c->owned.push_back(
            std::make_unique<ParamValueQueue>(*id, std::vector<std::pair<std::int32_t, double>>{}));
        c->queues.push_back(c->owned.back().get());
        if (index != nullptr)
            *index = static_cast<std::int32_t>(c->queues.size() - 1);
        return c->queues.back();
    }};

const IRunLoopVtbl kRunLoopVtbl{
    HOST_UNKNOWN(RunLoop, kIRunLoopIid),
    .registerEventHandler = [](void*, void*, int) noexcept -> tresult { return kNotImplemented; },
    .unregisterEventHandler = [](void*, void*) noexcept -> tresult { return kNotImplemented; },
    .registerTimer = [](void* self, void* handler, std::uint64_t ms) noexcept -> tresult {
        // Only noted down: no clock runs here, and whoever drives the test must call the handler.
        // The reference taken below keeps the handler alive while it is listed.
        as<RunLoop>(self)->timers.emplace_back(handler, ms);
        vt<FUnknownVtbl>(handler).addRef(handler);
        return kResultOk;
    },
    .unregisterTimer = [](void* self, void* handler) noexcept -> tresult {
        auto* r = as<RunLoop>(self);
        // Removes the first match only, so a handler registered twice needs two calls.
        auto it = std::find_if(r->timers.begin(), r->timers.end(),
                               [&](auto& t) { return t.first == handler; });
        if (it == r->timers.end())
            return kInvalidArgument;
        // The entry goes before the reference is given back, because that release may destroy the
        // handler and the list must not still point at it.
        r->timers.erase(it);
        ++r->unregistered;
        vt<FUnknownVtbl>(handler).release(handler);
        return kResultOk;
    }};

const IPlugFrameVtbl kFrameVtbl{
    .queryInterface = [](void* self, const std::uint8_t* iid, void** obj) noexcept -> tresult {
        auto* f = as<PlugFrame>(self);
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        // Written out instead of using the shared macro because a frame also answers for the run
        // loop, which is a different object with its own count. Without a run loop set, the
        // request is refused.
        if (uid_equals(iid, kIRunLoopIid)) {
            if (f->run_loop == nullptr)
                return kNoInterface;
            f->run_loop->refs.fetch_add(1);
            *obj = f->run_loop;
            return kResultOk;
        }
        return host_query<PlugFrame>(self, iid, obj, kIPlugFrameIid);
    },
    .addRef = [](void* s) noexcept { return host_add_ref<PlugFrame>(s); },
    .release = [](void* s) noexcept { return host_release<PlugFrame>(s); },
    .resizeView = [](void* self, void*, ViewRect* rect) noexcept -> tresult {
        if (rect == nullptr)
            return kInvalidArgument;
        // The request is stored and accepted, but the view is not told of a new size from here; a
        // test that wants that has to do it.
        as<PlugFrame>(self)->resizes.push_back(*rect);
        return kResultOk;
    }};

// The slot order is the binary contract with the plug-in, which calls by position, so methods must
// not be reordered.
struct IHostApplicationVtbl {
    tresult (*queryInterface)(void*, const std::uint8_t*, void**) noexcept;
    std::uint32_t (*addRef)(void*) noexcept;
    std::uint32_t (*release)(void*) noexcept;
    tresult (*getName)(void*, TChar*) noexcept;
    tresult (*createInstance)(void*, const std::uint8_t*, const std::uint8_t*, void**) noexcept;
};

const IHostApplicationVtbl kHostAppVtbl{
    HOST_UNKNOWN(HostApplication, kIHostApplicationIid),
    .getName = [](void*, TChar* name) noexcept -> tresult {
        const char16_t text[] = u"Dizirev test host";
        // The size comes from String128, since name is only a pointer here. The caller must supply
        // the full array, as all of it is cleared before the text is copied.
        std::memset(name, 0, sizeof(String128));
        std::memcpy(name, text, sizeof text);
        return kResultOk;
    },
    .createInstance = [](void*, const std::uint8_t*, const std::uint8_t*,
                         void** obj) noexcept -> tresult {
        // The host makes no objects for the plug-in; the output is cleared so that a caller
        // ignoring the result finds null.
        if (obj != nullptr)
            *obj = nullptr;
        return kNoInterface;
    }};

}  // namespace

// The constructors install the tables, and the object's address can serve as an interface pointer
// only once that is done.
MemoryStream::MemoryStream() : vtbl(&kStreamVtbl) {}
MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes)
    : vtbl(&kStreamVtbl), data(std::move(bytes)) {}
ComponentHandler::ComponentHandler() : vtbl(&kHandlerVtbl) {}
ParamValueQueue::ParamValueQueue(ParamID id_, std::vector<std::pair<std::int32_t, double>> points_)
    : vtbl(&kQueueVtbl), id(id_), points(std::move(points_)) {}
ParameterChanges::ParameterChanges() : vtbl(&kChangesVtbl) {}
RunLoop::RunLoop() : vtbl(&kRunLoopVtbl) {}
PlugFrame::PlugFrame() : vtbl(&kFrameVtbl) {}
HostApplication::HostApplication() : vtbl(&kHostAppVtbl) {}

}  // namespace dizirev::plugin::testing
