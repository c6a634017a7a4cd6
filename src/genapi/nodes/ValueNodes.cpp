/*
 * Implements nodes whose number is a constant, comes from another node or is picked by an index,
 * and builds limits, booleans and commands on that. Loading fills operands, which hold either a
 * constant or a node. Reads, writes, access and inherited limits then ask current() which operand
 * applies at that moment. A command also remembers the value it wrote until the device no longer
 * shows it.
 */
#include "genapi/nodes/ValueNodes.h"

#include "genapi/NodeMap.h"

namespace GenApi {

void ValueNode::loadProperty(const Property& property)
{
    const auto index = [&] { return property.number(property.attribute("Index")).rounded(); };

    if (property.is("Value") || property.is("ValueDefault"))
        m_value = property.number();
    else if (property.is("pValue") || property.is("pValueDefault"))
        m_value = use(property.text(), Role::Source);
    else if (property.is("pValueCopy"))
        m_copies.push_back(&use(property.text(), Role::Input));
    else if (property.is("pIndex"))
        m_index = &use(property.text(), Role::Input);
    else if (property.is("ValueIndexed"))
        m_indexed.emplace_back(index(), property.number());
    else if (property.is("pValueIndexed"))
        m_indexed.emplace_back(index(), use(property.text(), Role::Source));
    else
        Node::loadProperty(property);
}

void ValueNode::finishLoading()
{
    // With an index the default may be missing; current() then fails only when no entry matches.
    require(m_value.isSet || m_index, "Value");
}

// Returns a reference into this node, so that writeValue() can replace a constant in place. With
// entries for 0 and 2, index 2 gives the entry for 2, and index 1 gives the default or, without
// one, a failure.
Operand& ValueNode::current(bool ignoreCache)
{
    if (!m_index)
        return m_value;

    const NodeMap::Step step(*this, m_indexed.size());
    const int64_t index = m_index->value({ignoreCache}).rounded();
    for (auto& [key, operand] : m_indexed) {
        // Of two entries with the same index, the first one loaded wins.
        if (key == index)
            return operand;
    }
    if (!m_value.isSet)
        fail("it has no value for the index " + std::to_string(index));
    return m_value;
}

EAccessMode ValueNode::ownAccess()
{
    // Must precede current(), which reads the index to find the source.
    if (m_index && !IsReadable(m_index->access()))
        return NA;
    Node* source = current().node;
    return source ? source->access() : RW;
}

Number ValueNode::readValue(ReadOptions options)
{
    return current(options.ignoreCache).value({options.ignoreCache, isFloat()});
}

void ValueNode::writeValue(Number number, bool verify)
{
    Operand& place = current();
    if (verify) {
        // Before the first write, so that a refused value leaves the device as it was.
        for (Node* copy : m_copies) {
            if (!IsWritable(copy->access()))
                copy->fail<AccessException>("it is not writable");
            copy->check(number);
        }
    }

    if (place.node) {
        place.node->assign(number, verify);
    } else {
        place.constant = number;
        map().spreadChange(*this);
    }
    for (Node* copy : m_copies)
        copy->assign(number, verify);
}

void BoundedValue::loadProperty(const Property& property)
{
    if (property.is("Min")) {
        m_min = property.number();
    } else if (property.is("Max")) {
        // The maximum of an unsigned 64-bit feature would wrap around to a negative number.
        const Number max = property.number();
        // A maximum that was read as -1 from text without a minus sign becomes the highest number,
        // while "-5" stays -5.
        m_max = max.real() < 0 && !property.text().starts_with('-') ? Number::highest() : max;
    } else if (property.is("Inc")) {
        m_inc = property.number();
    } else if (property.is("pMin")) {
        m_min = use(property.text(), Role::Bound);
    } else if (property.is("pMax")) {
        m_max = use(property.text(), Role::Bound);
    } else if (property.is("pInc")) {
        m_inc = use(property.text(), Role::Bound);
    } else {
        ValueNode::loadProperty(property);
    }
}

Number BoundedValue::readMinimum()
{
    // The node's own limit wins, then that of the operand chosen at present, which can change with
    // the index, and last the lowest number there is.
    if (m_min.isSet)
        return m_min.value();
    Node* source = current().node;
    return source ? source->minimum() : Number::lowest();
}

Number BoundedValue::readMaximum()
{
    if (m_max.isSet)
        return m_max.value();
    Node* source = current().node;
    return source ? source->maximum() : Number::highest();
}

int64_t BoundedValue::readIncrement()
{
    if (m_inc.isSet)
        return m_inc.integer();
    Node* source = current().node;
    return source ? source->increment() : 1;
}

void BooleanNode::loadProperty(const Property& property)
{
    if (property.is("OnValue"))
        m_on = property.integer();
    else if (property.is("OffValue"))
        m_off = property.integer();
    else
        ValueNode::loadProperty(property);
}

Number BooleanNode::readValue(ReadOptions options)
{
    const Operand& place = current(options.ignoreCache);
    if (!place.node)
        return int64_t{place.constant.isTrue()};

    // With an OnValue of 5 and an OffValue of 3, a raw 5 reads as 1, a raw 3 as 0, and 4 fails.
    const int64_t raw = place.value({options.ignoreCache}).rounded();
    if (raw != m_on && raw != m_off)
        fail(std::to_string(raw) + " is neither its OnValue nor its OffValue");
    return int64_t{raw == m_on};
}

void BooleanNode::writeValue(Number number, bool verify)
{
    // Only a source node holds the raw values. A constant is kept as given, since readValue()
    // tests it for truth alone.
    const Number raw = number.isTrue() ? m_on : m_off;
    ValueNode::writeValue(current().node ? raw : number, verify);
}

void Command::loadProperty(const Property& property)
{
    if (property.is("CommandValue"))
        m_commandValue = property.number();
    else if (property.is("pCommandValue"))
        m_commandValue = use(property.text(), Role::Input);
    else
        ValueNode::loadProperty(property);
}

void Command::finishLoading()
{
    ValueNode::finishLoading();
    require(m_commandValue.isSet, "CommandValue");
}

void Command::Execute(bool verify)
{
    map().modify([&] {
        if (verify)
            requireWritable();
        assign(m_commandValue.integer(), verify);
    });
}

void Command::writeValue(Number number, bool verify)
{
    ValueNode::writeValue(number, verify);
    // The device clears the register by itself. A value held by the map would never be cleared.
    map().expire(*this);
    // Set after the write, so that a write that throws leaves nothing new pending.
    if (dynamic_cast<IRegister*>(&terminal()))
        m_pending = number.rounded();
}

bool Command::IsDone(bool verify)
{
    bool done = true;
    map().modify([&] {
        checkPending();
        done = !m_pending;
        if (done && verify)
            checkDeviceError();
    });
    return done;
}

bool Command::poll()
{
    checkPending();
    return false;
}

void Command::checkPending()
{
    if (!m_pending)
        return;
    // A register that cannot be read cannot show the end, so the command counts as done at once.
    if (IsReadable(ownAccess())) {
        // The cache is bypassed because the device changes the register by itself. After a write
        // of 1, reading 1 means busy and keeps m_pending; reading 0 ends the command.
        const bool busy = value({.ignoreCache = true}) == *m_pending;
        map().expire(*this);
        if (busy)
            return;
        // What the command changed may have been read, and cached, while it ran.
        map().spreadChange(terminal());
    }
    m_pending.reset();
}

} // namespace GenApi
