#pragma once

#include "transport/usb3/ControlExchange.h"

namespace Korva::KRGenTL {

/// The control interface of a camera that the USB3 Vision driver has open.
class CDriverControlLink final : public IControlLink {
public:
    explicit CDriverControlLink(uint64_t handle) : m_handle(handle) {}

    bool send(Bytes request, std::chrono::milliseconds timeout) override;
    std::optional<size_t> receive(MutableBytes answer, std::chrono::milliseconds timeout) override;

private:
    const uint64_t m_handle;
};

} // namespace Korva::KRGenTL
