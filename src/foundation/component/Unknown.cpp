#include "qxsdk/component/Unknown.h"

#include "foundation/component/CountBlock.h"

namespace Korva::Component {

constinit const ClassID ClassID::local("Local");

IUnknown::IUnknown() : m_countBlock(std::make_unique<Detail::CountBlock>()) {}

IUnknown::~IUnknown() = default;

int IUnknown::addRef()
{
    m_countBlock->made = true;
    return static_cast<int>(++m_countBlock->references);
}

int IUnknown::release()
{
    int remaining = 0;
    if (const auto table = m_countBlock->table) {
        // One lock over both steps, so that a search never finds an object whose count has reached 0.
        const std::lock_guard lock(table->mutex);
        remaining = static_cast<int>(--m_countBlock->references);
        if (remaining == 0)
            std::erase(table->entries, this);
    } else {
        remaining = static_cast<int>(--m_countBlock->references);
    }

    if (remaining == 0)
        destroy();
    return remaining;
}

} // namespace Korva::Component
