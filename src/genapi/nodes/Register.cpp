/*
 * Works out where a register lies, moves its bytes through the port and caches them. An access
 * computes address and length anew, since both may depend on other nodes, and uses the cache only
 * if it holds exactly that extent. A write also drops the caches of registers on the same port
 * that share bytes with it, then hands them all to the map as changed. The public calls take the
 * map's lock before they reach the protected read and write, which rely on it.
 */
#include "genapi/nodes/Register.h"

#include "genapi/Limits.h"
#include "genapi/NodeMap.h"
#include "genapi/nodes/Port.h"

#include <algorithm>

namespace GenApi {

bool Register::Extent::overlaps(const Extent& other) const
{
    // Unsigned wrap-around tests both directions without overflow. From 4 bytes at address 4, an
    // extent at 6 has distance 2, which is below 4. One of 4 bytes at 2 has distance -2, whose
    // negation 2 is below its own size. One at 8 passes neither test.
    const uint64_t distance = static_cast<uint64_t>(other.address) - static_cast<uint64_t>(address);
    return size != 0 && other.size != 0 && (distance < size || 0 - distance < other.size);
}

void Register::loadProperty(const Property& property)
{
    const Operand once = Number(int64_t{1});

    if (property.is("Address"))
        m_fixedAddress = wrappingAdd(m_fixedAddress, property.integer());
    else if (property.is("pAddress"))
        m_addressTerms.push_back({&use(property.text(), Role::Input), once});
    else if (property.is("IntSwissKnife"))
        m_addressTerms.push_back({&use(map().addInlineFormula(*this, property.element()), Role::Input), once});
    else if (property.is("pIndex"))
        loadIndex(property);
    else if (property.is("Length"))
        m_length = Number(property.integer());
    else if (property.is("pLength"))
        m_length = use(property.text(), Role::Input);
    else if (property.is("AccessMode"))
        m_accessMode = parseAccessMode(property);
    else if (property.is("pPort"))
        m_port = &use(property.text(), Role::Input);
    else
        Node::loadProperty(property);
}

void Register::loadIndex(const Property& property)
{
    // An Offset takes precedence over a pOffset. With neither, the factor stays unset and
    // address() multiplies by the register's length instead.
    AddressTerm term{&use(property.text(), Role::Input)};
    if (const std::string_view offset = property.attribute("Offset"); !offset.empty())
        term.factor = property.number(offset);
    else if (const std::string_view name = property.attribute("pOffset"); !name.empty())
        term.factor = use(name, Role::Input);
    m_addressTerms.push_back(term);
}

void Register::finishLoading()
{
    require(m_length.isSet, "Length");
    require(m_port, "pPort");
    // port() casts without a check of its own, so the type must be established before its first
    // use below.
    if (m_port->GetPrincipalInterfaceType() != intfIPort)
        throw RuntimeException("its port '" + m_port->GetName() + "' does not exist");

    port().addRegister(*this);
    // Known from the start, a constant extent lets a write through an overlapping register mark
    // this one as changed even before its first access.
    if (fixedEnd())
        m_extent = {m_fixedAddress, static_cast<size_t>(m_length.integer())};
}

Port& Register::port()
{
    return static_cast<Port&>(*m_port);
}

std::optional<size_t> Register::fixedEnd() const
{
    // The run-time parts rule out a constant end, and a negative address has no meaning as an
    // offset from 0.
    if (!m_addressTerms.empty() || m_length.node || m_fixedAddress < 0 || m_length.integer() < 0)
        return std::nullopt;
    return static_cast<size_t>(m_fixedAddress) + static_cast<size_t>(m_length.integer());
}

EAccessMode Register::ownAccess()
{
    return combine(m_accessMode, m_port->access());
}

bool Register::isWriteOnly()
{
    return ownAccess() == WO;
}

uint64_t& Register::lastWritten()
{
    return port().lastWritten(address());
}

int64_t Register::address()
{
    int64_t sum = m_fixedAddress;
    for (const AddressTerm& term : m_addressTerms) {
        // With a fixed address of 0x100, an index of 3 and a length of 4 without any offset, the
        // sum is 0x10C.
        const int64_t factor = (term.factor.isSet ? term.factor : m_length).integer();
        sum = wrappingAdd(sum, wrappingMultiply(term.node->value().rounded(), factor));
    }
    return sum;
}

size_t Register::length(int64_t limit)
{
    const int64_t bytes = m_length.integer();
    if (bytes < 0 || bytes > limit)
        fail("its Length of " + std::to_string(bytes) + " is not within 0 to " + std::to_string(limit));
    return static_cast<size_t>(bytes);
}

void Register::read(MutableBytes bytes, bool ignoreCache)
{
    // Checked here because internal callers arrive without an access check.
    if (m_accessMode == WO)
        fail<AccessException>("it is not readable");
    if (bytes.empty())
        return;

    const Extent extent{address(), bytes.size()};
    // The size counts too: after a read of 2 bytes, a request for 4 at the same address goes to
    // the port.
    if (m_isCached && !ignoreCache && extent == m_extent) {
        std::ranges::copy(m_cache, bytes.begin());
        return;
    }

    // Invalidated before the port is asked, so that a read that throws does not leave old bytes
    // marked as valid for the new extent.
    m_isCached = false;
    m_extent = extent;
    port().read(extent.address, bytes);
    if (ownCachingMode() != NoCache)
        remember(bytes);
}

void Register::write(Bytes bytes)
{
    if (bytes.empty())
        return;

    // Set before the port is called, since spreadWrite compares the other registers with this
    // extent even after a failure.
    m_extent = {address(), bytes.size()};
    m_isCached = false;
    try {
        port().write(m_extent.address, bytes);
    } catch (...) {
        spreadWrite(false); // A write whose answer was lost may have taken effect all the same.
        throw;
    }
    // In the other caching modes the cache stays invalid, and the next read fetches what the
    // device made of the value.
    if (ownCachingMode() == WriteThrough)
        remember(bytes);
    spreadWrite(true);
}

void Register::remember(Bytes bytes)
{
    // Both callers have cleared m_isCached beforehand, so returning here leaves the register
    // uncached.
    if (bytes.size() > Limits::CachedBytes)
        return;
    m_cache.assign(bytes.begin(), bytes.end());
    m_isCached = true;
}

void Register::spreadWrite(bool succeeded)
{
    // Descriptions seldom declare that registers share bytes, as bit fields of one word do.
    std::vector<Node*> written{this};
    for (Register* other : port().registers()) {
        // After a write of 4 bytes at 0x14, a register of 8 bytes at 0x10 loses its cache. A
        // register with a computed address that was never accessed has size 0 and is passed over;
        // it has nothing cached either.
        if (other != this && other->m_extent.overlaps(m_extent)) {
            other->dropCache();
            written.push_back(other);
        }
    }
    map().spreadChange(std::move(written), succeeded ? NodeMap::Notify::Yes : NodeMap::Notify::No);
}

size_t Register::checkedSize(const void* buffer, int64_t size)
{
    const size_t available = length(Limits::RegisterBytes);
    // A buffer shorter than the register is accepted, and only that many bytes are then
    // transferred.
    if (!buffer || size < 0 || static_cast<size_t>(size) > available)
        fail<OutOfRangeException>("a buffer of up to " + std::to_string(available) + " bytes is needed");
    return static_cast<size_t>(size);
}

void Register::Get(uint8_t* buffer, int64_t size, bool, bool ignoreCache)
{
    const auto guard = map().lock();
    // Done whatever the caller passes for verify, which is ignored here.
    requireReadable();
    const NodeMap::Step step(*this);
    read({buffer, checkedSize(buffer, size)}, ignoreCache);
}

void Register::Set(const uint8_t* buffer, int64_t size, bool verify)
{
    map().modify([&] {
        if (verify)
            requireWritable();
        const NodeMap::Step step(*this);
        write({buffer, checkedSize(buffer, size)});
        // Has to follow the write, as it asks whether the device reported an error after it.
        if (verify)
            checkDeviceError();
    });
}

int64_t Register::GetLength()
{
    const auto guard = map().lock();
    // No access mode is checked, so the length can be asked for even where the bytes cannot be
    // read.
    const NodeMap::Step step(*this);
    return static_cast<int64_t>(length(Limits::RegisterBytes));
}

int64_t Register::GetAddress()
{
    const auto guard = map().lock();
    const NodeMap::Step step(*this);
    return address();
}

} // namespace GenApi
