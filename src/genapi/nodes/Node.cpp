/*
 * Provides what the kinds of nodes share: loading, links, access rules, checked reads and writes,
 * and callbacks. load fills the fields and links; afterwards get and set take the lock, while
 * value, assign, access and the bounds are what nodes call on one another without taking it
 * themselves. These wrappers open a NodeMap::Step, fit numbers to the node's type and hand over to
 * virtual methods that a kind overrides. A verified write goes through accept, checkValue and
 * writeValue in that order, then asks for a device error.
 */
#include "genapi/nodes/Node.h"

#include "genapi/Limits.h"
#include "genapi/NodeMap.h"

#include <algorithm>
#include <cmath>

namespace GenApi {

namespace {

/// Nothing if the condition cannot be read at present.
std::optional<bool> evaluateCondition(Node& condition)
{
    return IsReadable(condition.access()) ? std::optional(condition.value().isTrue()) : std::nullopt;
}

/// The position of a word in a list that follows an enumeration's order.
template <typename Enum>
Enum wordIndex(std::string_view word, std::initializer_list<std::string_view> words, Enum fallback)
{
    const auto found = std::ranges::find(words, word);
    return found == words.end() ? fallback : static_cast<Enum>(found - words.begin());
}

/// Unlike a plain difference it cannot overflow. Needs `low <= high`.
uint64_t distance(int64_t low, int64_t high)
{
    return static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
}

/// How far `value` lies above the step below it. Steps count from the minimum, or from 0 when there is none.
int64_t offsetFromStep(int64_t value, int64_t minimum, int64_t increment)
{
    // A remainder takes the sign of the value, so negatives are lifted: -6 with increment 4 gives
    // -2, then 2, and the step below is -8. With a minimum of 3, the value 9 gives 6 % 4 = 2 and
    // the step 7; in that case the value must not lie below the minimum.
    if (minimum == INT64_MIN)
        return value % increment + (value % increment < 0 ? increment : 0);
    return static_cast<int64_t>(distance(minimum, value) % static_cast<uint64_t>(increment));
}

} // namespace

// Keeps what both modes allow: RW yields to the other mode, RO with WO leaves NA, and NI wins over
// everything.
EAccessMode combine(EAccessMode a, EAccessMode b)
{
    if (a == NI || b == NI)
        return NI;
    if (a == RW || a == b)
        return b;
    return b == RW ? a : NA;
}

EAccessMode parseAccessMode(const Property& property)
{
    return property.oneOf<EAccessMode>({{"RO", RO}, {"RW", RW}, {"WO", WO}, {"NA", NA}, {"NI", NI}});
}

Node::Node(Origin&& origin, EInterfaceType type)
    : m_map(origin.map), m_name(std::move(origin.name)), m_element(origin.element), m_defaults(origin.defaults),
      m_type(type)
{}

// Loading

void Node::load()
{
    // The defaults are loaded first, so a property of the node's own element overwrites the same
    // field. A fault ends the loading of this node and is kept as text, while
    // DescriptionTooComplex goes on to the caller.
    try {
        for (const pugi::xml_node parent : {m_defaults, m_element}) {
            for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
                const Property property(child);
                m_map.countLoadWork(property);
                loadProperty(property);
            }
        }
        finishLoading();
    } catch (const DescriptionTooComplex&) {
        throw;
    } catch (const GenericException& fault) {
        m_fault = fault.what();
    }
}

void Node::loadProperty(const Property& property)
{
    // A dangling invalidator, selected feature or error node is harmless, so it gets no stand-in.
    if (property.is("pInvalidator")) {
        if (Node* invalidator = m_map.find(property.text()))
            invalidator->link(*this, Role::Invalidated);
    } else if (property.is("pSelected")) {
        if (Node* selected = m_map.find(property.text())) {
            link(*selected, Role::Invalidated);
            selected->link(*this, Role::Selector);
        }
    } else if (property.is("pIsImplemented")) {
        m_isImplemented = &use(property.text(), Role::Input);
    } else if (property.is("pIsAvailable")) {
        m_isAvailable = &use(property.text(), Role::Input);
    } else if (property.is("pIsLocked")) {
        m_isLocked = &use(property.text(), Role::Input);
    } else if (property.is("pBlockPolling")) {
        m_blockPolling = &m_map.resolve(property.text());
    } else if (property.is("pError")) {
        m_error = m_map.find(property.text());
    } else if (property.is("ImposedAccessMode")) {
        m_imposedAccess = parseAccessMode(property);
    } else if (property.is("Cachable")) {
        m_cachingMode = wordIndex(property.text(), {"NoCache", "WriteThrough", "WriteAround"}, NoCache);
    } else if (property.is("PollingTime")) {
        m_pollingTimeMs = property.integer();
    } else if (property.is("EventID")) {
        m_eventId = property.hexId();
    }
}

void Node::require(bool present, const char* tag)
{
    if (!present)
        throw RuntimeException(std::string("its ") + tag + " is missing");
}

void Node::link(Node& other, Role role)
{
    constexpr size_t TypicalLinks = 4;
    m_links.reserve(TypicalLinks);
    m_links.push_back({&other, role});
}

Node& Node::use(Node& other, Role role)
{
    link(other, role);
    other.link(*this, role == Role::Member ? Role::Category : Role::User);
    return other;
}

Node& Node::use(std::string_view name, Role role)
{
    return use(m_map.resolve(name), role);
}

// Metadata

Property Node::property(const char* tag) const
{
    const pugi::xml_node own = m_element.child(tag);
    return Property(own ? own : m_defaults.child(tag));
}

Property Node::inherited(const char* tag) const
{
    const Node* node = this;
    // A Converter without a Unit of its own thus shows that of its pValue. The depth limit ends
    // the walk should the targets form a loop.
    for (int depth = 0; depth < Limits::ChainDepth && node->target() && node->property(tag).text().empty(); ++depth)
        node = node->target();
    return node->property(tag);
}

ERepresentation Node::representation() const
{
    return wordIndex(inherited("Representation").text(),
                     {"Linear", "Logarithmic", "Boolean", "PureNumber", "HexNumber", "IPV4Address", "MACAddress"},
                     PureNumber);
}

std::string Node::unit() const
{
    return inherited("Unit").wholeText();
}

std::string Node::GetDisplayName() const
{
    const std::string name = describe("DisplayName");
    return name.empty() ? m_name : name;
}

ENameSpace Node::GetNameSpace() const
{
    return Property(m_element).attribute("NameSpace") == "Standard" ? Standard : Custom;
}

EVisibility Node::GetVisibility() const
{
    return wordIndex(property("Visibility").text(), {"Beginner", "Expert", "Guru", "Invisible"}, Beginner);
}

ECachingMode Node::GetCachingMode() const
{
    return m_map.cachingModeOf(const_cast<Node&>(*this)); // The walk only marks the nodes that it has seen.
}

void Node::listLinks(node_vector& nodes, std::initializer_list<Role> roles) const
{
    // Nodes are loaded one by one, so the repeated links of one node lie together.
    nodes.clear();
    for (const Link& link : m_links) {
        // The comparison is with the last listed node, not the last link: a node that uses this
        // one for both pIsLocked and pIsAvailable gives two User links and appears once.
        if (std::ranges::count(roles, link.role) != 0 && (nodes.empty() || nodes.back() != link.node))
            nodes.push_back(link.node);
    }
}

void Node::GetParents(node_vector& parents) const
{
    listLinks(parents, {Role::User, Role::Category});
}

void Node::GetSelectingFeatures(node_vector& selectors) const
{
    listLinks(selectors, {Role::Selector});
}

bool Node::GetProperty(std::string_view name, std::string& value, std::string& attribute) const
{
    const std::string tag(name);
    const pugi::xml_node first = property(tag.c_str()).element();
    value.clear();
    attribute.clear();
    for (pugi::xml_node element = first; element; element = element.next_sibling(tag.c_str())) {
        const std::string text = Property(element).wholeText();
        const auto number = Number::parse(text);
        const char* separator = element == first ? "" : "\t";
        // Whole numbers are given in the form of Number::text, but under a tag that ends in ID the
        // text stays as written. Both strings get a tab for each further element, even one without
        // an attribute, so their parts stay aligned.
        value += separator + (number && !number->isReal() && !tag.ends_with("ID") ? number->text() : text);
        attribute.append(separator).append(element.first_attribute().value());
    }
    return !first.empty();
}

// Access

EAccessMode Node::GetAccessMode()
{
    const auto guard = m_map.lock();
    return access();
}

EAccessMode Node::access()
{
    // A node may well be its own condition, like a lock that can be set but not released. The inner question then adds
    // no restriction; a true cycle is reported when the value is read.
    if (m_isFindingAccess)
        return RW;

    const NodeMap::Step step(*this);
    // Clears the mark on an exception as well as on return; a mark left set would make every later
    // call answer RW.
    const std::unique_ptr<bool, void (*)(bool*)> unmark(&m_isFindingAccess, [](bool* flag) { *flag = false; });
    m_isFindingAccess = true;
    return conditionalAccess();
}

EAccessMode Node::conditionalAccess()
{
    if (m_isImplemented) {
        const EAccessMode conditionAccess = m_isImplemented->access();
        if (!IsReadable(conditionAccess))
            return conditionAccess == NI ? NI : NA;
        if (!m_isImplemented->value().isTrue())
            return NI;
    }

    const EAccessMode mode = combine(ownAccess(), m_imposedAccess);
    if (!IsAvailable(mode))
        return mode;
    // An unreadable condition counts against the node here, whereas an unreadable lock below
    // counts as open.
    if (m_isAvailable && !evaluateCondition(*m_isAvailable).value_or(false))
        return NA;
    // A locked RW node becomes RO, but a locked WO node becomes NA, because combining WO with RO
    // leaves nothing.
    if (m_isLocked && IsWritable(mode) && evaluateCondition(*m_isLocked).value_or(false))
        return combine(mode, RO);
    return mode;
}

void Node::requireReadable()
{
    if (!IsReadable(access()))
        fail<AccessException>("it is not readable");
}

void Node::requireWritable()
{
    if (!IsWritable(access()))
        fail<AccessException>("it is not writable");
}

void Node::checkDeviceError()
{
    if (!m_error || !IsReadable(m_error->access()))
        return;
    // The code is read past the cache, since the write that assign has just made may have changed
    // it on the device.
    if (const int64_t code = m_error->value({.ignoreCache = true}).rounded(); code != 0)
        fail("the device reports the error " + m_error->describeValue(code));
}

// Values

Number Node::get(bool verify, ReadOptions options)
{
    const auto guard = m_map.lock();
    requireReadable();
    const Number result = value(options);
    if (verify) {
        check(result);
        checkDeviceError();
    }
    return result;
}

void Node::set(Number number, bool verify)
{
    m_map.modify([&] {
        if (verify)
            requireWritable();
        assign(number, verify);
    });
}

Number Node::value(ReadOptions options)
{
    const NodeMap::Step step(*this);
    const Number result = readValue(options);
    if (isFloat())
        return result.real();
    // An enumeration may have answered with an entry's NumericValue, such as 0.5, which rounding
    // would destroy.
    return m_type == intfIEnumeration ? result : result.rounded();
}

void Node::assign(Number number, bool verify)
{
    const NodeMap::Step step(*this);
    // The check must see the converted number, since that is what gets written. A device error is
    // looked for only after the write, so the value may have changed even though the call fails.
    number = accept(number);
    if (verify)
        checkValue(number);
    writeValue(number, verify);
    if (verify)
        checkDeviceError();
}

void Node::check(Number number)
{
    const NodeMap::Step step(*this);
    checkValue(accept(number));
}

Number Node::accept(Number number)
{
    if (isFloat())
        return number.real();
    // An integer passes unchanged, so one that is off the increment is refused by checkValue and
    // not moved.
    if (!number.isReal())
        return number;

    // The user of a float feature cannot see the increment of the integer behind it, so take the nearest step.
    const int64_t whole = number.rounded();
    const int64_t step = increment();
    if (step == 1)
        return whole;
    const int64_t min = minimum().rounded();
    const int64_t max = maximum().rounded();
    // Such a number is left for checkValue to refuse; offsetFromStep also needs a value that is
    // not below the minimum.
    if (whole < min || max < whole)
        return whole;
    // With the range 0 to 100 and step 8, 21.0 lies 5 above 16 and goes to 24, while 19.0 lies 3
    // above it and goes to 16. 99.0 goes to 96, because only 4 are left above that.
    const int64_t below = wrappingAdd(whole, -offsetFromStep(whole, min, step));
    const bool roomAbove = distance(below, max) >= static_cast<uint64_t>(step);
    const bool nearerAbove = number.real() - static_cast<double>(below) >= static_cast<double>(step) / 2;
    return roomAbove && nearerAbove ? below + step : below;
}

void Node::checkValue(Number number)
{
    // A NaN compares false with any bound, so the two range checks below would not catch it.
    if (std::isnan(number.real()))
        fail<OutOfRangeException>("the value is not a number");
    const Number min = minimum();
    if (number < min)
        fail<OutOfRangeException>(number.text() + " is below the minimum " + min.text());
    if (const Number max = maximum(); max < number)
        fail<OutOfRangeException>(number.text() + " is above the maximum " + max.text());
    if (isFloat())
        return;
    // offsetFromStep relies on the minimum check above, and on increment being at least 1, so that
    // the remainder never divides by 0.
    if (const int64_t step = increment(); offsetFromStep(number.rounded(), min.rounded(), step) != 0)
        fail<OutOfRangeException>(number.text() + " is not on the increment " + std::to_string(step));
}

Number Node::minimum()
{
    const NodeMap::Step step(*this);
    const Number bound = readMinimum();
    if (isFloat())
        return bound.isUnbounded() && bound.real() < 0 ? Number::lowest() : bound.real();
    // An integer node rounds a real bound inwards, here from 2.5 up to 3 and in maximum from 7.5
    // down to 7, so that no integer outside the real range is accepted.
    return bound.isReal() ? Number(std::ceil(bound.real())).saturated() : bound;
}

Number Node::maximum()
{
    const NodeMap::Step step(*this);
    const Number bound = readMaximum();
    if (isFloat())
        return bound.isUnbounded() && bound.real() > 0 ? Number::highest() : bound.real();
    return bound.isReal() ? Number(std::floor(bound.real())).saturated() : bound;
}

int64_t Node::increment()
{
    const NodeMap::Step step(*this);
    // Devices show 0 in an increment register that they do not use.
    return isFloat() ? 1 : std::max<int64_t>(readIncrement(), 1);
}

Node& Node::terminal()
{
    const NodeMap::Step step(*this);
    Node* next = presentTarget();
    return next ? next->terminal() : *this;
}

std::string Node::text(bool ignoreCache)
{
    const NodeMap::Step step(*this);
    return readText(ignoreCache);
}

void Node::assignText(std::string_view text)
{
    const NodeMap::Step step(*this);
    writeText(text);
}

int64_t Node::maxLength()
{
    const NodeMap::Step step(*this);
    return readMaxLength();
}

Number Node::readValue(ReadOptions)
{
    fail("it has no numeric value");
}

void Node::writeValue(Number, bool)
{
    fail<AccessException>("no number can be written to it");
}

std::string Node::readText(bool)
{
    fail("it has no text");
}

void Node::writeText(std::string_view)
{
    fail<AccessException>("no text can be written to it");
}

int64_t Node::readMaxLength()
{
    fail("it has no text");
}

// Changes

bool Node::advancePolling(int64_t elapsedMs)
{
    // The clamp drops negative times and anything beyond the period: at 900 of 1000 ms, 300 more
    // add only 100, the node falls due and the rest is not carried over.
    m_sincePollMs += std::clamp<int64_t>(elapsedMs, 0, m_pollingTimeMs - m_sincePollMs);
    if (m_sincePollMs < m_pollingTimeMs)
        return false;
    // Resetting before the blocking check means that a blocked poll is skipped until the next full
    // period, not made up for.
    m_sincePollMs = 0;
    const bool blocked = m_blockPolling && evaluateCondition(*m_blockPolling).value_or(false);
    return !blocked && poll();
}

CallbackHandleType Node::RegisterCallback(NodeCallback callback)
{
    const auto guard = m_map.lock();
    m_callbacks.emplace_back(++m_lastHandle, std::move(callback));
    return m_lastHandle;
}

bool Node::DeregisterCallback(CallbackHandleType handle)
{
    const auto guard = m_map.lock();
    return std::erase_if(m_callbacks, [&](const auto& entry) { return entry.first == handle; }) != 0;
}

void Node::runCallbacks()
{
    // A callback may register and deregister others, or itself.
    for (const auto& [handle, callback] : decltype(m_callbacks)(m_callbacks)) {
        // The loop runs over a copy, so a callback stays alive while it deregisters itself. This
        // looks in the live list, which leaves out any that an earlier callback has removed; newly
        // registered ones wait for the next run.
        if (std::ranges::count(m_callbacks, handle, &decltype(m_callbacks)::value_type::first) != 0)
            callback(this);
    }
}

} // namespace GenApi
