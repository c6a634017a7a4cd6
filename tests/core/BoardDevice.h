#pragma once

#include "transport/contract/TLDevice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

inline std::string describe(const std::string& port)
{
    const std::string access = "<AccessMode>RW</AccessMode><pPort>" + port + "</pPort>";
    return R"(<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1">)"
           R"(<IntReg Name="TLParamsLocked"><Address>0</Address><Length>4</Length>)" +
           access + R"(</IntReg><IntReg Name="Wide"><Address>8</Address><Length>8</Length>)" + access +
           R"(</IntReg><Port Name=")" + port + R"("/></RegisterDescription>)";
}

/// What a test sets, and sees, of a device.
struct Board {
    using MemoryWrite = std::pair<uint64_t, std::vector<uint8_t>>;

    std::string description = describe("Device");
    std::map<uint64_t, uint64_t> registers;
    std::vector<MemoryWrite> memoryWrites;
    std::function<bool()> acceptsMemoryWrite = [] { return true; };
    std::atomic<bool> open = false;
    std::function<void()> beforeConnect = [] {}; ///< runs while the device has not yet answered a connect
    bool refusesConnect = false;
    bool failsToClose = false;
    bool refusesSync = false; ///< of the network information between a GigE card and a camera behind it
    std::optional<uint32_t> permission;
    uint32_t ipAddress = 0;
    std::array<uint32_t, 4> synchronised = {};
    Korva::KRGenTL::CTLInfo takenRecord;
};

/// A device that is no more than memory.
class BoardDevice : public Korva::KRGenTL::ITLDevice {
public:
    using CTLInfo = Korva::KRGenTL::CTLInfo;

    BoardDevice(CTLInfo info, uint32_t type, std::shared_ptr<Board> board)
        : m_info(std::move(info)), m_type(type), m_board(std::move(board))
    {}

    void destroy() override { delete this; }
    Korva::Infra::CVersion getVersion() override { return {"Board", 0, 0, 1, "0", "Jan  1 2025"}; }
    std::string getName() override { return "Board"; }
    void getInformation(CTLInfo& info) override { info = m_info; }
    bool isConnected(bool) override { return m_board->open; }
    bool connect() override
    {
        m_board->beforeConnect();
        return !m_board->refusesConnect && (m_board->open = true);
    }

    bool setInformation(const CTLInfo& info) override
    {
        m_board->takenRecord = info;
        return true;
    }

    bool connect(uint32_t permission) override
    {
        m_board->permission = permission;
        return connect();
    }

    bool disConnect() override
    {
        m_board->open = false;
        return !m_board->failsToClose;
    }

    bool getType(uint32_t& type) override
    {
        type = m_type;
        return true;
    }

    bool downLoadXML(uint8_t*& data, uint32_t& length, Korva::Infra::CString&) override
    {
        data = reinterpret_cast<uint8_t*>(m_board->description.data());
        length = m_board->description.size();
        return true;
    }

    bool setRegister(uint64_t address, uint64_t value, uint32_t&, bool) override
    {
        m_board->registers[address] = value;
        return true;
    }

    bool getRegister(uint64_t address, uint64_t* value, uint32_t&, bool) override
    {
        *value = m_board->registers[address];
        return true;
    }

    bool readMemory(uint8_t* buffer, uint64_t, uint32_t& length) override
    {
        std::fill_n(buffer, length, 0);
        return true;
    }

    bool writeMemory(const uint8_t* buffer, uint64_t address, uint32_t& length) override
    {
        m_board->memoryWrites.push_back({address, {buffer, buffer + length}});
        return m_board->acceptsMemoryWrite();
    }

    bool getDeviceNetInfo(uint32_t& ipAddress, uint32_t&, uint32_t&) override
    {
        ipAddress = m_board->ipAddress;
        return true;
    }

    bool syncCaptureCardNetInfo(uint32_t& cameraIp, uint32_t& cardIp, uint32_t& gvcpPort, uint32_t& gvspPort) override
    {
        if (m_board->refusesSync)
            return false;
        m_board->synchronised = {cameraIp, cardIp, gvcpPort, gvspPort};
        gvcpPort = 1000;
        gvspPort = 2000;
        return true;
    }

private:
    const CTLInfo m_info;
    const uint32_t m_type;
    const std::shared_ptr<Board> m_board;
};
