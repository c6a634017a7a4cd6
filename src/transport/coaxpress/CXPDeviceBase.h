#pragma once

#include "log/Log.h"
#include "transport/common/DeviceBase.h"
#include "transport/common/Failure.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Korva::KRGenTL {

/// What the card's port and the camera behind it do alike: register access over a key, the description file, the
/// settings that are only kept, and the one stream channel.
class CXPDeviceBase : public CDeviceBase {
public:
    bool openMessageChannel(uint16_t channel) override;
    bool closeMessageChannel(uint16_t channel) override;
    bool setHeartbeatIntervel(uint16_t milliseconds) override;
    bool getHeartbeatIntervel(uint16_t& milliseconds) override;
    bool setAnswerTimeout(uint16_t milliseconds) override;
    bool getAnswerTimeout(uint16_t& milliseconds) override;

    bool setRegister(uint64_t address, uint64_t value, uint32_t& length, bool acknowledge) override;
    bool setRegisterMulti(uint16_t count, const uint64_t* addresses, const uint64_t* values, uint32_t& length,
                          uint16_t& failedIndex, bool acknowledge) override;
    bool getRegister(uint64_t address, uint64_t* value, uint32_t& length, bool acknowledge) override;
    bool getRegisterMulti(uint16_t count, const uint64_t* addresses, uint64_t* values, uint32_t& length,
                          uint16_t& failedIndex, bool acknowledge) override;
    bool readMemory(uint8_t* buffer, uint64_t address, uint32_t& length) override;
    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override;

    bool closeStreamChannel(const TLStreamPtr& stream) override;
    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString& fileName) override;
    bool getType(uint32_t& type) override;

protected:
    CXPDeviceBase(const char* versionName, CTLInfo info, uint32_t type);

    /// The port's key, "Interface And Port ID"; empty when the record has none.
    std::string key() const;
    /// Whether registers may be reached now.
    virtual bool hasAccess() const = 0;
    virtual bool read(uint64_t address, void* buffer, uint32_t length) = 0;
    virtual bool write(uint64_t address, const void* buffer, uint32_t length) = 0;

    /// The description fetched at connection, named for the key, always as a zip archive. `fetched` is the line
    /// that tells of it, with the name.
    void setDescription(std::vector<uint8_t> data, const char* fetched = "get xml success. name:%s",
                        DUzEre::CallSite site = {});
    void clearDescription();
    /// Channel 0 only; false with the last error set otherwise.
    bool checkChannel(uint16_t channel);

    /// The stream bound by openStreamChannel; the one before, empty if none.
    TLStreamPtr bindStream(TLStreamPtr stream);
    TLStreamPtr boundStream() const;

private:
    const uint32_t m_type;
    /// A disconnect reads the binding while the core may be opening or closing the channel on another thread.
    mutable std::mutex m_streamMutex;
    TLStreamPtr m_pStream;
    std::atomic<uint16_t> m_heartbeatInterval{1500};
    std::atomic<uint16_t> m_answerTimeout{300};
    std::vector<uint8_t> m_xmlData;
    std::string m_xmlName;
};

} // namespace Korva::KRGenTL
