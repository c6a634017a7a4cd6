#include "qxsdk/component/ObjectTable.h"

#include "foundation/component/CountBlock.h"

namespace Korva::Component::Detail {

CObjectTable::CObjectTable() : m_body(std::make_shared<ObjectTableBody>()) {}

CObjectTable::~CObjectTable() = default;

void CObjectTable::lock()
{
    m_body->mutex.lock();
}

void CObjectTable::unlock()
{
    m_body->mutex.unlock();
}

void CObjectTable::insert(IUnknown* object)
{
    m_body->entries.push_back(object);
    CountBlock& block = CountBlock::of(*object);
    block.table = m_body;
    block.handOut();
}

IUnknown* CObjectTable::find(const key_base& key)
{
    for (IUnknown* object : m_body->entries) {
        if (key.match(object)) {
            CountBlock::of(*object).handOut();
            return object;
        }
    }
    return nullptr;
}

void CObjectTable::erase(IUnknown* object)
{
    std::erase(m_body->entries, object);
}

IUnknown* CObjectTable::get(uint64_t index)
{
    return m_body->entries[index];
}

uint64_t CObjectTable::count()
{
    return m_body->entries.size();
}

} // namespace Korva::Component::Detail
