/*
 * Packets go from the socket through Reader::read() to reassemble(), which feeds them to the
 * reassembler under the ring lock and acts on the results once the lock is free. The reassembler
 * calls back into makeRoom(), requestResend() and blockComplete() meanwhile, so these run with the
 * lock held. Buffers are known by their index in m_frames: queueBuffer() fills a slot and
 * getNextBuffer() empties it. The threads outlive stop(), which only ends the grab; setSocket()
 * and the destructor end them.
 */
#include "transport/gige/SocketReception.h"

#include "log/Log.h"
#include "platform/SocketOptions.h"
#include "qxsdk/net/SockDgram.h"
#include "transport/gev/Bootstrap.h"
#include "transport/gev/GevFrameBuffer.h"
#include "transport/gige/ReadingPause.h"

namespace Korva::KRGenTL {
namespace {

using Clock = std::chrono::steady_clock;
using Platform::BatchReceiver;
using Wait = ReadingTurns::Wait;

constexpr size_t frameGrowth = 1 << 20;

} // namespace

/// What reading needs of an open socket. A fetch that reads keeps it, and the socket, while the socket is replaced.
class SocketReception::Reader final : private ReadingTurns::Reader {
public:
    Reader(SocketReception& reception, std::shared_ptr<BQX::CSockDgram> socket)
        : m_reception(reception), m_socket(std::move(socket)), m_receiver(m_socket->GetHandle()),
          m_queueBytes(Platform::receiveBufferSize(m_socket->GetHandle()).value_or(0))
    {
        // In a multicast group, old frames have been piling up since the socket was opened.
        m_receiver.discardWaiting();
    }

    ReadingTurns& turns() { return m_turns; }

private:
    Wait read() override
    {
        const std::span<const BatchReceiver::Run> batch = m_receiver.receive();
        const size_t bytesAwaited = batch.empty() ? 0 : m_reception.reassemble(batch);
        // A full batch suggests that more is waiting, so the next round follows without a pause.
        if (batch.size() == BatchReceiver::maxRuns)
            return {.kind = Wait::Kind::none};
        const std::chrono::microseconds pause = readingPause(bytesAwaited, m_queueBytes);
        // No pause means that the default applies: sleep until a packet comes, with no deadline.
        return pause.count() != 0 ? Wait{.kind = Wait::Kind::pause, .pause = pause} : Wait{};
    }

    Platform::WaitResult awaitPackets(Platform::Deadline deadline, const Platform::WakeEvent& wake) override
    {
        return Platform::waitReadable(m_socket->GetHandle(), deadline, &wake);
    }

    SocketReception& m_reception;
    // Must stay declared ahead of the three members below, whose initialisers take its handle.
    const std::shared_ptr<BQX::CSockDgram> m_socket;
    BatchReceiver m_receiver;
    const size_t m_queueBytes;
    ReadingTurns m_turns{*this, m_socket->GetHandle()};
};

SocketReception::SocketReception(StreamReporter& reporter)
    : m_reporter(reporter), m_receiveThread([this](Infra::CThreadLite&) { packetRecvThread(); }, "packetRecvThread"),
      m_monitorThread([this](Infra::CThreadLite&) { packetMonitorThread(); }, "packetMonitorThread")
{}

SocketReception::~SocketReception()
{
    // The threads use the members, so they have to end before any of these is destroyed.
    stopThreads();
}

void SocketReception::setSocket(std::shared_ptr<BQX::CSockDgram> socket, uint32_t deviceIp)
{
    stopThreads();
    {
        // The threads are gone by now, but a fetch may be copying the pointer in
        // readWhileWaiting().
        const std::lock_guard lock(m_ringMutex);
        m_reader.reset();
    }
    m_socket = std::move(socket);
    m_deviceIp = deviceIp;
}

// Starting and stopping

bool SocketReception::start(const Settings& settings)
{
    if (!m_socket)
        return false;
    // A restart on the same socket keeps the reader, so waiting packets are discarded just once
    // for each socket.
    if (!m_reader)
        openReader();
    openReturnPath();
    if (!startThreads())
        return false;

    const std::lock_guard lock(m_ringMutex);
    m_reassembler.start(settings.stream);
    // The buffers may have been given other memory since they were queued.
    m_reassembler.removeBuffers();
    // A slot's index is its buffer id. With frames in slots 0 and 2 and slot 1 fetched, ids 0 and
    // 2 are offered again.
    for (uint32_t id = 0; id < m_frames.size(); ++id) {
        if (m_frames[id])
            offerBuffer(id);
    }
    // The threads run already, but reassemble() ignores packets until this is set.
    m_started = true;
    return true;
}

void SocketReception::openReader()
{
    // Built before the lock is taken, since the constructor empties the socket first.
    auto reader = std::make_shared<Reader>(*this, m_socket);
    const std::lock_guard lock(m_ringMutex);
    m_reader = std::move(reader);
}

/// A firewall lets the device's packets in once one has gone the other way.
void SocketReception::openReturnPath()
{
    const std::shared_ptr<IStreamHost> host = m_reporter.host();
    const uint32_t portRegister = Bootstrap::streamChannelSourcePort(m_reporter.channel());
    // A register that cannot be read counts as port 0, and then nothing is sent.
    const auto port = static_cast<uint16_t>(host->getRegisterHostOrder(portRegister).value_or(0));
    const BQX::CSockAddrIPv4 device(m_deviceIp, port);
    if (port != 0)
        m_socket->Send("0", 1, &device);
}

bool SocketReception::startThreads()
{
    // A thread that still runs from an earlier start() counts as started.
    const auto run = [](Infra::CThreadLite& thread) { return !thread.isThreadOver() || thread.createThread(); };
    return run(m_receiveThread) && m_resendSender.start() && run(m_monitorThread);
}

void SocketReception::stopThreads()
{
    if (m_reader) {
        // Cancelled before it is woken, since the woken loop asks looping() whether to go on.
        if (m_receiveThread.looping())
            m_receiveThread.cancelThread();
        m_reader->turns().wakeReadingThread();
    }
    m_receiveThread.stopAndJoin();
    m_resendSender.stop();
    if (m_monitorThread.looping()) {
        // The monitor tests looping() and falls asleep under this lock. Cancelling without it
        // could fall between the two, and the notification below would be lost.
        const std::lock_guard lock(m_ringMutex);
        m_monitorThread.cancelThread();
    }
    m_monitorWake.notify_one();
    m_monitorThread.stopAndJoin();
}

void SocketReception::stop()
{
    // Copied under the lock and used after it, so that a socket change cannot take the reader away
    // in between.
    std::shared_ptr<Reader> reader;
    {
        const std::lock_guard lock(m_ringMutex);
        m_started = false;
        ++m_stopCount;
        reader = m_reader;
    }
    // Fetches can sleep in two places: on this condition, or on the socket if they hold the
    // reading turn. Each needs its own wake-up.
    m_frameReady.notify_all();
    if (reader)
        reader->turns().wakeVisitor();
    dropBuffers();
    m_resendSender.clear();
}

// Buffers

bool SocketReception::queueBuffer(const TLFrameBufferPtr& frame, size_t capacity)
{
    // This turns away null as well as other kinds of frame, and frameOf() relies on it for its
    // static_cast.
    if (dynamic_cast<CGevFrameBuffer*>(frame.get()) == nullptr) {
        QX_LOG_ERROR("frmBuffer is null");
        return false;
    }

    const std::lock_guard lock(m_ringMutex);
    // A frame that is queued already is refused, since two ids would then share one memory. Once
    // fetched it may come back, because its slot is empty.
    if (m_reassembler.freeCount() >= capacity || std::ranges::count(m_frames, frame) != 0)
        return false;
    // The first empty slot is used again. If slots 0 and 1 are both taken, the search ends at 2,
    // which equals the size, and the vector grows by one.
    const auto id = static_cast<uint32_t>(std::ranges::find(m_frames, TLFrameBufferPtr()) - m_frames.begin());
    if (id == m_frames.size())
        m_frames.emplace_back();
    m_frames[id] = frame;
    offerBuffer(id);
    m_reporter.countRelease();
    return true;
}

void SocketReception::dropBuffers()
{
    const std::lock_guard lock(m_ringMutex);
    // The reassembler's buffers refer to the frames by id and point into their memory, so both are
    // emptied under one lock.
    m_reassembler.removeBuffers();
    m_frames.clear();
}

bool SocketReception::getNextBuffer(TLFrameBufferPtr& frame, std::chrono::milliseconds timeout)
{
    // One deadline covers both the reading and the wait after it.
    const Platform::Deadline deadline = Platform::deadlineIn(timeout);
    std::unique_lock lock(m_ringMutex);
    // A fetch that began at count 4 sees 5 after a stop(), and ends even if start() has set
    // m_started again by then.
    const auto stopped = [this, grab = m_stopCount] { return !m_started || m_stopCount != grab; };
    const auto ended = [&] { return stopped() || m_reassembler.hasReady(); };
    m_reassembler.beginFetch();
    // With a zero timeout the fetch takes a frame that is ready or gives up, and never reads the
    // socket.
    if (timeout.count() > 0 && !ended())
        readWhileWaiting(lock, deadline, ended);
    // Returns at once if the reading has brought a frame. Otherwise it waits out the time left,
    // for instance while another fetch reads.
    if (!m_frameReady.wait_until(lock, deadline, ended)) {
        lock.unlock();
        QX_LOG_TRACE("GetFrame Timeout=[%u]us SerialNumber=[%s].", static_cast<uint32_t>(timeout.count() * 1000),
                     m_reporter.serialNumber().c_str());
        return false;
    }
    // A stop also ends the wait, perhaps with no frame ready, so it is ruled out before
    // takeReady().
    if (stopped())
        return false;

    const uint32_t id = m_reassembler.takeReady().id;
    const SGigEFrameInfo info = frameOf(id).frameInfo();
    // Moving the pointer out leaves the slot null, which frees the id for queueBuffer().
    TLFrameBufferPtr fetched = std::move(m_frames[id]);
    lock.unlock();
    frame = std::move(fetched);
    m_reporter.frameDelivered(info);
    return true;
}

/// Unless another fetch reads already, which leaves this one to wait for the frame that it completes.
template <class Ended>
void SocketReception::readWhileWaiting(std::unique_lock<std::mutex>& lock, Platform::Deadline deadline,
                                       const Ended& ended)
{
    const std::shared_ptr<Reader> reader = m_reader;
    if (!reader)
        return;
    // The turn comes before the ring lock in the lock order, and both the rounds and the condition
    // below take the ring lock themselves. What visit() answers does not matter, since the caller
    // tests the condition again.
    lock.unlock();
    reader->turns().visit(deadline, [&] {
        const std::lock_guard again(m_ringMutex);
        return ended();
    });
    lock.lock();
}

bool SocketReception::clearFrameBuffer()
{
    const std::lock_guard lock(m_ringMutex);
    m_reassembler.discardFrames();
    return true;
}

CGevFrameBuffer& SocketReception::frameOf(uint32_t bufferId) const
{
    return static_cast<CGevFrameBuffer&>(*m_frames[bufferId].get());
}

void SocketReception::offerBuffer(uint32_t bufferId)
{
    m_reassembler.addBuffer({bufferId, frameOf(bufferId).getDataMem()});
}

// Settings and counters

bool SocketReception::setLimit(Limit limit, uint32_t value)
{
    if (limit == Limit::singleResendPackets || limit == Limit::lostPackets) {
        QX_LOG_ERROR("%s error, gige driver not installed.", namesOf(limit).call);
        return false;
    }
    {
        const std::lock_guard lock(m_ringMutex);
        Reassembler::Limits limits = m_reassembler.limits();
        if (limit == Limit::retries)
            limits.retries = value;
        else
            limits.interPacketTimeout = std::chrono::milliseconds(value);
        m_reassembler.setLimits(limits);
    }
    // The monitor may be asleep until a deadline reckoned with the old timeout. Waking it makes it
    // reckon anew, which matters when the timeout gets shorter.
    m_monitorWake.notify_one();
    QX_LOG_INFO("%s success, %s:%d.", namesOf(limit).call, namesOf(limit).value, value);
    return true;
}

std::optional<Reception::Statistics> SocketReception::statistics()
{
    const std::lock_guard lock(m_ringMutex);
    return m_reassembler.statistics();
}

bool SocketReception::resetStatistics()
{
    const std::lock_guard lock(m_ringMutex);
    m_reassembler.statistics() = {};
    return true;
}

// The threads

void SocketReception::packetRecvThread()
{
    QX_LOG_INFO("create packetRecvThread begin.");
    std::unique_lock lock(m_ringMutex);
    const std::shared_ptr<Reader> reader = m_reader;
    // Must be released here, since serve() leads to reassemble(), which takes it.
    lock.unlock();
    if (reader)
        reader->turns().serve([this] { return m_receiveThread.looping(); });
    QX_LOG_INFO("packetRecvThread has been destroyed!");
}

/// Returns what is yet to come of the newest frame.
size_t SocketReception::reassemble(std::span<const BatchReceiver::Run> batch)
{
    std::unique_lock lock(m_ringMutex);
    if (!m_started)
        return 0;

    const Clock::time_point now = Clock::now();
    // Comparing the counter before and after shows whether the batch completed a frame: from 41 to
    // 43 means two, announced by one notification. The lock keeps resetStatistics() from coming in
    // between.
    const uint32_t receivedBefore = m_reassembler.statistics().imageReceived;
    // Tells requestResend() that the request comes from this thread, which will send it itself,
    // and not from the monitor.
    m_reassembling = true;
    for (const BatchReceiver::Run& run : batch) {
        if (run.sender == m_deviceIp)
            run.forEachDatagram([&](Bytes datagram) { m_reassembler.receive(datagram, now); });
    }
    m_reassembling = false;
    const bool resendRaised = std::exchange(m_resendRaised, false);
    const bool frameReady = m_reassembler.statistics().imageReceived != receivedBefore;
    // The idle mark is cleared only if there is a deadline to watch. Without one the monitor stays
    // marked, and a later batch wakes it.
    const bool monitorNeeded = m_reassembler.silenceDeadline() && std::exchange(m_monitorIdle, false);
    const size_t bytesAwaited = m_reassembler.bytesAwaited();
    lock.unlock();

    // Sending and notifying wait until the ring lock is free, so that neither the send nor the
    // woken threads are held up by it.
    if (resendRaised)
        m_resendSender.sendWaiting();
    if (frameReady)
        m_frameReady.notify_all();
    if (monitorNeeded)
        m_monitorWake.notify_one();
    return bytesAwaited;
}

/// Packets only move the deadline on, so they need not wake a monitor that waits for one: it looks again when it is
/// due.
void SocketReception::packetMonitorThread()
{
    QX_LOG_INFO("create packetMonitorThread begin.");
    std::unique_lock lock(m_ringMutex);
    while (m_monitorThread.looping()) {
        m_reassembler.checkSilence(Clock::now());
        const std::optional<Clock::time_point> deadline = m_reassembler.silenceDeadline();
        // Set under the lock that the wait releases, so reassemble() sees the mark only when the
        // monitor is asleep or about to look again.
        m_monitorIdle = !deadline;
        if (deadline)
            m_monitorWake.wait_until(lock, *deadline);
        else
            m_monitorWake.wait(lock);
    }
    QX_LOG_INFO("packetMonitorThread has been destroyed!");
}

// Grows the buffer by one step of 1 MiB at most per call. From 4194304 bytes it can reach 5242880:
// a packet of 1400 bytes at offset 5000000 fits, while one at 5242000 would end at 5243400 and is
// dropped. The new size must also fit the 32 bits that growDataMem() takes.
Reassembler::Room SocketReception::makeRoom(BlockBuffer& buffer, uint32_t packetId, size_t offset, size_t length)
{
    const size_t size = buffer.memory.size();
    const size_t enlarged = size + frameGrowth;
    if (buffer.memory.data() == nullptr) {
        QX_LOG_ERROR("pFrameData is NULL");
        return Reassembler::Room::dropPacket;
    }
    if (offset + length > enlarged || enlarged > UINT32_MAX) {
        QX_LOG_ERROR("offset[%zu] + payload size[%zu] is more than buffer size[%zu] to be reallocated.", offset, length,
                     enlarged);
        return Reassembler::Room::dropPacket;
    }

    QX_LOG_WARN("packetId[%u] over flow,buffer reallocated [%zu]->[%zu]", packetId, size, enlarged);
    CGevFrameBuffer& frame = frameOf(buffer.id);
    if (!frame.growDataMem(static_cast<uint32_t>(enlarged))) {
        QX_LOG_ERROR("realloc frame buffer failed, buffer size : %zu", enlarged);
        return Reassembler::Room::dropPacket;
    }
    // Growing may have moved the memory, so the reassembler has to go on with the new address and
    // size.
    buffer.memory = frame.getDataMem();
    return Reassembler::Room::made;
}

bool SocketReception::requestResend(const ResendRequest& request)
{
    // While a batch is reassembled, the request is queued quietly and the flag has reassemble()
    // send it after unlocking. From the monitor it wakes the resend thread instead. False means
    // that the queue was full.
    m_resendRaised |= m_reassembling;
    return m_resendSender.add(request, !m_reassembling);
}

void SocketReception::blockComplete(const Reassembler::CompleteBlock& block)
{
    // getNextBuffer() later reads back the info stored here, to report the delivery.
    CGevFrameBuffer& frame = frameOf(block.buffer.id);
    frame.setFrameInfo(block.info);
    frame.parserChunk();
}

} // namespace Korva::KRGenTL
