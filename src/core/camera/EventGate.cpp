#include "core/camera/EventGate.h"

#include <algorithm>

namespace Korva::GenICam {

CEventGate::Pass::Pass(CEventGate& gate) : m_gate(gate)
{
    const std::lock_guard lock(m_gate.m_mutex);
    m_admitted = m_gate.m_closures == 0;
    if (m_admitted)
        m_gate.m_inside.push_back(std::this_thread::get_id());
}

CEventGate::Pass::~Pass()
{
    if (!m_admitted)
        return;
    const std::lock_guard lock(m_gate.m_mutex);
    std::erase(m_gate.m_inside, std::this_thread::get_id());
    m_gate.m_left.notify_all();
}

CEventGate::Closure::Closure(CEventGate& gate) : m_gate(gate)
{
    const auto isCaller = [](std::thread::id thread) { return thread == std::this_thread::get_id(); };
    std::unique_lock lock(m_gate.m_mutex);
    ++m_gate.m_closures;
    m_gate.m_left.wait(lock, [&] { return std::ranges::all_of(m_gate.m_inside, isCaller); });
}

CEventGate::Closure::~Closure()
{
    const std::lock_guard lock(m_gate.m_mutex);
    --m_gate.m_closures;
}

} // namespace Korva::GenICam
