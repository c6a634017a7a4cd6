#pragma once

#include <vector>

namespace Sim {

/// Empties a simulator's record and gives its storage back: clear() would keep the capacity of the longest record
/// so far, which a leak check then counts as heap that the library holds.
template <class T>
void forget(std::vector<T>& record)
{
    std::vector<T>().swap(record);
}

} // namespace Sim
