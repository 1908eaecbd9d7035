// One instance of our plug-in as a host holds it: every interface pointer, reached through the
// bundle's factory only.
#pragma once

#include <string>

#include "tests/plugin/host.hpp"

namespace dizirev::plugin::testing {

inline const v::Uid kDizirevClass = v::make_uid(0xD12E7A0C, 0x5B444F3E, 0x9A61C8B2, 0x07F53D19);

struct Plug {
    Ref component;
    Ref processor;
    Ref controller;
    Ref units;
    Ref programs;

    Plug();
    // An instance made by other means (the plug-in's own code linked into the test), from any
    // of its interface pointers; the reference is taken over.
    explicit Plug(Ref object);
    void* c() const { return component.get(); }
    void* a() const { return processor.get(); }
    void* e() const { return controller.get(); }
    void* u() const { return units.get(); }
    void* l() const { return programs.get(); }
    const v::IComponentVtbl& ct() const { return vt<v::IComponentVtbl>(c()); }
    const v::IAudioProcessorVtbl& at() const { return vt<v::IAudioProcessorVtbl>(a()); }
    const v::IEditControllerVtbl& et() const { return vt<v::IEditControllerVtbl>(e()); }
    const v::IUnitInfoVtbl& ut() const { return vt<v::IUnitInfoVtbl>(u()); }
    const v::IProgramListDataVtbl& lt() const { return vt<v::IProgramListDataVtbl>(l()); }

    double get(v::ParamID id) const { return et().getParamNormalized(e(), id); }
    v::tresult set(v::ParamID id, double value) const {
        return et().setParamNormalized(e(), id, value);
    }
    double to_plain(v::ParamID id, double n) const {
        return et().normalizedParamToPlain(e(), id, n);
    }
    double to_normalized(v::ParamID id, double plain) const {
        return et().plainParamToNormalized(e(), id, plain);
    }
};

std::string utf8(const v::TChar* s);

}  // namespace dizirev::plugin::testing
