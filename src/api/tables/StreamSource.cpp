// The stream-source table: one IStreamSource, its frame procedures, and the counters of its camera.

#include "api/tables/Frame.h"
#include "foundation/utils/NeverDestroyed.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Korva::GenICam::Tables {
namespace {

/// Calls the application's procedure with each frame that the stream delivers. The stream's copy of the callable keeps
/// it alive while the stream may still call it.
struct CStreamSourceCallBack {
    // An attach sets one of the two procedures and leaves the other null; onCallBack decides by
    // that which to call.
    GENICAM_FrameArgProc proc = nullptr;
    GENICAM_FrameArgProcEx procEx = nullptr;
    void* user = nullptr;

    void onCallBack(const CFrame& frame);
};

using CallbackPtr = Memory::TSharedPtr<CStreamSourceCallBack>;

// Both attaching and detaching build their callable here from the same record, so the one given to
// detachGrabbing has the same method and object as the one attached.
IStreamSource::Proc callableOf(const CallbackPtr& record)
{
    return IStreamSource::Proc(&CStreamSourceCallBack::onCallBack, record);
}

/// The counters of each camera, shared by its stream tables. A record stays readable after its entry is dropped, as
/// the callers may still hold its address.
struct Statistics {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<GENICAM_StreamStatisticsInfo>> byKey;
    std::vector<std::unique_ptr<GENICAM_StreamStatisticsInfo>> retired;
};

Statistics& statistics()
{
    static NeverDestroyed<Statistics> all;
    return *all;
}

/// Guards the procedure records of all tables; held for no call.
std::mutex& callbackMutex()
{
    static NeverDestroyed<std::mutex> mutex;
    return *mutex;
}

} // namespace

struct StreamFields {
    // The camera's key, set once when the table is made. It indexes Statistics::byKey, so that
    // tables of one camera share a record.
    std::string key;
    /// The record of the table's latest attach. Each table keeps its own, so that two tables of one camera never reach
    /// each other's.
    CallbackPtr callback;
};

template <>
struct TKind<GENICAM_StreamSource> {
    using Body = TBody<IStreamSource, StreamFields>;
    static constexpr const char* nullTable = "thiz  is null.";
    static void fill(GENICAM_StreamSource& table);

    // Takes the camera's counters out of use. If another table of the same camera remains, its
    // next getStatisticsInfo starts a new record at a new address, while addresses given out
    // before still point to the old numbers.
    static void lastReleased(Body& body)
    {
        Statistics& all = statistics();
        const std::lock_guard lock(all.mutex);
        const auto entry = all.byKey.find(body.fields.key);
        // There is no entry if the camera's counters were never fetched, or if another table of
        // the camera has already retired them.
        if (entry != all.byKey.end()) {
            // Moving the unique_ptr leaves the record at its address, so pointers held by callers
            // stay good; erase then destroys an empty pointer.
            all.retired.push_back(std::move(entry->second));
            all.byKey.erase(entry);
        }
    }
};

namespace {

using Body = BodyOf<GENICAM_StreamSource>;

// Wraps the frame in a table with count 1 and hands it to the procedure, which from then on owns
// that count and must release the table, during the call or later. Only when neither procedure is
// set is the table released here.
void CStreamSourceCallBack::onCallBack(const CFrame& frame)
{
    // Read before the call: a procedure that detaches itself ends this record.
    const GENICAM_FrameArgProc plain = proc;
    const GENICAM_FrameArgProcEx extended = procEx;
    void* const pUser = user;
    GENICAM_Frame* table = makeFrameTable(frame, slotSite("CStreamSourceCallBack::onCallBack"));
    if (!table)
        return;
    if (plain)
        plain(table);
    else if (extended)
        extended(table, pUser);
    else
        table->release(table);
}

Body* streamFor(GENICAM_StreamSource* thiz, DUzEre::CallSite site = {})
{
    return bodyFor(thiz, "thiz is invalid.", "pStreamSourceBody is null.", site);
}

/// Runs `operation(body)`, which answers 0 or -1, on the table's body, with exceptions contained; -1 without a body.
template <class Operation>
int onStream(GENICAM_StreamSource* thiz, Operation operation, DUzEre::CallSite site = {})
{
    Body* body = streamFor(thiz, site);
    if (!body)
        return -1;
    return guarded(
        -1, [&] { return operation(*body); }, site);
}

/// Runs an operation of the stream that answers a bool; logs `complaint`, if given, when it answers false.
template <class Operation>
int answer(GENICAM_StreamSource* thiz, Operation operation, const char* complaint = nullptr, DUzEre::CallSite site = {})
{
    return onStream(
        thiz,
        [&](Body& body) {
            if (operation(*body.object))
                return 0;
            // startGrabbing, stopGrabbing and isGrabbing pass no complaint, so their false answer
            // gives -1 without a line in the log from here.
            if (complaint)
                logError(site, complaint);
            return -1;
        },
        site);
}

/// A setting that the stream takes as it comes; `format` says "set ...(%d) is failed.".
int setting(GENICAM_StreamSource* thiz, uint32_t value, bool (IStreamSource::*set)(uint32_t), const char* format,
            DUzEre::CallSite site = {})
{
    return onStream(
        thiz,
        [&](Body& body) {
            if ((body.object.get()->*set)(value))
                return 0;
            // The value is shown as a signed int: 4294967295 appears as -1 in the log.
            QX_LOG_AT(site, DUzEre::priorityError, format, static_cast<int>(value));
            return -1;
        },
        site);
}

int startGrabbing(GENICAM_StreamSource* thiz, uint64_t maxImagesGrabbed, uint32_t strategy)
{
    return answer(thiz, [&](IStreamSource& stream) {
        return stream.startGrabbing(maxImagesGrabbed, static_cast<EGrabStrategy>(strategy));
    });
}

int stopGrabbing(GENICAM_StreamSource* thiz)
{
    return answer(thiz, [](IStreamSource& stream) { return stream.stopGrabbing(); });
}

int isGrabbing(GENICAM_StreamSource* thiz)
{
    // 0 means that the stream is grabbing; -1 means that it is not, or that the table has no body.
    return answer(thiz, [](IStreamSource& stream) { return stream.isGrabbing(); });
}

int getFrame(GENICAM_StreamSource* thiz, GENICAM_Frame** ppFrame, uint32_t timeoutMS)
{
    if (!thiz || !ppFrame) {
        logError({}, "input param is invalid.");
        return -1;
    }
    return onStream(thiz, [&](Body& body) {
        // The local frame ends with this call; the table holds its own share, which the caller
        // gives back with release. If the stream delivers no frame, *ppFrame keeps its old value.
        CFrame frame;
        if (!body.object->getFrame(frame, timeoutMS))
            return -1;
        GENICAM_Frame* table = makeFrameTable(frame);
        if (!table)
            return -1;
        *ppFrame = table;
        return 0;
    });
}

/// Makes the table's new record, which replaces its previous one, and attaches it.
int attach(GENICAM_StreamSource* thiz, CStreamSourceCallBack made, DUzEre::CallSite site)
{
    return onStream(
        thiz,
        [&](Body& body) {
            // A new record for each attach: onCallBack reads the fields without a lock, so
            // changing the old record in place could disturb a call that is under way.
            const CallbackPtr record = Memory::makeShared<CStreamSourceCallBack>(made);
            {
                // The record is stored before the stream knows it, so a procedure that is called
                // at once and detaches itself finds it here. The lock ends with the block, because
                // such a procedure needs the same mutex while attachGrabbing may still be running.
                const std::lock_guard lock(callbackMutex());
                body.fields.callback = record;
            }
            return body.object->attachGrabbing(callableOf(record)) ? 0 : -1;
        },
        site);
}

/// Detaches the table's record if `matches(record)` says it is the one meant; `complaint` is logged when it is not.
template <class Matches>
int detach(GENICAM_StreamSource* thiz, Matches matches, const char* complaint, DUzEre::CallSite site)
{
    return onStream(
        thiz,
        [&](Body& body) {
            CallbackPtr record;
            {
                const std::lock_guard lock(callbackMutex());
                // `matches` gets null when nothing is attached. The plain detach lets null pass,
                // which ends in "detachGrabbing fail." below; the extended one refuses it with its
                // own complaint.
                if (!matches(body.fields.callback.get())) {
                    logError(site, complaint);
                    return -1;
                }
                // Taken out under the lock, so of two threads that detach at once only one gets
                // the record. The local pointer then keeps it alive through detachGrabbing, which
                // runs without the lock.
                record = std::exchange(body.fields.callback, nullptr);
            }
            if (record && body.object->detachGrabbing(callableOf(record)))
                return 0;
            logError(site, "detachGrabbing fail.");
            return -1;
        },
        site);
}

int attachGrabbing(GENICAM_StreamSource* thiz, GENICAM_FrameArgProc proc)
{
    return attach(thiz, {.proc = proc}, {});
}

int detachGrabbing(GENICAM_StreamSource* thiz, GENICAM_FrameArgProc proc)
{
    const auto matches = [&](const CStreamSourceCallBack* record) { return !record || record->proc == proc; };
    return detach(thiz, matches, "proc is not attached.", {});
}

int setBufferCount(GENICAM_StreamSource* thiz, uint32_t nSize)
{
    return setting(thiz, nSize, &IStreamSource::setBufferCount, "set bufferCount(%d) is failed.");
}

int attachGrabbingEx(GENICAM_StreamSource* thiz, GENICAM_FrameArgProcEx proc, void* pUser)
{
    return attach(thiz, {.procEx = proc, .user = pUser}, {});
}

int detachGrabbingEx(GENICAM_StreamSource* thiz, GENICAM_FrameArgProcEx proc, void* pUser)
{
    // Both values must agree: after a procedure is attached with user A, detaching it with user B
    // answers -1 and leaves it attached.
    const auto matches = [&](const CStreamSourceCallBack* record) {
        return record && record->procEx == proc && record->user == pUser;
    };
    return detach(thiz, matches, "proc is not attached Or pUser is different.", {});
}

int setInterPacketTimeout(GENICAM_StreamSource* thiz, uint32_t nInterPacketTimeout)
{
    return setting(thiz, nInterPacketTimeout, &IStreamSource::setInterPacketTimeout,
                   "set InterPacketTimeout(%d) is failed.");
}

int setSingleResendMaxPacketNum(GENICAM_StreamSource* thiz, uint32_t maxPacketNum)
{
    return setting(thiz, maxPacketNum, &IStreamSource::setSingleResendMaxPacketNum,
                   "set SingleResendMaximumPacketNum(%d) is failed.");
}

int setMaxLostPacketNum(GENICAM_StreamSource* thiz, uint32_t maxLostPacketNum)
{
    return setting(thiz, maxLostPacketNum, &IStreamSource::setMaxLostPacketNum,
                   "set MaximumLostPacketNum(%d) is failed.");
}

int getStatisticsInfo(GENICAM_StreamSource* thiz, GENICAM_StreamStatisticsInfo** pStreamStatsInfo)
{
    const DUzEre::CallSite site;
    if (!thiz) {
        logError(site, "thiz is invalid.");
        return -1;
    }
    if (!pStreamStatsInfo) {
        logError(site, "pStreamStatsInfo is null.");
        return -1;
    }
    return onStream(thiz, [&](Body& body) {
        // The stream is asked before the mutex is taken, so a slow answer does not hold up the
        // other tables.
        StreamStatisticsInfo counters{};
        if (!body.object->getStatisticsInfo(counters)) {
            logError(site, "getStatisticsInfo is failed.");
            return -1;
        }
        // The two structures are copied byte by byte, so their fields must agree in order and
        // type; the compiler checks only the size.
        static_assert(sizeof counters == sizeof(GENICAM_StreamStatisticsInfo));
        Statistics& all = statistics();
        const std::lock_guard lock(all.mutex);
        // The first request for a key inserts a null pointer, which is then filled. Later
        // requests, from whichever table of the camera, reuse the record until lastReleased
        // retires it.
        auto& record = all.byKey[body.fields.key];
        if (!record)
            record = std::make_unique<GENICAM_StreamStatisticsInfo>();
        // Overwritten in place, so an address from an earlier call shows the new numbers as well.
        // The record still belongs to Statistics; the caller must not free it.
        std::memcpy(record.get(), &counters, sizeof counters);
        *pStreamStatsInfo = record.get();
        return 0;
    });
}

int resetStatisticsInfo(GENICAM_StreamSource* thiz)
{
    // Resets the stream's counters only. The shared record keeps its old numbers until the next
    // getStatisticsInfo copies new ones into it.
    return answer(
        thiz, [](IStreamSource& stream) { return stream.resetStatisticsInfo(); }, "resetStatisticsInfo is failed.");
}

int clearFrameBuffer(GENICAM_StreamSource* thiz)
{
    return answer(
        thiz, [](IStreamSource& stream) { return stream.clearFrameBuffer(); }, "clear frame buffer is failed.");
}

} // namespace

void TKind<GENICAM_StreamSource>::fill(GENICAM_StreamSource& table)
{
    table.startGrabbing = &startGrabbing;
    table.stopGrabbing = &stopGrabbing;
    table.isGrabbing = &isGrabbing;
    table.getFrame = &getFrame;
    table.attachGrabbing = &attachGrabbing;
    table.detachGrabbing = &detachGrabbing;
    table.setBufferCount = &setBufferCount;
    table.attachGrabbingEx = &attachGrabbingEx;
    table.detachGrabbingEx = &detachGrabbingEx;
    table.setInterPacketTimeout = &setInterPacketTimeout;
    table.setSingleResendMaxPacketNum = &setSingleResendMaxPacketNum;
    table.setMaxLostPacketNum = &setMaxLostPacketNum;
    table.getStatisticsInfo = &getStatisticsInfo;
    table.resetStatisticsInfo = &resetStatisticsInfo;
    table.clearFrameBuffer = &clearFrameBuffer;
}

} // namespace Korva::GenICam::Tables

using namespace Korva::GenICam;
using namespace Korva::GenICam::Tables;

int GENICAM_createStreamSource(GENICAM_StreamSourceInfo* pStreamSourceInfo, GENICAM_StreamSource** ppStreamSource)
{
    const DUzEre::CallSite site;
    const auto prepare = [&](const ICameraPtr& camera, auto& body) {
        body.fields.key = Korva::textOf(camera->getKey());
        body.object = CSystem::getInstance().createStreamSource(camera, pStreamSourceInfo->channelID);
        // The operations above dereference body.object without a test of their own, so a body
        // without a stream must be reported as a failure here.
        if (!body.object)
            logError(site, "Create stream object fail.");
        return static_cast<bool>(body.object);
    };
    return createTable(pStreamSourceInfo, ppStreamSource, prepare);
}
