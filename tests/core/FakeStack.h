#pragma once

#include "core/registry/Stacks.h"
#include "transport/contract/TLDevice.h"

#include <functional>
#include <memory>

/// Stands in for the stack of one technology, as far as discovery needs one. Its devices have no description; they
/// count as open while their serial number is in `open`. Its destructor takes its cameras out of the registry.
class FakeStack {
public:
    struct Port {
        Korva::KRGenTL::CTLInfo info;
        std::vector<Korva::KRGenTL::CTLInfo> devices;
    };

    struct State {
        std::vector<Port> ports;
        std::vector<std::string> open;
        std::function<void()> onSearch;
        bool searchFails = false; ///< every interface fails to look for its devices
        /// Makes the devices, if they are to do more.
        std::function<Korva::KRGenTL::ITLDevice*(const Korva::KRGenTL::CTLInfo&)> makeDevice;
        int clockMasterUsers = 0;
    };

    explicit FakeStack(uint32_t technologyNumber);
    ~FakeStack();

    /// Replaces all ports by one with these devices.
    void setDevices(std::vector<Korva::KRGenTL::CTLInfo> devices);

    State* operator->() { return m_state.get(); }

private:
    struct Factories;

    const uint32_t m_technology;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    const std::unique_ptr<Factories> m_factories;
};

/// A record with the vendor "V", a serial number, and the further entries.
Korva::KRGenTL::CTLInfo deviceRecord(const std::string& serialNumber,
                                     const std::vector<Korva::KRGenTL::CTLInfo::Entry>& entries = {});
