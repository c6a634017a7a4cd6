#pragma once

namespace Korva::GenICam {

/// Keeps the network pool in being. The first of these creates it, unless the application has, and the last destroys
/// what the first created.
class CNetworkPoolLease {
public:
    CNetworkPoolLease();
    CNetworkPoolLease(const CNetworkPoolLease&) = delete;
    CNetworkPoolLease& operator=(const CNetworkPoolLease&) = delete;
    ~CNetworkPoolLease();
};

} // namespace Korva::GenICam
