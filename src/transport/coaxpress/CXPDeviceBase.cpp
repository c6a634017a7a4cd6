/*
 * Checks the arguments of register and memory calls and passes them to the read and write that a
 * derived class supplies. The heartbeat interval and answer timeout are merely stored and handed
 * back. The description goes in through setDescription, and downLoadXML lends it out until
 * clearDescription empties it, so a download before the first or after the second fails. The one
 * stream pointer is swapped and copied under its own mutex, since binding and reading it may
 * happen on different threads.
 */
#include "transport/coaxpress/CXPDeviceBase.h"

#include "transport/common/Failure.h"
#include "transport/common/FamilyLine.h"

#include <utility>

namespace Korva::KRGenTL {

namespace {

/// A register value is one 64-bit slot.
constexpr uint32_t RegisterSize = sizeof(uint64_t);

// Keeps a register call within the one uint64_t behind its pointer: lengths 0 to 8 pass, while 9
// fails with InvalidParameter.
bool registerLengthFits(uint32_t length, DUzEre::CallSite site = {})
{
    return length <= RegisterSize ||
           QX_FAIL_AT(site, TLError::InvalidParameter, "Invalid param length %u above %u", length, RegisterSize);
}

} // namespace

CXPDeviceBase::CXPDeviceBase(const char* versionName, CTLInfo info, uint32_t type)
    : CDeviceBase(versionName, std::move(info)), m_type(type)
{}

std::string CXPDeviceBase::key() const
{
    return information().value("Interface And Port ID");
}

bool CXPDeviceBase::openMessageChannel(uint16_t)
{
    QX_LOG_INFO("The device not support messageChannel.");
    return true;
}

bool CXPDeviceBase::closeMessageChannel(uint16_t)
{
    QX_LOG_INFO("The device not support messageChannel.");
    return true;
}

bool CXPDeviceBase::setHeartbeatIntervel(uint16_t milliseconds)
{
    // Kept for the getter and the log line alone; being atomic, it needs no lock between setter
    // and getter.
    m_heartbeatInterval = milliseconds;
    QX_LOG_INFO("setHeartbeatIntervel %u ms", milliseconds);
    return true;
}

bool CXPDeviceBase::getHeartbeatIntervel(uint16_t& milliseconds)
{
    milliseconds = m_heartbeatInterval;
    return true;
}

bool CXPDeviceBase::setAnswerTimeout(uint16_t milliseconds)
{
    m_answerTimeout = milliseconds;
    QX_LOG_INFO("setAnswerTimeout %u ms", milliseconds);
    return true;
}

bool CXPDeviceBase::getAnswerTimeout(uint16_t& milliseconds)
{
    milliseconds = m_answerTimeout;
    return true;
}

bool CXPDeviceBase::getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool)
{
    if (!value)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regValue %p", static_cast<void*>(value));
    if (!registerLengthFits(length) || !hasAccess())
        return false;
    // The length goes by value, so the caller's variable comes back unchanged although it is
    // passed by reference.
    return read(address, value, length);
}

bool CXPDeviceBase::getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                                     uint16_t&, bool)
{
    if (!addresses || !values)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regAddress %p regValue %p",
                       static_cast<const void*>(addresses), static_cast<void*>(values));
    if (!registerLengthFits(length))
        return false;
    // Values lie one per 64-bit slot whatever the length: with length 4, the second still starts
    // at byte 8 of the array. The first failing read ends the loop.
    for (uint16_t i = 0; i < count; ++i) {
        if (!read(addresses[i], values + i, length))
            return false;
    }
    return true;
}

bool CXPDeviceBase::setRegister(uint64_t address, uint64_t value, uint32_t& length, bool)
{
    if (!hasAccess() || !registerLengthFits(length))
        return false;
    // The address is that of the by-value parameter, so it is valid only for the duration of this
    // call.
    return write(address, &value, length);
}

bool CXPDeviceBase::setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values,
                                     uint32_t& length, uint16_t& failedIndex, bool)
{
    if (!addresses || !values)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param regAddress %p regValue %p",
                       static_cast<const void*>(addresses), static_cast<const void*>(values));
    if (!hasAccess() || !registerLengthFits(length))
        return false;
    // Writes are made in order and are not rolled back. If the third of five fails, failedIndex
    // becomes 2, the first two stay written and the last two are not tried. When a check above
    // fails, or when all succeed, failedIndex is left untouched.
    for (uint16_t i = 0; i < count; ++i) {
        if (!write(addresses[i], values + i, length)) {
            failedIndex = i;
            return false;
        }
    }
    return true;
}

bool CXPDeviceBase::readMemory(uint8_t* buffer, uint64_t address, uint32_t& length)
{
    // A null buffer is accepted only with length 0. Unlike the register calls, there is no upper
    // limit of 8 bytes here.
    if (!buffer && length)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param buffer %p", static_cast<void*>(buffer));
    return hasAccess() && read(address, buffer, length);
}

bool CXPDeviceBase::writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length)
{
    if (!buffer && length)
        return QX_FAIL(TLError::InvalidParameter, "Invalid param buffer %p", static_cast<const void*>(buffer));
    return hasAccess() && write(address, buffer, length);
}

bool CXPDeviceBase::closeStreamChannel(const TLStreamPtr&)
{
    // Unbinds whatever stream is bound, without comparing it with the argument. The old pointer
    // comes back as a temporary and is dropped here, after bindStream has released the mutex, so a
    // stream that ends with it is not destroyed under the lock.
    bindStream({});
    return true;
}

TLStreamPtr CXPDeviceBase::bindStream(TLStreamPtr stream)
{
    const std::lock_guard lock(m_streamMutex);
    return std::exchange(m_pStream, std::move(stream));
}

TLStreamPtr CXPDeviceBase::boundStream() const
{
    // The copy is made under the lock, so the caller keeps its own pointer even if the channel is
    // rebound right afterwards.
    const std::lock_guard lock(m_streamMutex);
    return m_pStream;
}

bool CXPDeviceBase::checkChannel(uint16_t channel)
{
    return channel == 0 || QX_FAIL(TLError::OpenStreamChannel, "not support streamIdx=%d", channel);
}

void CXPDeviceBase::setDescription(std::vector<uint8_t> data, const char* fetched, DUzEre::CallSite site)
{
    m_xmlData = std::move(data);
    m_xmlName = key() + ".zip";
    // The text in fetched serves as the format and must take exactly one string, the archive name.
    logFamilyLineAt(site, DUzEre::priorityInfo, fetched, m_xmlName.c_str());
}

void CXPDeviceBase::clearDescription()
{
    // Only the data is emptied; the name stays, and downLoadXML goes by the data alone.
    m_xmlData = {};
}

bool CXPDeviceBase::downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName)
{
    if (m_xmlData.empty())
        return QX_FAIL(TLError::DescriptionUrl, "m_XmlFileInfo.pData NULL.");
    // The caller gets a pointer into this object's vector, not a copy: it must not free it, and
    // the pointer is good only until the description is set again or cleared, or the device is
    // destroyed.
    data = m_xmlData.data();
    length = static_cast<uint32_t>(m_xmlData.size());
    fileName = m_xmlName.c_str();
    return true;
}

bool CXPDeviceBase::getType(uint32_t& type)
{
    type = m_type;
    return true;
}

} // namespace Korva::KRGenTL
