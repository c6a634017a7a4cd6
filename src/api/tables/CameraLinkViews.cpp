// The tables of the CameraLink views: what a camera on a CameraLink port reports, and the frame grabber behind it.

#include "api/tables/Table.h"
#include "qxsdk/genicam/CLCamera.h"
#include "qxsdk/genicam/CLInterface.h"

#include <cstring>

namespace Korva::GenICam::Tables {

// Fills two tables of C function pointers over the ICLCamera and ICLInterface views of a camera. A
// factory at the end of the file has prepareView store the view in the table's body, and fill puts
// the functions into the slots. Each call then goes from the table through viewFor to the view,
// and runs inside guarded with a failure value of its own. The view may be null, so it is tested
// on each call and not when the table is made. Texts come back through buffers in the body,
// numbered per getter.
template <>
struct TKind<GENICAM_CLCamera> {
    using Body = TBody<ICLCamera, TTexts<5>>;
    // Has two spaces, unlike the "thiz is null." that viewFor passes to bodyFor; the two are
    // separate messages.
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_CLCamera& table);
};

// The three text buffers belong to getDescription, getVendorName and getPortId, as numbers 0 to 2.
// A further text getter needs a larger count here and a number of its own, or it would share a
// buffer with another getter.
template <>
struct TKind<GENICAM_CLInterface> {
    using Body = TBody<ICLInterface, TTexts<3>>;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_CLInterface& table);
};

namespace {

// Held as int32_t so that both branches in getInterfaceType have one type.
constexpr int32_t NoBoard = ICLInterface::typeNoBoard;

/// The view of a table that has one; null, after logging, otherwise. The table is made for any camera, so a view may be
/// missing.
template <class Table>
auto* viewFor(Table* thiz, DUzEre::CallSite site)
{
    auto* body = bodyFor(thiz, "thiz is null.", "input param is invalid.", site);
    // A body without a view is the normal state for a camera of another technology. It is logged
    // here because bodyFor has found nothing to complain about.
    if (body && !body->object) {
        logError(site, "input param is invalid.");
        // The null is given the pointer's type because the return type is deduced: a plain nullptr
        // would not agree with the other return.
        return decltype(body->object.get())(nullptr);
    }
    return body ? body->object.get() : nullptr;
}

/// A text of the view, in the body's buffer `buffer`. `nullText` is logged when the view has none.
template <class Table, class View>
const char* text(Table* thiz, size_t buffer, const char* (View::*getter)(), const char* nullText,
                 DUzEre::CallSite site = {})
{
    View* view = viewFor(thiz, site);
    if (!view)
        return nullptr;
    // The result type is spelled out, as a bare nullptr has the type std::nullptr_t.
    return guarded<const char*>(
        nullptr,
        [&]() -> const char* {
            const char* value = (view->*getter)();
            // Tested before keepText, so that a missing text is logged under the getter's own name
            // and leaves the buffer as it was.
            if (!value) {
                logError(site, nullText);
                return nullptr;
            }
            return keepText(bodyOf(thiz)->fields.texts[buffer], value);
        },
        site);
}

/// An operation of the interface view that answers a bool; `complaint` is logged when it answers false.
template <class Operation>
int operate(GENICAM_CLInterface* thiz, const char* complaint, Operation operation, DUzEre::CallSite site = {})
{
    ICLInterface* view = viewFor(thiz, site);
    if (!view)
        return -1;
    return guarded(
        -1,
        [&] {
            // Turns the view's true into 0 and its false into -1, the same -1 that a missing view
            // gives; only the log tells them apart.
            if (operation(*view))
                return 0;
            logError(site, complaint);
            return -1;
        },
        site);
}

const char* getVenderName(GENICAM_CLCamera* thiz)
{
    return text(thiz, 0, &ICLCamera::getVenderName, "getVenderName return NULL.");
}

const char* getModelName(GENICAM_CLCamera* thiz)
{
    return text(thiz, 1, &ICLCamera::getModelName, "getModelName return NULL.");
}

const char* getManufactureInfo(GENICAM_CLCamera* thiz)
{
    return text(thiz, 2, &ICLCamera::getManufactureInfo, "getManufactureInfo return NULL.");
}

const char* getVersion(GENICAM_CLCamera* thiz)
{
    return text(thiz, 3, &ICLCamera::getVersion, "getVersion return NULL.");
}

const char* getSerialNum(GENICAM_CLCamera* thiz)
{
    return text(thiz, 4, &ICLCamera::getSerialNum, "getSerialNum return NULL.");
}

const char* getDescription(GENICAM_CLInterface* thiz)
{
    return text(thiz, 0, &ICLInterface::getDescription, "getDescription return NULL.");
}

const char* getVendorName(GENICAM_CLInterface* thiz)
{
    return text(thiz, 1, &ICLInterface::getVendorName, "getVendorName return NULL.");
}

const char* getPortId(GENICAM_CLInterface* thiz)
{
    return text(thiz, 2, &ICLInterface::getPortId, "getPortId return NULL.");
}

// Has no error code: NoBoard is the answer for a missing view and also for an interface that
// reports no board.
int32_t getInterfaceType(GENICAM_CLInterface* thiz)
{
    ICLInterface* view = viewFor(thiz, {});
    return view ? guarded<int32_t>(NoBoard, [&] { return view->getInterfaceType(); }) : NoBoard;
}

int setBoardConfig(GENICAM_CLInterface* thiz, uint16_t first, uint16_t second, const char* pConfigFile)
{
    // A null thiz is let through on purpose, so that viewFor reports it. With both pointers null,
    // the log therefore names the table and not the file.
    if (thiz && !pConfigFile) {
        logError({}, "pConfigFile is null.");
        return -1;
    }
    return operate(thiz, "setBoardConfig fail.",
                   [&](ICLInterface& view) { return view.setBoardConfig(first, second, pConfigFile); });
}

int getParamValue(GENICAM_CLInterface* thiz, uint32_t paramName, uint32_t* pValue)
{
    if (thiz && !pValue) {
        logError({}, "input param is invalid.");
        return -1;
    }
    return operate(thiz, "getParamValue fail.", [&](ICLInterface& view) {
        // Read into a local first, so the caller's value changes only when the view answers true.
        uint32_t value = 0;
        if (!view.getParamValue(static_cast<ICLInterface::EParamName>(paramName), value))
            return false;
        *pValue = value;
        return true;
    });
}

int setParamValue(GENICAM_CLInterface* thiz, uint32_t paramName, uint32_t value)
{
    return operate(thiz, "setParamValue fail.", [&](ICLInterface& view) {
        return view.setParamValue(static_cast<ICLInterface::EParamName>(paramName), value);
    });
}

int setInterfaceType(GENICAM_CLInterface* thiz, int32_t interfaceType)
{
    return operate(thiz, "setInterfaceType fail.", [&](ICLInterface& view) {
        return view.setInterfaceType(static_cast<ICLInterface::EInterfaceType>(interfaceType));
    });
}

/// The fields of the caller's record that a board of this type uses, and zeros for the others.
ICLInterface::_InterfaceInfo boardConfig(int32_t type, const GENICAM_CLBoardConfig& given, DUzEre::CallSite site)
{
    ICLInterface::_InterfaceInfo config{};
    // Type 3 takes all three fields and type 7 or 22 takes the first and third, with second set to
    // 0. Type 15 is in neither group: it is logged, and the record stays all zeros.
    const bool usesAll = (type >= 0 && type <= 4) || (type >= 10 && type <= 14);
    const bool usesFirstAndThird = (type >= 5 && type <= 9) || (type >= 20 && type <= 24);
    if (usesAll || usesFirstAndThird) {
        config.first = given.first;
        config.second = usesAll ? given.second : 0;
        config.third = given.third;
    } else {
        QX_LOG_AT(site, DUzEre::priorityError, "Board(%d) is not support.", static_cast<int>(type));
    }
    return config;
}

int setBoardConfigEx(GENICAM_CLInterface* thiz, const GENICAM_CLBoardConfig* interfaceInfo)
{
    const DUzEre::CallSite site;
    // Must come before operate, whose lambda dereferences interfaceInfo.
    if (thiz && !interfaceInfo) {
        logError(site, "interfaceInfo is null.");
        return -1;
    }
    return operate(thiz, "setBoardConfigEx fail.", [&](ICLInterface& view) {
        // The type is asked of the view on each call, so a preceding setInterfaceType can change
        // which fields are passed on.
        ICLInterface::_InterfaceInfo config = boardConfig(view.getInterfaceType(), *interfaceInfo, site);
        return view.setBoardConfigEx(config);
    });
}

/// Makes the view for the body. A camera of another technology has none, and its table is made all the same.
bool prepareView(const ICameraPtr& camera, auto& body)
{
    // The view class is read off the body's pointer type, so one function serves both tables:
    // ICLCamera for the camera's body, ICLInterface for the interface's.
    body.object = std::remove_pointer_t<decltype(body.object.get())>::getInstance(camera);
    // True even for a null view, which viewFor then reports on each call.
    return true;
}

} // namespace

void TKind<GENICAM_CLCamera>::fill(GENICAM_CLCamera& table)
{
    table.getVenderName = &getVenderName;
    table.getModelName = &getModelName;
    table.getManufactureInfo = &getManufactureInfo;
    table.getVersion = &getVersion;
    table.getSerialNum = &getSerialNum;
}

// Sets function pointers only; the table's link to its body is not made here.
void TKind<GENICAM_CLInterface>::fill(GENICAM_CLInterface& table)
{
    table.getDescription = &getDescription;
    table.getVendorName = &getVendorName;
    table.getPortId = &getPortId;
    table.getInterfaceType = &getInterfaceType;
    table.setBoardConfig = &setBoardConfig;
    table.getParamValue = &getParamValue;
    table.setParamValue = &setParamValue;
    table.setInterfaceType = &setInterfaceType;
    table.setBoardConfigEx = &setBoardConfigEx;
}

} // namespace Korva::GenICam::Tables

using namespace Korva::GenICam;
using namespace Korva::GenICam::Tables;

int GENICAM_createCLCamera(GENICAM_CLCameraInfo* pCLCameraInfo, GENICAM_CLCamera** ppCLCamera)
{
    // The lambda is needed because prepareView is a template and cannot be passed by name alone.
    return createTable(pCLCameraInfo, ppCLCamera, [](auto& camera, auto& body) { return prepareView(camera, body); });
}

int GENICAM_createCLInterface(GENICAM_CLInterfaceInfo* pCLInterfaceInfo, GENICAM_CLInterface** ppCLInterface)
{
    return createTable(pCLInterfaceInfo, ppCLInterface,
                       [](auto& camera, auto& body) { return prepareView(camera, body); });
}
