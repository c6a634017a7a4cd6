#pragma once

#include "transport/gev/RegisterChannel.h"

namespace Korva::KRGenTL {

/// The registers of a camera behind the capture card, whose failures are told in the card camera's words.
class CCardCamRegisterChannel final : public CRegisterChannel {
public:
    using CRegisterChannel::CRegisterChannel;

private:
    void reportGetFailure(uint32_t address, Gvcp::Status status, DUzEre::CallSite site) override;
    void reportGetMultiFailure(std::span<const uint32_t> addresses, Gvcp::Status status,
                               DUzEre::CallSite site) override;
    void reportSetFailure(uint32_t address, uint32_t value, Gvcp::Status status, DUzEre::CallSite site) override;
    void reportSetMultiFailure(size_t index, const Gvcp::RegisterWrite& failed, Gvcp::Status status,
                               DUzEre::CallSite site) override;
    void reportMemoryFailure(const char* operation, uint64_t address, Gvcp::Status status,
                             DUzEre::CallSite site) override;
};

} // namespace Korva::KRGenTL
