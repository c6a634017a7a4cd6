/*
 * Plays a serial port whose output is plugged into its input, as register handlers on the board's
 * memory. A write to the total count opens a transfer; writes to the window then append to one
 * queue, and reads take from its front. Both directions draw on the same announced remainder, so
 * each transfer needs its own count first.
 */
#include "sim/firmware/Uart.h"

#include <algorithm>

namespace Sim {

namespace {

constexpr uint32_t UartDataType = 2;

struct Line {
    Bytes waiting;
    size_t announced = 0; ///< what remains of the transfer; a piece may be padded beyond it
};

/// How many bytes of a piece move, which the host is told.
size_t settlePiece(Memory& memory, Line& line, size_t pieceSize, size_t possible)
{
    const bool isUart = memory.get32(Reg::WindowDataType) == UartDataType;
    // With 10 bytes announced and room for 100, a 12-byte piece moves 10; another data type moves
    // none.
    const size_t count = isUart ? std::min({pieceSize, possible, line.announced}) : 0;
    line.announced -= count;
    memory.set32(Reg::WindowPieceCount, static_cast<uint32_t>(count));
    return count;
}

} // namespace

void defineUart(Memory& memory)
{
    // The handlers share this state and keep it alive after the function returns.
    const auto line = std::make_shared<Line>();
    const auto announce = [line](const Write& write) {
        line->announced = write.value();
        return Status::Success;
    };
    const auto accept = [&memory, line](const Write& write) {
        const size_t count = settlePiece(memory, *line, write.bytes.size(), Reg::UartCapacity - line->waiting.size());
        std::copy_n(write.bytes.begin(), count, std::back_inserter(line->waiting));
        return Status::Success;
    };
    const auto deliver = [&memory, line](uint32_t address, uint32_t size) {
        const size_t count = settlePiece(memory, *line, size, line->waiting.size());
        memory.set(address, ByteView(line->waiting).first(count));
        line->waiting.erase(line->waiting.begin(), line->waiting.begin() + static_cast<ptrdiff_t>(count));
    };

    memory.define({.address = Reg::Window, .size = Reg::WindowSize, .onWrite = accept, .onRead = deliver});
    memory.define({.address = Reg::WindowTotalCount, .onWrite = announce});
    memory.define({.address = Reg::WindowDataType});
    memory.define({.address = Reg::WindowPieceCount, .writable = false});
}

} // namespace Sim
