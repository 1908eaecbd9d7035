// The test host: loads a VST3 module with dlopen and reaches it only through its interface
// tables, plus the host-side objects a plug-in calls back (streams, component handler, parameter
// changes, frame and run loop, host application).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin::testing {

namespace v = dizirev::plugin::vst3;

template <class Vtbl>
const Vtbl& vt(void* iface) {
    return v::table_of<Vtbl>(iface);
}

// The current reference count of a counted object, read through addRef/release.
std::uint32_t ref_count(void* iface);

struct Module {
    void* handle = nullptr;
    void* (*get_factory)() = nullptr;
    bool (*entry)(void*) = nullptr;
    bool (*exit)() = nullptr;
};
// Loads a module once per path; fails the test when it cannot.
Module load_module(const std::string& path);
// Our own bundle as built by this tree.
Module& dizirev_module();

// A reference held by the test, released at scope end.
class Ref {
  public:
    Ref() = default;
    explicit Ref(void* p) : p_(p) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
        reset(std::exchange(o.p_, nullptr));
        return *this;
    }
    ~Ref() { reset(); }
    void reset(void* p = nullptr) {
        if (p_ != nullptr)
            vt<v::FUnknownVtbl>(p_).release(p_);
        p_ = p;
    }
    void* get() const { return p_; }
    void* release_ownership() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    void* p_ = nullptr;
};

// Asks `obj` for an interface; empty when refused.
Ref query(void* obj, const v::Uid& iid);

// ---- Host-side objects (lifetime owned by the test; the counts are checked, not obeyed) ----

struct MemoryStream {
    const v::IBStreamVtbl* vtbl;
    std::atomic<std::int64_t> refs{1};
    std::vector<std::uint8_t> data;
    std::size_t pos = 0;
    std::int32_t max_piece = 0x7FFFFFFF;          // largest piece handed over per call
    v::tresult last_piece_answer = v::kResultOk;  // answer for a read that reaches the end
    bool fail_writes = false;
    bool short_report = false;  // report 0 bytes written

    MemoryStream();
    explicit MemoryStream(std::vector<std::uint8_t> bytes);
};

struct EditCall {
    int kind;  // 0 begin, 1 perform, 2 end, 3 restart
    std::uint32_t id;
    double value;
    friend bool operator==(const EditCall&, const EditCall&) = default;
};

struct ComponentHandler {
    const v::IComponentHandlerVtbl* vtbl;
    std::atomic<std::int64_t> refs{1};
    std::vector<EditCall> calls;
    // Called from inside performEdit, after the call is recorded: a host answering it.
    std::function<void(v::ParamID, double)> on_perform;
    ComponentHandler();
};

struct ParamValueQueue {
    const v::IParamValueQueueVtbl* vtbl;
    std::atomic<std::int64_t> refs{1};
    v::ParamID id;
    std::vector<std::pair<std::int32_t, double>> points;
    ParamValueQueue(v::ParamID id, std::vector<std::pair<std::int32_t, double>> points);
};

struct ParameterChanges {
    const v::IParameterChangesVtbl* vtbl;
    std::atomic<std::int64_t> refs{1};
    std::vector<ParamValueQueue*> queues;
    std::vector<std::unique_ptr<ParamValueQueue>> owned;  // made by addParameterData
    ParameterChanges();
};

struct RunLoop {
    const v::IRunLoopVtbl* vtbl;
    std::atomic<std::int64_t> refs{1};
    std::vector<std::pair<void*, std::uint64_t>> timers;
    int unregistered = 0;
    RunLoop();
};

struct PlugFrame {
    const v::IPlugFrameVtbl* vtbl;
    std::atomic<std::int64_t> refs{1};
    RunLoop* run_loop = nullptr;       // offered through queryInterface when set
    std::vector<v::ViewRect> resizes;  // what resizeView asked for, in order
    PlugFrame();
};

// IHostApplication, handed to initialize.
struct HostApplication {
    const void* vtbl;
    std::atomic<std::int64_t> refs{1};
    HostApplication();
};

// ---- Allocation counting (the test binary replaces the global operator new) ----

// Allocations made on the calling thread while counting is on.
void start_counting_allocations();
std::uint64_t stop_counting_allocations();
// Every allocation on the calling thread fails with std::bad_alloc while on.
void fail_allocations(bool on);
// Allocations minus frees, process-wide, since start.
std::int64_t live_allocations();

}  // namespace dizirev::plugin::testing
