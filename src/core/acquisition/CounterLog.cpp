/*
 * Logs how far device counters grew during a grab, by taking the same readings twice.
 * deviceFeaturesShow() picks the show functions by the row's counter set; at the start they store
 * baselines, at the stop they subtract them and write the log. Named counters go through sample()
 * and m_lastCounters, while the GigE card's batch text has its own baseline in
 * m_statisticsBaseline. One object must therefore see both moments, Start first.
 */
#include "core/acquisition/CounterLog.h"

#include "core/acquisition/AcquisitionCommands.h"
#include "core/registry/CardKeyMap.h"
#include "log/Log.h"

#include <charconv>

namespace Korva::GenICam {
namespace {

CameraPtr connectedCameraBehind(const CameraPtr& card)
{
    const Infra::CString cardKey = card->getKey();
    // The map is asked first, to tell a card with no camera assigned from one whose camera is
    // unknown or not connected; each case has its own log line.
    if (CCardKeyMap::getInstance().getCamKeyByCaptureCardKey(cardKey).empty()) {
        QX_LOG_INFO("not find key:%s camera", cardKey.c_str());
        return {};
    }
    CameraPtr camera = cameraBehindCard(card);
    if (camera && camera->isConnected(true))
        return camera;
    QX_LOG_TRACE("capturecard camera not connect or not exist camera.");
    return {};
}

} // namespace

void CCounterLog::deviceFeaturesShow(const CameraPtr& camera, const Technology& row, bool lineScan, Moment moment)
{
    m_stopping = moment == Moment::Stop;
    if (!m_stopping) {
        m_lastCounters.clear();
        // If the batch cannot be read at this start, the stop then measures from zeros and not
        // from an earlier grab.
        m_statisticsBaseline = {};
    }

    switch (row.counters) {
    case CounterSet::None: break;
    case CounterSet::Camera: showCamera(camera, lineScan); break;
    case CounterSet::CameraLinkCard:
        showCameraLinkCard(camera);
        // The lineScan argument came with the card, so the camera behind it is asked for its own
        // scan type.
        if (const CameraPtr behind = connectedCameraBehind(camera))
            showCamera(behind, isLineScan(behind));
        break;
    case CounterSet::CoaXPressCard:
        if (const CameraPtr behind = connectedCameraBehind(camera))
            showCoaXPressCamera(behind);
        break;
    case CounterSet::GigECardCamera:
        if (const CameraPtr card = cardInFrontOf(camera))
            showGigECard(card);
        showCamera(camera, lineScan);
        break;
    }
}

// The baseline is keyed by name alone, so devices shown in one grab must not share a counter name.
// With 120 at the start and 150 at the stop, the first call returns 0 and the second 30.
uint64_t CCounterLog::sample(const CameraPtr& device, const char* name)
{
    const auto value = static_cast<uint64_t>(readInteger(device, name).value_or(0));
    uint64_t& atStart = m_lastCounters[name];
    if (!m_stopping)
        atStart = value;
    return value - atStart;
}

void CCounterLog::showCamera(const CameraPtr& camera, bool lineScan)
{
    const Infra::CString serial = camera->getSerialNumber();

    // Sampled outside the test for the stop, since the call at the start is what stores the
    // baseline.
    const uint64_t triggers = sample(camera, "FrameTriggerCount");
    const uint64_t lostTriggers = sample(camera, "FrameTriggerLostCount");
    if (m_stopping) {
        QX_LOG_INFO("Camera FrameTriggerCount=[%" PRIu64 "],FrameTriggerLostCount=[%" PRIu64 "], SerialNumber=[%s]",
                    triggers, lostTriggers, serial.c_str());
    }
    for (const char* name : {"SensorTriggerCount", "SensorFrameCount"}) {
        const uint64_t count = sample(camera, name);
        // Logged only where the camera has the counter; otherwise the 0 from sample() would look
        // like a real count.
        if (m_stopping && hasFeature(camera, name))
            QX_LOG_INFO("Camera %s=[%" PRIu64 "], SerialNumber=[%s]", name, count, serial.c_str());
    }
    if (lineScan) {
        const uint64_t lines = sample(camera, "LineTriggerCount");
        const uint64_t lostLines = sample(camera, "LineTriggerLostCount");
        if (m_stopping) {
            QX_LOG_INFO("Camera LineTriggerCount=[%" PRIu64 "], LineTriggerLostCount=[%" PRIu64 "], SerialNumber=[%s]",
                        lines, lostLines, serial.c_str());
        }
    }
    if (camera->getType() == CInternalCamera::typeGige) {
        // A setting and not a counter, so its present value is logged, at the start as well as at
        // the stop.
        if (const auto delay = readInteger(camera, "GevSCPD"))
            QX_LOG_INFO("GevSCPD=[%u]", static_cast<uint32_t>(*delay));
    }
}

void CCounterLog::showCameraLinkCard(const CameraPtr& card)
{
    std::string line;
    const auto add = [&](const char* name, const char* opening = "=[", const char* closing = "], ") {
        // The inner brackets make a std::string first, as name + opening would add two pointers. A
        // growth of 5 appends "InputCount=[5], ".
        line += name + (opening + std::to_string(sample(card, name))) + closing;
    };
    if (hasFeature(card, "InputCount")) {
        add("InputCount");
        add("OutputCount");
    } else {
        add("Input1Count", "=[", "] ");
        add("Input2Count", "[");
        add("Output1Count", "=[", "] ");
        add("Output2Count", "[");
    }
    for (const char* name : {"LineCount", "WRLineCount", "WRFrameCount", "RDFrameCount", "PCBaseCount"})
        add(name);
    if (m_stopping)
        QX_LOG_INFO("CaptureCard %sSerialNumber=[%s]", line.c_str(), card->getSerialNumber().c_str());
}

void CCounterLog::showCoaXPressCamera(const CameraPtr& camera)
{
    std::string line;
    for (const char* name : {"ReceivedTriggerCount", "RejectedTriggerCount", "AcceptedTriggerCount", "FrameOutCount"})
        line += name + ("=[" + std::to_string(sample(camera, name))) + "], ";
    if (m_stopping)
        QX_LOG_INFO("CXP camera %sSerialNumber=[%s]", line.c_str(), camera->getSerialNumber().c_str());
}

/// The text is "name:1:2;name:3;...". Missing numbers count as 0, and surplus ones are ignored.
CCounterLog::Batch CCounterLog::parseBatch(std::string_view text)
{
    Batch numbers = {};
    size_t colon = 0;
    for (uint32_t& number : numbers) {
        // Each number is found by the colon before it, which skips the names: "a:1:2;b:3" gives 1,
        // 2, 3 and then zeros.
        colon = text.find(':', colon);
        if (colon == std::string_view::npos)
            break;
        int64_t value = 0;
        std::from_chars(text.data() + ++colon, text.data() + text.size(), value);
        number = static_cast<uint32_t>(value);
    }
    return numbers;
}

void CCounterLog::showGigECard(const CameraPtr& card)
{
    const auto text = readText(card, "StatisticsBatch");
    if (!text)
        return;
    const Batch now = parseBatch(*text);
    if (!m_stopping) {
        m_statisticsBaseline = now;
        return;
    }
    // Unsigned subtraction keeps the growth right when a 32-bit counter wraps: from 4294967290 to
    // 4 gives 10.
    const auto grown = [&](size_t index) { return static_cast<int32_t>(now[index] - m_statisticsBaseline[index]); };
    QX_LOG_INFO("GigECard FcsErrNum=[%d], RxErrorNum[%d], LenExceedNum=[%d], FrameTotalCount=[%d], FrameOkCount=[%d], "
                "FrameIrqCount=[%d], FrameErrorCount1=[%d], FrameErrorCount2=[%d]",
                grown(0), grown(1), grown(2), grown(3), grown(4), grown(5), grown(6), grown(7));
    QX_LOG_INFO("GigECard FrameErrorCount3=[%d], FrameErrorCount4=[%d], FrameLostCount1=[%d], FrameLostCount2=[%d], "
                "GVSPDiscardCoun=[%d], RxdstEmptyCount=[%d], RsdMonitorCount=[%d], WrlenMisCount=[%d]",
                grown(8), grown(9), grown(10), grown(11), grown(12), grown(13), grown(14), grown(15));
}

} // namespace Korva::GenICam
