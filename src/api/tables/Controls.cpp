// The control tables. Each getter hands out the node of one accessor of a control object; the getters are rows.

#include "api/tables/NodeTables.h"
#include "foundation/utils/NeverDestroyed.h"

#include <mutex>
#include <tuple>

namespace Korva::GenICam::Tables {

/// A control keeps its camera, which a rediscovery of an open camera would otherwise let go.
struct ControlFields {
    // No getter reads this. It is here for the ownership alone, so it is not a leftover to remove.
    ICameraPtr camera;
};

// The body of all eight control tables; only the control interface differs between them.
template <class Control>
using ControlBody = TBody<Control, ControlFields>;

// Ties the table type to the control interface in its body. The accessors in the table's rows must
// be members of that interface, since getter calls them on the body's object; a mismatch does not
// compile.
template <>
struct TKind<GENICAM_AcquisitionControl> {
    using Body = ControlBody<IAcquisitionControl>;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_AcquisitionControl& table);
};

template <>
struct TKind<GENICAM_AnalogControl> {
    using Body = ControlBody<IAnalogControl>;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_AnalogControl& table);
};

template <>
struct TKind<GENICAM_DigitalIOControl> {
    using Body = ControlBody<IDigitalIOControl>;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_DigitalIOControl& table);
};

template <>
struct TKind<GENICAM_ImageFormatControl> {
    using Body = ControlBody<IImageFormatControl>;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_ImageFormatControl& table);
};

template <>
struct TKind<GENICAM_ISPControl> {
    using Body = ControlBody<IISPControl>;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_ISPControl& table);
};

template <>
struct TKind<GENICAM_DeviceControl> {
    using Body = ControlBody<IDeviceControl>;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_DeviceControl& table);
};

template <>
struct TKind<GENICAM_TransportLayerControl> {
    using Body = ControlBody<ITransportLayerControl>;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_TransportLayerControl& table);
};

// The one control here without getter rows: its slots take arguments or return plain numbers, so
// they are written as functions of their own and go through userSet.
template <>
struct TKind<GENICAM_UserSetControl> {
    using Body = ControlBody<IUserSetControl>;
    static constexpr const char* nullTable = "input param is invalid.";
    static void fill(GENICAM_UserSetControl& table);
};

namespace {

/// One getter: its slot, the accessor that it calls, its name in the log, and what it logs for a table without body.
template <class Table, class Result, class Control, class Node>
struct TGetter {
    using TableType = Table;
    using NodeType = Node;

    // A pointer to a data member of the table, where that member is itself a function pointer. It
    // says which slot to fill, and its type gives Table and Result.
    Result (*Table::*slot)(Table*);
    // Gives Control and Node by deduction, so a row never names its template arguments.
    Node (Control::*accessor)();
    const char* name;
    // Used by rows that give three values. A row may also give nullptr, and getter then logs
    // nothing for a missing body.
    const char* noBody = "pCameraBody is null.";

    // Catches at compile time a row that pairs a slot with the accessor of another kind of node,
    // such as an integer slot with an enumeration accessor. Two nodes of the same kind that are
    // swapped still compile.
    static_assert(std::is_same_v<Result, NodeTableOf<Node>>, "the slot's node table is not the accessor's node");
};

// std::get on the constant tuple yields a const reference; both are stripped so that the row's
// member types can be named.
template <const auto& Rows, size_t Index>
using RowOf = std::remove_cvref_t<decltype(std::get<Index>(Rows))>;

// The function that a slot points to, one instance for each row. A slot receives nothing but the
// table, so the row has to be part of the function's type: index 1 of AcquisitionGetters, for
// example, is a separate function that calls acquisitionFrameRate. Whatever fails, the caller gets
// an empty node table by value and not an error code.
template <const auto& Rows, size_t Index>
NodeTableOf<typename RowOf<Rows, Index>::NodeType> getter(typename RowOf<Rows, Index>::TableType* thiz)
{
    const auto& row = std::get<Index>(Rows);
    // Built from the row's name, since all the getters share this one template and its own name
    // would not tell them apart in the log.
    const DUzEre::CallSite site = slotSite(row.name);
    if (!thiz) {
        logError(site, "thiz is null.");
        return {};
    }
    auto* body = bodyOf(thiz);
    if (!body) {
        // Null in the blackLevelSelector row, which returns its empty table without a log line.
        if (row.noBody)
            logError(site, row.noBody);
        return {};
    }
    // The type has to be written out, because the {} given as the failure value has none to deduce
    // from.
    return guarded<NodeTableOf<typename RowOf<Rows, Index>::NodeType>>(
        {},
        [&] {
            // A copy of the shared pointer, which keeps the control object for the whole accessor
            // call even if the body lets go of it meanwhile. It is not tested for null: prepare in
            // createControl answers false when there is no object.
            const auto control = body->object;
            return handOut((control.get()->*row.accessor)());
        },
        site);
}

// Writes one slot for each row. For the four rows of DigitalIOGetters the sequence is 0 to 3, and
// the fold expands to four assignments. Slots that no row names are left as they were.
template <const auto& Rows, class Table>
void fillGetters(Table& table)
{
    [&]<size_t... Index>(std::index_sequence<Index...>)
    {
        ((table.*(std::get<Index>(Rows).slot) = &getter<Rows, Index>), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(Rows)>>>());
}

using Acquisition = IAcquisitionControl;
using AcquisitionTable = GENICAM_AcquisitionControl;
constexpr const char* NoAcquisitionBody = "pAcquisitionCtrlBody is null.";
// The order of the rows has no meaning, as each names its own slot. A new getter needs only a new
// row: the index sequence takes its length from the tuple.
constexpr std::tuple AcquisitionGetters{
    TGetter{&AcquisitionTable::acquisitionFrameCount, &Acquisition::acquisitionFrameCount, "acquisitionFrameCount",
            NoAcquisitionBody},
    TGetter{&AcquisitionTable::acquisitionFrameRate, &Acquisition::acquisitionFrameRate, "acquisitionFrameRate",
            NoAcquisitionBody},
    TGetter{&AcquisitionTable::acquisitionFrameRateEnable, &Acquisition::acquisitionFrameRateEnable,
            "acquisitionFrameRateEnable", NoAcquisitionBody},
    TGetter{&AcquisitionTable::acquisitionMode, &Acquisition::acquisitionMode, "acquisitionMode", NoAcquisitionBody},
    TGetter{&AcquisitionTable::exposureAuto, &Acquisition::exposureAuto, "exposureAuto", NoAcquisitionBody},
    TGetter{&AcquisitionTable::exposureMode, &Acquisition::exposureMode, "exposureMode", NoAcquisitionBody},
    TGetter{&AcquisitionTable::exposureTime, &Acquisition::exposureTime, "exposureTime", NoAcquisitionBody},
    TGetter{&AcquisitionTable::triggerActivation, &Acquisition::triggerActivation, "triggerActivation",
            NoAcquisitionBody},
    TGetter{&AcquisitionTable::triggerDelay, &Acquisition::triggerDelay, "triggerDelay", NoAcquisitionBody},
    TGetter{&AcquisitionTable::triggerMode, &Acquisition::triggerMode, "triggerMode", NoAcquisitionBody},
    TGetter{&AcquisitionTable::triggerSelector, &Acquisition::triggerSelector, "triggerSelector", NoAcquisitionBody},
    TGetter{&AcquisitionTable::triggerSource, &Acquisition::triggerSource, "triggerSource", NoAcquisitionBody},
    TGetter{&AcquisitionTable::triggerSoftware, &Acquisition::triggerSoftware, "triggerSoftware", NoAcquisitionBody},
};

using Analog = IAnalogControl;
using AnalogTable = GENICAM_AnalogControl;
constexpr const char* NoAnalogBody = "pAnalogCtrlBody is null.";
// The first row differs from the rest: its nullptr is given on purpose in place of the default
// text, and turns the message off.
constexpr std::tuple AnalogGetters{
    TGetter{&AnalogTable::blackLevelSelector, &Analog::blackLevelSelector, "blackLevelSelector", nullptr},
    TGetter{&AnalogTable::blackLevelAuto, &Analog::blackLevelAuto, "blackLevelAuto", NoAnalogBody},
    TGetter{&AnalogTable::blackLevel, &Analog::blackLevel, "blackLevel", NoAnalogBody},
    TGetter{&AnalogTable::gainAuto, &Analog::gainAuto, "gainAuto", NoAnalogBody},
    TGetter{&AnalogTable::gainRaw, &Analog::gainRaw, "gainRaw", NoAnalogBody},
    TGetter{&AnalogTable::gamma, &Analog::gamma, "gamma", NoAnalogBody},
    TGetter{&AnalogTable::balanceRatioSelector, &Analog::balanceRatioSelector, "balanceRatioSelector", NoAnalogBody},
    TGetter{&AnalogTable::balanceWhiteAuto, &Analog::balanceWhiteAuto, "balanceWhiteAuto", NoAnalogBody},
    TGetter{&AnalogTable::balanceRatio, &Analog::balanceRatio, "balanceRatio", NoAnalogBody},
};

using DigitalIO = IDigitalIOControl;
using DigitalIOTable = GENICAM_DigitalIOControl;
// These rows leave out the fourth value and so log the default, "pCameraBody is null.".
constexpr std::tuple DigitalIOGetters{
    TGetter{&DigitalIOTable::lineSelector, &DigitalIO::lineSelector, "lineSelector"},
    TGetter{&DigitalIOTable::lineDebouncerTimeAbs, &DigitalIO::lineDebouncerTimeAbs, "lineDebouncerTimeAbs"},
    TGetter{&DigitalIOTable::userOutputSelector, &DigitalIO::userOutputSelector, "userOutputSelector"},
    TGetter{&DigitalIOTable::userOutputValue, &DigitalIO::userOutputValue, "userOutputValue"},
};

using ImageFormat = IImageFormatControl;
using ImageFormatTable = GENICAM_ImageFormatControl;
constexpr std::tuple ImageFormatGetters{
    TGetter{&ImageFormatTable::height, &ImageFormat::height, "height"},
    TGetter{&ImageFormatTable::width, &ImageFormat::width, "width"},
    TGetter{&ImageFormatTable::offsetX, &ImageFormat::offsetX, "offsetX"},
    TGetter{&ImageFormatTable::offsetY, &ImageFormat::offsetY, "offsetY"},
    TGetter{&ImageFormatTable::pixelFormat, &ImageFormat::pixelFormat, "pixelFormat"},
    TGetter{&ImageFormatTable::reverseX, &ImageFormat::reverseX, "reverseX"},
    TGetter{&ImageFormatTable::reverseY, &ImageFormat::reverseY, "reverseY"},
};

using ISP = IISPControl;
using ISPTable = GENICAM_ISPControl;
// Logged for hue and saturation only; the other five rows below keep the default text.
constexpr const char* NoISPBody = "pISPControlBody is null.";
constexpr std::tuple ISPGetters{
    TGetter{&ISPTable::brightness, &ISP::brightness, "brightness"},
    TGetter{&ISPTable::sharpness, &ISP::sharpness, "sharpness"},
    TGetter{&ISPTable::sharpnessAuto, &ISP::sharpnessAuto, "sharpnessAuto"},
    TGetter{&ISPTable::sharpnessEnable, &ISP::sharpnessEnable, "sharpnessEnable"},
    TGetter{&ISPTable::contrast, &ISP::contrast, "contrast"},
    TGetter{&ISPTable::hue, &ISP::hue, "hue", NoISPBody},
    TGetter{&ISPTable::saturation, &ISP::saturation, "saturation", NoISPBody},
};

// A tuple of a single row, so that fillGetters treats it like the longer lists.
constexpr std::tuple DeviceGetters{
    TGetter{&GENICAM_DeviceControl::deviceUserID, &IDeviceControl::deviceUserID, "deviceUserID"},
};

constexpr std::tuple TransportLayerGetters{
    TGetter{&GENICAM_TransportLayerControl::gevSCPD, &ITransportLayerControl::gevSCPD, "gevSCPD"},
};

// The user-set control's operations.

template <class Result, class Operation>
Result userSet(GENICAM_UserSetControl* thiz, Result failure, Operation operation, DUzEre::CallSite site = {})
{
    // Logs by itself, with one text for a null table and another for a missing body, so the
    // failure value is returned without a further message.
    auto* body = bodyFor(thiz, "thiz is null.", "input param is invalid.", site);
    if (!body)
        return failure;
    // Result is deduced from the failure value, so the operation must return that same type: int
    // for the functions that answer 0 or -1, uint32_t for getCurrentUserSet.
    return guarded(
        failure,
        [&] {
            // Copied for the same reason as in getter: the control has to last until the operation
            // ends.
            const IUserSetControlPtr control = body->object;
            return operation(*control);
        },
        site);
}

// A refusal by the control gives -1 without a log line here, unlike a null table or a missing
// body. The other operations that answer 0 or -1 do the same.
int restoreDefault(GENICAM_UserSetControl* thiz)
{
    return userSet(thiz, -1, [](IUserSetControl& control) { return control.restoreDefault() ? 0 : -1; });
}

// The number is cast to the enumeration without a range check of its own; the control's answer
// decides between 0 and -1.
int setCurrentUserSet(GENICAM_UserSetControl* thiz, uint32_t configSet)
{
    return userSet(thiz, -1, [&](IUserSetControl& control) {
        return control.setCurrentUserSet(static_cast<IUserSetControl::EConfigSet>(configSet)) ? 0 : -1;
    });
}

int saveUserSet(GENICAM_UserSetControl* thiz, uint32_t configSet)
{
    return userSet(thiz, -1, [&](IUserSetControl& control) {
        return control.saveUserSet(static_cast<IUserSetControl::EConfigSet>(configSet)) ? 0 : -1;
    });
}

// There is no room for -1 in the result, so configSetInvalid stands for a failed call. A caller
// cannot tell it from a control that itself answers configSetInvalid.
uint32_t getCurrentUserSet(GENICAM_UserSetControl* thiz)
{
    constexpr auto invalid = static_cast<uint32_t>(IUserSetControl::configSetInvalid);
    return userSet(thiz, invalid,
                   [](IUserSetControl& control) { return static_cast<uint32_t>(control.getCurrentUserSet()); });
}

// Not a truth value: 0 means available, and -1 means either unavailable or a failed call. Using
// the result directly as a condition would turn its meaning round.
int isAvailable(GENICAM_UserSetControl* thiz)
{
    return userSet(thiz, -1, [](IUserSetControl& control) { return control.isAvailable() ? 0 : -1; });
}

/// The factory of a control: `make` is the CSystem maker of its object.
template <class Table, class Info, class Control>
int createControl(Info* info, Table** out, Memory::TSharedPtr<Control> (CSystem::*make)(const ICameraPtr&),
                  FactoryTexts texts, DUzEre::CallSite site = {})
{
    // Handed to createTable, which supplies the camera and the new body. The captures are
    // references, which is enough because createTable is called within this function.
    const auto prepare = [&](const ICameraPtr& camera, ControlBody<Control>& body) {
        // Calls whichever maker the factory chose, through the pointer to a member of CSystem.
        body.object = (CSystem::getInstance().*make)(camera);
        body.fields.camera = camera;
        if (!body.object)
            logError(site, "alloc memory fail.");
        // False when the maker gave nothing, so that a table is not handed out around an empty
        // control. The getters and userSet rely on this, as they use the object untested.
        return static_cast<bool>(body.object);
    };
    return createTable(info, out, prepare, texts, site);
}

// Replaces one text and leaves the others at the defaults of FactoryTexts. The factories that pass
// {} keep all the defaults, so the two groups differ in what they log and not in how they make a
// table.
constexpr FactoryTexts MallocTexts{.tableMemory = "malloc memory fail."};

} // namespace

// Rows is given by hand and the table type is deduced. Passing another control's rows does not
// compile, as their slots are members of another table type.
void TKind<GENICAM_AcquisitionControl>::fill(GENICAM_AcquisitionControl& table)
{
    fillGetters<AcquisitionGetters>(table);
}

void TKind<GENICAM_AnalogControl>::fill(GENICAM_AnalogControl& table)
{
    fillGetters<AnalogGetters>(table);
}

void TKind<GENICAM_DigitalIOControl>::fill(GENICAM_DigitalIOControl& table)
{
    fillGetters<DigitalIOGetters>(table);
}

void TKind<GENICAM_ImageFormatControl>::fill(GENICAM_ImageFormatControl& table)
{
    fillGetters<ImageFormatGetters>(table);
}

void TKind<GENICAM_ISPControl>::fill(GENICAM_ISPControl& table)
{
    fillGetters<ISPGetters>(table);
}

void TKind<GENICAM_DeviceControl>::fill(GENICAM_DeviceControl& table)
{
    fillGetters<DeviceGetters>(table);
}

void TKind<GENICAM_TransportLayerControl>::fill(GENICAM_TransportLayerControl& table)
{
    fillGetters<TransportLayerGetters>(table);
}

// Assigned one by one because these functions have differing signatures and return no nodes, which
// the getter rows cannot express.
void TKind<GENICAM_UserSetControl>::fill(GENICAM_UserSetControl& table)
{
    table.restoreDefault = &restoreDefault;
    table.setCurrentUserSet = &setCurrentUserSet;
    table.saveUserSet = &saveUserSet;
    table.getCurrentUserSet = &getCurrentUserSet;
    table.isAvailable = &isAvailable;
}

} // namespace Korva::GenICam::Tables

using namespace Korva;
using namespace Korva::GenICam;
using namespace Korva::GenICam::Tables;

namespace {

/// Two factories make one table at a time.
template <class Tag>
std::mutex& factoryMutex()
{
    // Each Tag has its own instance of this function and so its own mutex: making a digital I/O
    // control does not wait for a device control. The language makes the first initialisation of a
    // local static thread-safe.
    static NeverDestroyed<std::mutex> mutex;
    return *mutex;
}

} // namespace

int GENICAM_createAcquisitionControl(GENICAM_AcquisitionControlInfo* pAcquisitionControlInfo,
                                     GENICAM_AcquisitionControl** ppAcquisitionControl)
{
    return createControl(pAcquisitionControlInfo, ppAcquisitionControl, &CSystem::createAcquisitionControl,
                         MallocTexts);
}

int GENICAM_createAnalogControl(GENICAM_AnalogControlInfo* pAnalogControlInfo, GENICAM_AnalogControl** ppAnalogControl)
{
    // The order matters: the info pointer is tested before pCamera is read through it. Only the
    // first problem is reported, so with both arguments null the log names pAnalogControlInfo.
    const char* invalid = !pAnalogControlInfo            ? "input pAnalogControlInfo is null."
                          : !ppAnalogControl             ? "input ppAnalogControl is null."
                          : !pAnalogControlInfo->pCamera ? "input pAnalogControlInfo pCamera is null."
                                                         : nullptr;
    // Done ahead of createControl so that each bad argument gets a message that names it.
    if (invalid) {
        logError({}, invalid);
        return -1;
    }
    return createControl(pAnalogControlInfo, ppAnalogControl, &CSystem::createAnalogControl, MallocTexts);
}

int GENICAM_createDigitalIOControl(GENICAM_DigitalIOControlInfo* pDigitalIOControlInfo,
                                   GENICAM_DigitalIOControl** ppDigitalIOControl)
{
    // pCamera comes last, because the short circuit keeps it from being read through a null info
    // pointer.
    if (!pDigitalIOControlInfo || !ppDigitalIOControl || !pDigitalIOControlInfo->pCamera) {
        logError({}, "input param is invalid.");
        return -1;
    }
    // Taken after the checks, so an invalid call returns without waiting. It is held until
    // createControl has returned, which covers both the making of the control and the filling of
    // the table.
    const std::lock_guard lock(factoryMutex<GENICAM_DigitalIOControl>());
    return createControl(pDigitalIOControlInfo, ppDigitalIOControl, &CSystem::createDigitalIOControl, MallocTexts);
}

int GENICAM_createImageFormatControl(GENICAM_ImageFormatControlInfo* pImageFormatControlInfo,
                                     GENICAM_ImageFormatControl** ppImageFormatControl)
{
    return createControl(pImageFormatControlInfo, ppImageFormatControl, &CSystem::createImageFormatControl, {});
}

int GENICAM_createISPControl(GENICAM_ISPControlInfo* pISPControlInfo, GENICAM_ISPControl** ppISPControl)
{
    return createControl(pISPControlInfo, ppISPControl, &CSystem::createISPControl, {});
}

// Follows the same steps as the digital I/O factory, under a mutex of its own.
int GENICAM_createDeviceControl(GENICAM_DeviceControlInfo* pDeviceControlInfo, GENICAM_DeviceControl** ppDeviceControl)
{
    if (!pDeviceControlInfo || !ppDeviceControl || !pDeviceControlInfo->pCamera) {
        logError({}, "input param is invalid.");
        return -1;
    }
    const std::lock_guard lock(factoryMutex<GENICAM_DeviceControl>());
    return createControl(pDeviceControlInfo, ppDeviceControl, &CSystem::createDeviceControl, MallocTexts);
}

int GENICAM_createTransportLayerControl(GENICAM_TransportLayerControlInfo* pTransportLayerControlInfo,
                                        GENICAM_TransportLayerControl** ppTransportLayerControl)
{
    return createControl(pTransportLayerControlInfo, ppTransportLayerControl, &CSystem::createTransportLayerControl,
                         {});
}

// Makes its table through the same createControl as the getter tables; only the slots put in by
// fill are of another kind.
int GENICAM_createUserSetControl(GENICAM_UserSetControlInfo* pUserSetControlInfo,
                                 GENICAM_UserSetControl** ppUserSetControl)
{
    return createControl(pUserSetControlInfo, ppUserSetControl, &CSystem::createUserSetControl, {});
}
