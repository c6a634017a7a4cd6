#pragma once

namespace Sim {

/// Lets a simulated driver's buffers go, all but those that its client holds, which move to `retired` to be freed when
/// they come back. `held` tells the addresses of those that the client holds.
template <class Buffers, class Held>
void retireHeld(Buffers& buffers, const Held& held, Buffers& retired)
{
    for (auto& buffer : buffers) {
        if (held.contains(buffer.get()))
            retired.push_back(std::move(buffer));
    }
    buffers.clear();
}

} // namespace Sim
