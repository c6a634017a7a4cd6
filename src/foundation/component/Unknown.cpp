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
    const int remaining = Detail::CountBlock::drop(*this);
    if (remaining == 0)
        destroy();
    return remaining;
}

int Detail::CountBlock::drop(IUnknown& object)
{
    CountBlock& block = of(object);
    const auto listing = block.table;
    if (!listing)
        return static_cast<int>(--block.references);

    // One lock over both steps, so that a search never finds an object whose count has reached 0.
    const std::lock_guard lock(listing->mutex);
    const int remaining = static_cast<int>(--block.references);
    if (remaining == 0)
        std::erase(listing->entries, &object);
    return remaining;
}

} // namespace Korva::Component
