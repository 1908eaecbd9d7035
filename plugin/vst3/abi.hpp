// Our own declarations of the VST3 binary interface as a Linux x86_64 host sees it: result codes,
// interface ids, the plain structures passed through the interfaces and the function tables.
// Everything here is written from the published facts (ids, slot order, natural alignment); the
// static_asserts at the end pin every size and offset a host relies on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dizirev::plugin::vst3 {

using tresult = std::int32_t;
using TBool = std::uint8_t;
using TChar = char16_t;
using ParamID = std::uint32_t;
using ParamValue = double;
using SpeakerArrangement = std::uint64_t;
using UnitID = std::int32_t;
using ProgramListID = std::int32_t;
using String128 = TChar[128];
using Uid = std::array<std::uint8_t, 16>;

// Success is zero, so a result must be compared with a code and not used as a truth value.
// kResultTrue has the same value as kResultOk, while kResultFalse is a plain no, such as the
// view's answer to a key it does not handle.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
// Negative, unlike the other codes here, so a test for failure written as "greater than zero"
// would miss it.
inline constexpr tresult kNoInterface = -1;

inline constexpr std::int32_t kUnicode = 16;  // factory flags
// The largest int32, used as a class cardinality that puts no limit on the number of instances.
inline constexpr std::int32_t kManyInstances = 0x7FFFFFFF;
// Media types, directions and bus types are numbered separately from zero. kAudio, kInput and
// kMain are all 0 and share a type, so the compiler cannot notice one passed in place of another.
inline constexpr std::int32_t kAudio = 0;  // media type
inline constexpr std::int32_t kEvent = 1;
inline constexpr std::int32_t kInput = 0;  // bus direction
inline constexpr std::int32_t kOutput = 1;
inline constexpr std::int32_t kMain = 0;            // bus type
inline constexpr std::uint32_t kDefaultActive = 1;  // bus flags
// Arrangements are bit masks with one bit per speaker: kMono sets one bit and kStereo two. The
// channel count is the number of set bits, not the value itself.
inline constexpr SpeakerArrangement kMono = 0x80000;
inline constexpr SpeakerArrangement kStereo = 3;
// The sample size decides which pointer in the union of AudioBusBuffers is the valid one.
inline constexpr std::int32_t kSample32 = 0;
inline constexpr std::int32_t kSample64 = 1;
// Carried by the processMode field of both ProcessSetup and ProcessData.
inline constexpr std::int32_t kRealtime = 0;  // process modes
inline constexpr std::int32_t kPrefetch = 1;
inline constexpr std::int32_t kOffline = 2;
// Flags are combined with a bitwise or: an automatable bypass parameter has 1 | 65536 = 65537.
inline constexpr std::int32_t kCanAutomate = 1;  // parameter flags
inline constexpr std::int32_t kIsBypass = 1 << 16;
inline constexpr UnitID kRootUnitId = 0;
// Unit and program list IDs begin at 0, so "none" needs a value outside that range; 0 would mean
// the root unit or the first list.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
// One bit of the flags argument, so it can be combined with others in a single call.
inline constexpr std::int32_t kParamValuesChanged = 4;  // restartComponent flag

// An interface id: the four published 32-bit words, each written most significant byte first.
constexpr Uid make_uid(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4) {
    // Shifting takes each word apart by value, so the bytes come out the same whatever the
    // machine's own byte order. 0x5BC32507 gives 5B C3 25 07, from shifts of 24, 16, 8 and 0, and
    // the second word starts at index 4.
    Uid id{};
    const std::uint32_t words[4] = {w1, w2, w3, w4};
    for (int w = 0; w < 4; ++w) {
        for (int b = 0; b < 4; ++b) {
            id[static_cast<std::size_t>(w * 4 + b)] =
                static_cast<std::uint8_t>(words[w] >> (24 - 8 * b));
        }
    }
    return id;
}

// `bytes` must not be null and must have 16 readable bytes. Taking a void pointer lets it serve
// both the uint8_t IDs of queryInterface and the char IDs of createInstance.
inline bool uid_equals(const void* bytes, const Uid& id) noexcept {
    return std::memcmp(bytes, id.data(), id.size()) == 0;
}

// The IDs are matched byte for byte against what the other side passes. A wrong digit still
// builds, but the interface is then no longer found.
inline constexpr Uid kFUnknownIid = make_uid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid kIPluginBaseIid = make_uid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid kIPluginFactoryIid = make_uid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid kIPluginFactory2Iid = make_uid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid kIPluginFactory3Iid = make_uid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid kIBStreamIid = make_uid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid kIComponentIid = make_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid kIAudioProcessorIid = make_uid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid kIProcessContextRequirementsIid =
    make_uid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Uid kIEditControllerIid = make_uid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid kIEditController2Iid =
    make_uid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr Uid kIComponentHandlerIid =
    make_uid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr Uid kIConnectionPointIid =
    make_uid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr Uid kIUnitInfoIid = make_uid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr Uid kIProgramListDataIid =
    make_uid(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);
inline constexpr Uid kIParameterChangesIid =
    make_uid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid kIParamValueQueueIid =
    make_uid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid kIHostApplicationIid =
    make_uid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr Uid kIMidiMappingIid = make_uid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
// The view answers this ID, FUnknown's and the content-scale one below; for others it returns
// kNoInterface.
inline constexpr Uid kIPlugViewIid = make_uid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr Uid kIPlugFrameIid = make_uid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr Uid kIRunLoopIid = make_uid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr Uid kIPlugViewContentScaleSupportIid =
    make_uid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr Uid kITimerHandlerIid = make_uid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

// ---- Plain structures -------------------------------------------------------------------------

struct PFactoryInfo {
    // Text is stored in place and zero-terminated, so 64 bytes hold at most 63 bytes of text. The
    // array lengths are part of the layout and cannot grow to fit longer text.
    char vendor[64];
    char url[256];
    char email[128];
    std::int32_t flags;
};

struct PClassInfo {
    // Raw ID bytes in the order make_uid writes them, with no terminator.
    std::uint8_t cid[16];
    std::int32_t cardinality;
    char category[32];
    char name[64];
};

// Begins with the members of PClassInfo at the same offsets. The added ones start at 116, exactly
// where the shorter structure ends.
struct PClassInfo2 {
    std::uint8_t cid[16];
    std::int32_t cardinality;
    char category[32];
    char name[64];
    std::uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

struct BusInfo {
    std::int32_t mediaType;
    std::int32_t direction;
    std::int32_t channelCount;
    // The 128 units lie inside the structure, not behind a pointer, so they take 256 bytes and a
    // writer must keep to that capacity.
    String128 name;
    std::int32_t busType;
    std::uint32_t flags;
};

// Names one channel of one bus. getRoutingInfo takes two of these, the first to read and the
// second to fill.
struct RoutingInfo {
    std::int32_t mediaType;
    std::int32_t busIndex;
    std::int32_t channel;
};

struct ProcessSetup {
    std::int32_t processMode;
    std::int32_t symbolicSampleSize;
    std::int32_t maxSamplesPerBlock;
    // Three int32 fields end at byte 12, and the double needs 8-byte alignment, so four bytes of
    // padding precede it.
    double sampleRate;
};

struct AudioBusBuffers {
    std::int32_t numChannels;
    // One bit per channel marks silence, bit 0 for the first. The 64-bit mask is aligned to offset
    // 8, with padding after numChannels.
    std::uint64_t silenceFlags;
    // Both members share the same 8 bytes and nothing in this structure tells which one is meant.
    // The reader has to go by symbolicSampleSize: kSample32 means channelBuffers32, kSample64
    // means channelBuffers64.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

// Incomplete types are enough here, since ProcessData holds only pointers to them. A parameter
// change list is called through table_of with IParameterChangesVtbl, like the other interfaces.
struct IParameterChanges;
struct IEventList;
struct ProcessContext;

// Everything one process call works on. `inputs` and `outputs` are arrays of numInputs and
// numOutputs buses, and numSamples is the length of this block for each channel.
struct ProcessData {
    std::int32_t processMode;
    std::int32_t symbolicSampleSize;
    std::int32_t numSamples;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    // Five int32 fields end at byte 20; padding moves the first pointer to 24, and the remaining
    // pointers follow without gaps.
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts steps, not values: 0 stands for a continuous parameter, 1 for a switch, and a choice
    // of seven values has 6.
    std::int32_t stepCount;
    // On the normalised 0 to 1 scale, not in the parameter's plain unit.
    ParamValue defaultNormalizedValue;
    // Refers to a unit by its ID, which in units.cpp is the row number from 0 to 6.
    UnitID unitId;
    std::int32_t flags;
};

struct UnitInfo {
    UnitID id;
    // kNoParentUnitId for the root; the other units of this plug-in name the root here, which
    // makes the tree two levels deep.
    UnitID parentUnitId;
    String128 name;
    // kNoProgramListId for a unit without programs, since 0 is a real list.
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    // Bounds the program index the host may ask for: valid ones run from 0 to programCount - 1.
    std::int32_t programCount;
};

// Holds edges and not a size. Width is right minus left and height is bottom minus top, and the
// view computes both in 64 bits because the difference may not fit in int32.
struct ViewRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// ---- Function tables --------------------------------------------------------------------------
// Every interface pointer points at a word holding the address of its table; `self` below is
// that interface pointer. Methods follow the platform's C calling convention. Each table names
// the interface id it answers (`iid`, no storage in the table) and its slots in the published
// order; the pins at the end check every slot's position, and the tables the plug-in fills are
// written with designated initialisers, so a slot cannot be misplaced, misnamed or left out
// without the build failing. Every slot is noexcept: nothing may unwind into the caller.

#define DIZIREV_VST3_UNKNOWN_SLOTS                                                       \
    tresult (*queryInterface)(void* self, const std::uint8_t* iid, void** obj) noexcept; \
    std::uint32_t (*addRef)(void* self) noexcept;                                        \
    std::uint32_t (*release)(void* self) noexcept

// The common head of the tables below. Since each begins with these three slots, an interface
// pointer of unknown kind can be reference-counted through this table, as view.cpp does with the
// host's frame.
struct FUnknownVtbl {
    static constexpr const Uid& iid = kFUnknownIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
};

// A caller that knows only the older factory interface can use this table too, because
// getClassInfo2 is appended behind the slots it expects.
struct IPluginFactory2Vtbl {
    static constexpr const Uid& iid = kIPluginFactory2Iid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    tresult (*getFactoryInfo)(void* self, PFactoryInfo* info) noexcept;
    std::int32_t (*countClasses)(void* self) noexcept;
    tresult (*getClassInfo)(void* self, std::int32_t index, PClassInfo* info) noexcept;
    // `cid` and `iid` are 16 raw bytes despite their char type. String functions would stop at a
    // zero byte, and FUnknown's ID begins with one; compare them with uid_equals.
    tresult (*createInstance)(void* self, const char* cid, const char* iid, void** obj) noexcept;
    tresult (*getClassInfo2)(void* self, std::int32_t index, PClassInfo2* info) noexcept;
};

// Its five slots are also the first five of IComponentVtbl and IEditControllerVtbl, in the same
// order, so a pointer to either interface can be initialised and terminated through this table.
struct IPluginBaseVtbl {
    static constexpr const Uid& iid = kIPluginBaseIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    tresult (*initialize)(void* self, void* context) noexcept;
    tresult (*terminate)(void* self) noexcept;
};

struct IComponentVtbl {
    static constexpr const Uid& iid = kIComponentIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    tresult (*initialize)(void* self, void* context) noexcept;
    tresult (*terminate)(void* self) noexcept;
    // `classId` receives 16 raw bytes and carries no length, so the caller must provide that much
    // room.
    tresult (*getControllerClassId)(void* self, std::uint8_t* classId) noexcept;
    tresult (*setIoMode)(void* self, std::int32_t mode) noexcept;
    // Returns a count and not a tresult, so an error code placed here would be read as a number of
    // buses.
    std::int32_t (*getBusCount)(void* self, std::int32_t type, std::int32_t dir) noexcept;
    tresult (*getBusInfo)(void* self, std::int32_t type, std::int32_t dir, std::int32_t index,
                          BusInfo* bus) noexcept;
    tresult (*getRoutingInfo)(void* self, RoutingInfo* in, RoutingInfo* out) noexcept;
    tresult (*activateBus)(void* self, std::int32_t type, std::int32_t dir, std::int32_t index,
                           TBool state) noexcept;
    tresult (*setActive)(void* self, TBool state) noexcept;
    // `stream` is an IBStream interface pointer. Interface pointers are passed as void throughout
    // these tables, and the receiver picks the matching table with table_of.
    tresult (*setState)(void* self, void* stream) noexcept;
    tresult (*getState)(void* self, void* stream) noexcept;
};

struct IAudioProcessorVtbl {
    static constexpr const Uid& iid = kIAudioProcessorIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    // The arrays come without their own lengths: numIns and numOuts say how many arrangements may
    // be read.
    tresult (*setBusArrangements)(void* self, SpeakerArrangement* inputs, std::int32_t numIns,
                                  SpeakerArrangement* outputs, std::int32_t numOuts) noexcept;
    tresult (*getBusArrangement)(void* self, std::int32_t dir, std::int32_t index,
                                 SpeakerArrangement* arr) noexcept;
    // Takes kSample32 or kSample64, not a number of bits.
    tresult (*canProcessSampleSize)(void* self, std::int32_t symbolicSampleSize) noexcept;
    // An unsigned count of samples, returned directly, with no way to report a failure beside it.
    std::uint32_t (*getLatencySamples)(void* self) noexcept;
    tresult (*setupProcessing)(void* self, ProcessSetup* setup) noexcept;
    tresult (*setProcessing)(void* self, TBool state) noexcept;
    // Called once per audio block. As the slot is noexcept, an exception that left the function
    // would end the whole host process, so it has to be dealt with inside.
    tresult (*process)(void* self, ProcessData* data) noexcept;
    std::uint32_t (*getTailSamples)(void* self) noexcept;
};

struct IEditControllerVtbl {
    static constexpr const Uid& iid = kIEditControllerIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    tresult (*initialize)(void* self, void* context) noexcept;
    tresult (*terminate)(void* self) noexcept;
    // Brings the component's state to the controller. setState and getState below concern the
    // controller's own state, so the three must not be mixed up although their signatures look
    // alike.
    tresult (*setComponentState)(void* self, void* stream) noexcept;
    tresult (*setState)(void* self, void* stream) noexcept;
    tresult (*getState)(void* self, void* stream) noexcept;
    std::int32_t (*getParameterCount)(void* self) noexcept;
    tresult (*getParameterInfo)(void* self, std::int32_t paramIndex, ParameterInfo* info) noexcept;
    // `string` points at a String128 of the caller and has no length argument, so at most 128
    // units including the closing zero may be written.
    tresult (*getParamStringByValue)(void* self, ParamID id, ParamValue valueNormalized,
                                     TChar* string) noexcept;
    tresult (*getParamValueByString)(void* self, ParamID id, TChar* string,
                                     ParamValue* valueNormalized) noexcept;
    // The two conversions and getParamNormalized return the value itself, so an unknown ID cannot
    // be reported as an error and still has to yield some number.
    ParamValue (*normalizedParamToPlain)(void* self, ParamID id,
                                         ParamValue valueNormalized) noexcept;
    ParamValue (*plainParamToNormalized)(void* self, ParamID id, ParamValue plainValue) noexcept;
    ParamValue (*getParamNormalized)(void* self, ParamID id) noexcept;
    tresult (*setParamNormalized)(void* self, ParamID id, ParamValue value) noexcept;
    tresult (*setComponentHandler)(void* self, void* handler) noexcept;
    // Returns an interface pointer or null. The view made by create_editor_view arrives with one
    // reference, which the caller has to release.
    void* (*createView)(void* self, const char* name) noexcept;
};

struct IUnitInfoVtbl {
    static constexpr const Uid& iid = kIUnitInfoIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    std::int32_t (*getUnitCount)(void* self) noexcept;
    // Asks by position and gets the ID back in `info`. In units.cpp the two are equal, but a
    // caller should still use the returned ID.
    tresult (*getUnitInfo)(void* self, std::int32_t unitIndex, UnitInfo* info) noexcept;
    std::int32_t (*getProgramListCount)(void* self) noexcept;
    // Takes the position of a list, whereas the program calls below take the list's ID as reported
    // in ProgramListInfo.
    tresult (*getProgramListInfo)(void* self, std::int32_t listIndex,
                                  ProgramListInfo* info) noexcept;
    // `name` is a String128 buffer; units.cpp writes up to its full 128 units, closing zero
    // included.
    tresult (*getProgramName)(void* self, ProgramListID listId, std::int32_t programIndex,
                              TChar* name) noexcept;
    // `attributeId` is an 8-bit zero-terminated string that is compared as text, while the answer
    // is UTF-16 in a String128 buffer.
    tresult (*getProgramInfo)(void* self, ProgramListID listId, std::int32_t programIndex,
                              const char* attributeId, TChar* attributeValue) noexcept;
    tresult (*hasProgramPitchNames)(void* self, ProgramListID listId,
                                    std::int32_t programIndex) noexcept;
    tresult (*getProgramPitchName)(void* self, ProgramListID listId, std::int32_t programIndex,
                                   std::int16_t midiPitch, TChar* name) noexcept;
    // Returns the unit ID directly, so it has to be a valid one even before the host has selected
    // a unit.
    UnitID (*getSelectedUnit)(void* self) noexcept;
    tresult (*selectUnit)(void* self, UnitID unitId) noexcept;
    // The four arguments after `self` describe the bus and channel being asked about; `unitId` is
    // the output.
    tresult (*getUnitByBus)(void* self, std::int32_t type, std::int32_t dir, std::int32_t busIndex,
                            std::int32_t channel, UnitID* unitId) noexcept;
    // The second argument is either kind of ID. Both are int32 and both start at 0, so the number
    // alone does not tell which one is meant.
    tresult (*setUnitProgramData)(void* self, std::int32_t listOrUnitId, std::int32_t programIndex,
                                  void* data) noexcept;
};

// Carries one program's data at a time, addressed by list ID and program index; `data` is a stream
// pointer, as in setState.
struct IProgramListDataVtbl {
    static constexpr const Uid& iid = kIProgramListDataIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    tresult (*programDataSupported)(void* self, ProgramListID listId) noexcept;
    tresult (*getProgramData)(void* self, ProgramListID listId, std::int32_t programIndex,
                              void* data) noexcept;
    tresult (*setProgramData)(void* self, ProgramListID listId, std::int32_t programIndex,
                              void* data) noexcept;
};

struct IProcessContextRequirementsVtbl {
    static constexpr const Uid& iid = kIProcessContextRequirementsIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    // The result is a bit mask and not a tresult; zero asks for nothing.
    std::uint32_t (*getProcessContextRequirements)(void* self) noexcept;
};

// Host-side interfaces the plug-in calls (and the test host implements).

struct IBStreamVtbl {
    static constexpr const Uid& iid = kIBStreamIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    // The number of bytes moved is reported apart from the result, so a caller has to look at both
    // to notice a short read. numBytes is a signed 32-bit count, so a std::size_t has to be
    // checked before it is narrowed.
    tresult (*read)(void* self, void* buffer, std::int32_t numBytes,
                    std::int32_t* numBytesRead) noexcept;
    // `buffer` is not const although the stream only reads from it, so a caller with constant data
    // has to cast.
    tresult (*write)(void* self, void* buffer, std::int32_t numBytes,
                     std::int32_t* numBytesWritten) noexcept;
    tresult (*seek)(void* self, std::int64_t pos, std::int32_t mode, std::int64_t* result) noexcept;
    tresult (*tell)(void* self, std::int64_t* pos) noexcept;
};

// One gesture is beginEdit, then performEdit as often as the value moves, then endEdit, all with
// the same ID. An endEdit left out would leave the host believing that the control is still held.
struct IComponentHandlerVtbl {
    static constexpr const Uid& iid = kIComponentHandlerIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    tresult (*beginEdit)(void* self, ParamID id) noexcept;
    tresult (*performEdit)(void* self, ParamID id, ParamValue valueNormalized) noexcept;
    tresult (*endEdit)(void* self, ParamID id) noexcept;
    // `flags` is a bit mask such as kParamValuesChanged, which tells the host to read the
    // parameter values again.
    tresult (*restartComponent)(void* self, std::int32_t flags) noexcept;
};

// Holds the changes of a single parameter within one block, so the ID is asked once per queue and
// not once per point.
struct IParamValueQueueVtbl {
    static constexpr const Uid& iid = kIParamValueQueueIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    ParamID (*getParameterId)(void* self) noexcept;
    std::int32_t (*getPointCount)(void* self) noexcept;
    // The offset counts samples from the start of the current block, and the value is normalised.
    // Both come back through pointers.
    tresult (*getPoint)(void* self, std::int32_t index, std::int32_t* sampleOffset,
                        ParamValue* value) noexcept;
    tresult (*addPoint)(void* self, std::int32_t sampleOffset, ParamValue value,
                        std::int32_t* index) noexcept;
};

struct IParameterChangesVtbl {
    static constexpr const Uid& iid = kIParameterChangesIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    std::int32_t (*getParameterCount)(void* self) noexcept;
    // The returned pointer is an IParamValueQueue interface and has to be called through table_of
    // with IParamValueQueueVtbl.
    void* (*getParameterData)(void* self, std::int32_t index) noexcept;
    // The ID is passed by address, unlike elsewhere in these tables. `index` is an output that
    // receives the position of the queue.
    void* (*addParameterData)(void* self, const ParamID* id, std::int32_t* index) noexcept;
};

struct IPlugFrameVtbl {
    static constexpr const Uid& iid = kIPlugFrameIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    // `view` must be the IPlugView pointer of the view. The host may call onSize on the same
    // thread before this returns, so no lock that onSize takes may be held during the call.
    tresult (*resizeView)(void* self, void* view, ViewRect* newSize) noexcept;
};

// Lets the plug-in have work done on the host's interface thread, by file descriptor or by timer.
struct IRunLoopVtbl {
    static constexpr const Uid& iid = kIRunLoopIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    tresult (*registerEventHandler)(void* self, void* handler, int fd) noexcept;
    tresult (*unregisterEventHandler)(void* self, void* handler) noexcept;
    // `handler` is an ITimerHandler interface pointer. unregisterTimer identifies the timer by
    // that same pointer and takes no other key.
    tresult (*registerTimer)(void* self, void* handler, std::uint64_t milliseconds) noexcept;
    tresult (*unregisterTimer)(void* self, void* handler) noexcept;
};

struct IPlugViewVtbl {
    static constexpr const Uid& iid = kIPlugViewIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    tresult (*isPlatformTypeSupported)(void* self, const char* type) noexcept;
    // `type` decides how `parent` is read: the view takes it as a window ID for one type and as a
    // pointer to a surface table for the other.
    tresult (*attached)(void* self, void* parent, const char* type) noexcept;
    tresult (*removed)(void* self) noexcept;
    tresult (*onWheel)(void* self, float distance) noexcept;
    tresult (*onKeyDown)(void* self, char16_t key, std::int16_t keyCode,
                         std::int16_t modifiers) noexcept;
    tresult (*onKeyUp)(void* self, char16_t key, std::int16_t keyCode,
                       std::int16_t modifiers) noexcept;
    tresult (*getSize)(void* self, ViewRect* size) noexcept;
    // Tells the view a size the host has already chosen, while checkSizeConstraint asks about one
    // in advance and may change the rectangle in place.
    tresult (*onSize)(void* self, ViewRect* newSize) noexcept;
    tresult (*onFocus)(void* self, std::uint8_t state) noexcept;
    // `frame` may be null, which makes the view let go of the frame it holds. The view takes its
    // own reference to a new one.
    tresult (*setFrame)(void* self, void* frame) noexcept;
    tresult (*canResize)(void* self) noexcept;
    tresult (*checkSizeConstraint)(void* self, ViewRect* rect) noexcept;
};

struct IPlugViewContentScaleSupportVtbl {
    static constexpr const Uid& iid = kIPlugViewContentScaleSupportIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    // The view accepts finite factors from 0.5 to 4 and refuses others without changing its scale.
    tresult (*setContentScaleFactor)(void* self, float factor) noexcept;
};

// Here the roles turn round: the plug-in provides the object and the host's run loop calls it.
struct ITimerHandlerVtbl {
    static constexpr const Uid& iid = kITimerHandlerIid;
    DIZIREV_VST3_UNKNOWN_SLOTS;
    // Returns nothing, so a handler cannot end its timer by a result; it has to be unregistered.
    void (*onTimer)(void* self) noexcept;
};

#undef DIZIREV_VST3_UNKNOWN_SLOTS

// The table behind an interface pointer.
template <class Vtbl>
inline const Vtbl& table_of(void* iface) noexcept {
    // Two steps: the interface pointer leads to the object's table word, and that word leads to
    // the table. `iface` must not be null, and Vtbl has to match the interface, since nothing is
    // checked. The object is not bound to the result, so it is passed again as `self`, as in
    // table_of<FUnknownVtbl>(f).addRef(f).
    return **static_cast<const Vtbl* const*>(iface);
}

// ---- Layout pins --------------------------------------------------------------------------------

static_assert(sizeof(TChar) == 2 && sizeof(String128) == 256);
// 64 + 256 + 128 = 448, and the int32 flags make 452.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
// 16 ID bytes and 4 for the cardinality put category at 20; its 32 bytes put name at 52, and 64
// more end at 116.
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
// From 116 on: 4 bytes of flags, 128 of subcategories, then three texts of 64, which gives 120,
// 248, 312, 376 and the end at 440.
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);
// Three int32 fields take 12 bytes and the name 256, so busType follows at 268.
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 &&
              offsetof(BusInfo, busType) == 268 && offsetof(BusInfo, flags) == 272);
// Pins the padding as well: without it the double would sit at 12 and the size would be 20.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
// Padding after the int32 puts the mask at 8; the union's single pointer at 16 ends the structure
// at 24.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// Seven pointers of 8 bytes from offset 24 end at 80. Pinning the first two, the fourth field's
// neighbour at 40 and the last at 72 fixes the run between them.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, processContext) == 72);
// Three names of 256 bytes starting at 4 end at 772. stepCount fills the gap up to 776, so the
// double is aligned without padding.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
// Two IDs take 8 bytes and the name 256, which puts the list ID at 264.
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 &&
              offsetof(UnitInfo, programListId) == 264);
// One ID of 4 bytes and a name of 256 put the count at 260.
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ViewRect) == 16);
// Slots: the published order of every table, FUnknown's three first.
constexpr std::size_t slot(std::size_t index) {
    // A table is an array of pointers in all but name, so position times pointer size gives the
    // offset: with 8-byte pointers slot(9) is 72.
    return index * sizeof(void*);
}

// A size of slot(3) proves that the table holds three pointers and nothing else; the static `iid`
// takes no room. The size pins of the later tables work the same way, with the last slot one below
// the number given.
static_assert(sizeof(FUnknownVtbl) == slot(3));
static_assert(offsetof(FUnknownVtbl, queryInterface) == slot(0));
static_assert(offsetof(FUnknownVtbl, addRef) == slot(1));
static_assert(offsetof(FUnknownVtbl, release) == slot(2));
// Eight slots: FUnknown's three, four of the older factory and getClassInfo2 at the end.
static_assert(sizeof(IPluginFactory2Vtbl) == slot(8));
static_assert(offsetof(IPluginFactory2Vtbl, queryInterface) == slot(0));
static_assert(offsetof(IPluginFactory2Vtbl, addRef) == slot(1));
static_assert(offsetof(IPluginFactory2Vtbl, release) == slot(2));
static_assert(offsetof(IPluginFactory2Vtbl, getFactoryInfo) == slot(3));
static_assert(offsetof(IPluginFactory2Vtbl, countClasses) == slot(4));
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo) == slot(5));
static_assert(offsetof(IPluginFactory2Vtbl, createInstance) == slot(6));
static_assert(offsetof(IPluginFactory2Vtbl, getClassInfo2) == slot(7));
// initialize and terminate at 3 and 4 are the positions that the component and controller tables
// must repeat.
static_assert(sizeof(IPluginBaseVtbl) == slot(5));
static_assert(offsetof(IPluginBaseVtbl, queryInterface) == slot(0));
static_assert(offsetof(IPluginBaseVtbl, addRef) == slot(1));
static_assert(offsetof(IPluginBaseVtbl, release) == slot(2));
static_assert(offsetof(IPluginBaseVtbl, initialize) == slot(3));
static_assert(offsetof(IPluginBaseVtbl, terminate) == slot(4));
// The offsets matter because the caller jumps by position: with two slots swapped it would run the
// wrong function with the wrong arguments, and nothing would fail at the call itself.
static_assert(sizeof(IComponentVtbl) == slot(14));
static_assert(offsetof(IComponentVtbl, queryInterface) == slot(0));
static_assert(offsetof(IComponentVtbl, addRef) == slot(1));
static_assert(offsetof(IComponentVtbl, release) == slot(2));
static_assert(offsetof(IComponentVtbl, initialize) == slot(3));
static_assert(offsetof(IComponentVtbl, terminate) == slot(4));
static_assert(offsetof(IComponentVtbl, getControllerClassId) == slot(5));
static_assert(offsetof(IComponentVtbl, setIoMode) == slot(6));
static_assert(offsetof(IComponentVtbl, getBusCount) == slot(7));
static_assert(offsetof(IComponentVtbl, getBusInfo) == slot(8));
static_assert(offsetof(IComponentVtbl, getRoutingInfo) == slot(9));
static_assert(offsetof(IComponentVtbl, activateBus) == slot(10));
static_assert(offsetof(IComponentVtbl, setActive) == slot(11));
static_assert(offsetof(IComponentVtbl, setState) == slot(12));
static_assert(offsetof(IComponentVtbl, getState) == slot(13));
// Eight own slots follow FUnknown's three. There is no initialize or terminate here, so
// setBusArrangements already stands at 3.
static_assert(sizeof(IAudioProcessorVtbl) == slot(11));
static_assert(offsetof(IAudioProcessorVtbl, queryInterface) == slot(0));
static_assert(offsetof(IAudioProcessorVtbl, addRef) == slot(1));
static_assert(offsetof(IAudioProcessorVtbl, release) == slot(2));
static_assert(offsetof(IAudioProcessorVtbl, setBusArrangements) == slot(3));
static_assert(offsetof(IAudioProcessorVtbl, getBusArrangement) == slot(4));
static_assert(offsetof(IAudioProcessorVtbl, canProcessSampleSize) == slot(5));
static_assert(offsetof(IAudioProcessorVtbl, getLatencySamples) == slot(6));
static_assert(offsetof(IAudioProcessorVtbl, setupProcessing) == slot(7));
static_assert(offsetof(IAudioProcessorVtbl, setProcessing) == slot(8));
static_assert(offsetof(IAudioProcessorVtbl, process) == slot(9));
static_assert(offsetof(IAudioProcessorVtbl, getTailSamples) == slot(10));
// Eighteen slots: three of FUnknown, two of the plug-in base and thirteen of its own, ending with
// createView at 17.
static_assert(sizeof(IEditControllerVtbl) == slot(18));
static_assert(offsetof(IEditControllerVtbl, queryInterface) == slot(0));
static_assert(offsetof(IEditControllerVtbl, addRef) == slot(1));
static_assert(offsetof(IEditControllerVtbl, release) == slot(2));
static_assert(offsetof(IEditControllerVtbl, initialize) == slot(3));
static_assert(offsetof(IEditControllerVtbl, terminate) == slot(4));
static_assert(offsetof(IEditControllerVtbl, setComponentState) == slot(5));
static_assert(offsetof(IEditControllerVtbl, setState) == slot(6));
static_assert(offsetof(IEditControllerVtbl, getState) == slot(7));
static_assert(offsetof(IEditControllerVtbl, getParameterCount) == slot(8));
static_assert(offsetof(IEditControllerVtbl, getParameterInfo) == slot(9));
static_assert(offsetof(IEditControllerVtbl, getParamStringByValue) == slot(10));
static_assert(offsetof(IEditControllerVtbl, getParamValueByString) == slot(11));
static_assert(offsetof(IEditControllerVtbl, normalizedParamToPlain) == slot(12));
static_assert(offsetof(IEditControllerVtbl, plainParamToNormalized) == slot(13));
static_assert(offsetof(IEditControllerVtbl, getParamNormalized) == slot(14));
static_assert(offsetof(IEditControllerVtbl, setParamNormalized) == slot(15));
static_assert(offsetof(IEditControllerVtbl, setComponentHandler) == slot(16));
static_assert(offsetof(IEditControllerVtbl, createView) == slot(17));
// Twelve own slots from 3 to 14. A new method cannot be added in the middle without moving those
// after it, which these pins would reject.
static_assert(sizeof(IUnitInfoVtbl) == slot(15));
static_assert(offsetof(IUnitInfoVtbl, queryInterface) == slot(0));
static_assert(offsetof(IUnitInfoVtbl, addRef) == slot(1));
static_assert(offsetof(IUnitInfoVtbl, release) == slot(2));
static_assert(offsetof(IUnitInfoVtbl, getUnitCount) == slot(3));
static_assert(offsetof(IUnitInfoVtbl, getUnitInfo) == slot(4));
static_assert(offsetof(IUnitInfoVtbl, getProgramListCount) == slot(5));
static_assert(offsetof(IUnitInfoVtbl, getProgramListInfo) == slot(6));
static_assert(offsetof(IUnitInfoVtbl, getProgramName) == slot(7));
static_assert(offsetof(IUnitInfoVtbl, getProgramInfo) == slot(8));
static_assert(offsetof(IUnitInfoVtbl, hasProgramPitchNames) == slot(9));
static_assert(offsetof(IUnitInfoVtbl, getProgramPitchName) == slot(10));
static_assert(offsetof(IUnitInfoVtbl, getSelectedUnit) == slot(11));
static_assert(offsetof(IUnitInfoVtbl, selectUnit) == slot(12));
static_assert(offsetof(IUnitInfoVtbl, getUnitByBus) == slot(13));
static_assert(offsetof(IUnitInfoVtbl, setUnitProgramData) == slot(14));
// Three own slots follow the common head, so the table ends at slot 5.
static_assert(sizeof(IProgramListDataVtbl) == slot(6));
static_assert(offsetof(IProgramListDataVtbl, queryInterface) == slot(0));
static_assert(offsetof(IProgramListDataVtbl, addRef) == slot(1));
static_assert(offsetof(IProgramListDataVtbl, release) == slot(2));
static_assert(offsetof(IProgramListDataVtbl, programDataSupported) == slot(3));
static_assert(offsetof(IProgramListDataVtbl, getProgramData) == slot(4));
static_assert(offsetof(IProgramListDataVtbl, setProgramData) == slot(5));
static_assert(sizeof(IProcessContextRequirementsVtbl) == slot(4));
static_assert(offsetof(IProcessContextRequirementsVtbl, queryInterface) == slot(0));
static_assert(offsetof(IProcessContextRequirementsVtbl, addRef) == slot(1));
static_assert(offsetof(IProcessContextRequirementsVtbl, release) == slot(2));
static_assert(offsetof(IProcessContextRequirementsVtbl, getProcessContextRequirements) == slot(3));
// This table belongs to the host, and the plug-in calls through it. A wrong position would
// therefore misdirect the plug-in's own calls, for example a read landing in write.
static_assert(sizeof(IBStreamVtbl) == slot(7));
static_assert(offsetof(IBStreamVtbl, queryInterface) == slot(0));
static_assert(offsetof(IBStreamVtbl, addRef) == slot(1));
static_assert(offsetof(IBStreamVtbl, release) == slot(2));
static_assert(offsetof(IBStreamVtbl, read) == slot(3));
static_assert(offsetof(IBStreamVtbl, write) == slot(4));
static_assert(offsetof(IBStreamVtbl, seek) == slot(5));
static_assert(offsetof(IBStreamVtbl, tell) == slot(6));
// The three edit calls stand at 3 to 5 in the order of a gesture, with restartComponent behind
// them.
static_assert(sizeof(IComponentHandlerVtbl) == slot(7));
static_assert(offsetof(IComponentHandlerVtbl, queryInterface) == slot(0));
static_assert(offsetof(IComponentHandlerVtbl, addRef) == slot(1));
static_assert(offsetof(IComponentHandlerVtbl, release) == slot(2));
static_assert(offsetof(IComponentHandlerVtbl, beginEdit) == slot(3));
static_assert(offsetof(IComponentHandlerVtbl, performEdit) == slot(4));
static_assert(offsetof(IComponentHandlerVtbl, endEdit) == slot(5));
static_assert(offsetof(IComponentHandlerVtbl, restartComponent) == slot(6));
static_assert(sizeof(IParamValueQueueVtbl) == slot(7));
static_assert(offsetof(IParamValueQueueVtbl, queryInterface) == slot(0));
static_assert(offsetof(IParamValueQueueVtbl, addRef) == slot(1));
static_assert(offsetof(IParamValueQueueVtbl, release) == slot(2));
static_assert(offsetof(IParamValueQueueVtbl, getParameterId) == slot(3));
static_assert(offsetof(IParamValueQueueVtbl, getPointCount) == slot(4));
static_assert(offsetof(IParamValueQueueVtbl, getPoint) == slot(5));
static_assert(offsetof(IParamValueQueueVtbl, addPoint) == slot(6));
static_assert(sizeof(IParameterChangesVtbl) == slot(6));
static_assert(offsetof(IParameterChangesVtbl, queryInterface) == slot(0));
static_assert(offsetof(IParameterChangesVtbl, addRef) == slot(1));
static_assert(offsetof(IParameterChangesVtbl, release) == slot(2));
static_assert(offsetof(IParameterChangesVtbl, getParameterCount) == slot(3));
static_assert(offsetof(IParameterChangesVtbl, getParameterData) == slot(4));
static_assert(offsetof(IParameterChangesVtbl, addParameterData) == slot(5));
// resizeView is the single own slot, directly after release.
static_assert(sizeof(IPlugFrameVtbl) == slot(4));
static_assert(offsetof(IPlugFrameVtbl, queryInterface) == slot(0));
static_assert(offsetof(IPlugFrameVtbl, addRef) == slot(1));
static_assert(offsetof(IPlugFrameVtbl, release) == slot(2));
static_assert(offsetof(IPlugFrameVtbl, resizeView) == slot(3));
// Event handler calls take slots 3 and 4, timer calls 5 and 6.
static_assert(sizeof(IRunLoopVtbl) == slot(7));
static_assert(offsetof(IRunLoopVtbl, queryInterface) == slot(0));
static_assert(offsetof(IRunLoopVtbl, addRef) == slot(1));
static_assert(offsetof(IRunLoopVtbl, release) == slot(2));
static_assert(offsetof(IRunLoopVtbl, registerEventHandler) == slot(3));
static_assert(offsetof(IRunLoopVtbl, unregisterEventHandler) == slot(4));
static_assert(offsetof(IRunLoopVtbl, registerTimer) == slot(5));
static_assert(offsetof(IRunLoopVtbl, unregisterTimer) == slot(6));
// Twelve own slots behind FUnknown's three: isPlatformTypeSupported is the first at 3 and
// checkSizeConstraint the last at 14.
static_assert(sizeof(IPlugViewVtbl) == slot(15));
static_assert(offsetof(IPlugViewVtbl, isPlatformTypeSupported) == slot(3));
static_assert(offsetof(IPlugViewVtbl, getSize) == slot(9));
static_assert(offsetof(IPlugViewVtbl, setFrame) == slot(12));
static_assert(offsetof(IPlugViewVtbl, checkSizeConstraint) == slot(14));
// A separate table with its own FUnknown head, which is why the view needs a second table pointer
// to offer it.
static_assert(sizeof(IPlugViewContentScaleSupportVtbl) == slot(4));
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, setContentScaleFactor) == slot(3));
static_assert(sizeof(ViewRect) == 16);
// onTimer at slot 3 is the one call the host's run loop makes besides reference counting and
// queries.
static_assert(sizeof(ITimerHandlerVtbl) == slot(4));
static_assert(offsetof(ITimerHandlerVtbl, queryInterface) == slot(0));
static_assert(offsetof(ITimerHandlerVtbl, addRef) == slot(1));
static_assert(offsetof(ITimerHandlerVtbl, release) == slot(2));
static_assert(offsetof(ITimerHandlerVtbl, onTimer) == slot(3));

}  // namespace dizirev::plugin::vst3
