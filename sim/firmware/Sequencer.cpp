#include "sim/firmware/Sequencer.h"

#include <bit>

namespace Sim {

namespace {

/// What a set holds, one after the other.
constexpr struct {
    uint32_t address;
    uint32_t size;
} SetContent[] = {{Reg::Width, 16}, {Reg::ExposureTime, 8}, {Reg::BlackLevel, 4}, {Reg::BalanceRatio, 12}};

enum class Direction { Load, Save };

void copySet(Memory& memory, uint32_t set, Direction direction)
{
    uint32_t stored = Reg::SequencerSets + set * Reg::SequencerSetSize;
    for (const auto& [working, size] : SetContent) {
        if (direction == Direction::Load)
            memory.set(working, memory.get(stored, size));
        else
            memory.set(stored, memory.get(working, size));
        stored += size;
    }
}

void defineSelector(Memory& memory, uint32_t address, uint32_t count)
{
    memory.define({.address = address, .onWrite = [count](const Write& write) {
                       return write.value() < count ? Status::Success : Status::InvalidParameter;
                   }});
}

void defineMode(Memory& memory, uint32_t address, uint32_t excludedBy)
{
    memory.define({.address = address, .onWrite = [&memory, excludedBy](const Write&) {
                       return memory.get32(excludedBy) == 0 ? Status::Success : Status::AccessDenied;
                   }});
}

void defineCopy(Memory& memory, uint32_t address, Direction direction)
{
    memory.define({.address = address, .onWrite = [&memory, direction](const Write& write) {
                       if (memory.get32(Reg::SequencerConfigurationMode) == 0)
                           return Status::AccessDenied;
                       copySet(memory, memory.get32(Reg::SequencerSetSelector), direction);
                       memory.set32(write.address, 0);
                       return Status::Success;
                   }});
}

} // namespace

void defineSequencer(Memory& memory)
{
    constexpr uint32_t Colours = 3;
    defineSelector(memory, Reg::BalanceRatioSelector, Colours);
    memory.define({Reg::BalanceRatio, 4 * Colours});
    for (uint32_t colour = 0; colour < Colours; ++colour)
        memory.set32(Reg::BalanceRatio + 4 * colour, std::bit_cast<uint32_t>(1.0f));

    defineMode(memory, Reg::SequencerMode, Reg::SequencerConfigurationMode);
    defineMode(memory, Reg::SequencerConfigurationMode, Reg::SequencerMode);
    defineSelector(memory, Reg::SequencerSetSelector, Reg::SequencerSetCount);
    defineCopy(memory, Reg::SequencerSetLoad, Direction::Load);
    defineCopy(memory, Reg::SequencerSetSave, Direction::Save);
    for (uint32_t set = 0; set < Reg::SequencerSetCount; ++set)
        copySet(memory, set, Direction::Save);
}

} // namespace Sim
