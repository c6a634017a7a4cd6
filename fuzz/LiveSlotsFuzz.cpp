// Runs the input as a caller's steps on the table of live frames: hand out, give back, read, and hold a read across
// the end of a life, with tokens that were handed out, given back already, or made up of the input's bytes. Each step
// must answer what a model of the frames that are out says, reach only the object that its token named, and the objects
// must end exactly once.

#include "Fuzz.h"
#include "api/common/LiveSlots.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

using namespace Korva::GenICam;

namespace {

struct Frame {
    Frame(uint64_t number, int& ends) noexcept : m_number(number), m_ends(ends) {}
    ~Frame() { ++m_ends; }

    uint64_t m_number;
    int& m_ends;
};

/// A face that knows its object, as a frame table does; few spare slots, so that faces serve again soon.
struct Face {
    void begin(Frame& object) noexcept { held = &object; }
    void end() noexcept { held = nullptr; }
    Frame* held = nullptr;
};

template <class Slots>
struct Run {
    Slots slots;
    int ends = 0;
    uint64_t made = 0;
    std::vector<typename Slots::Token> handedOut;      ///< in order, live or not
    std::map<typename Slots::Token, uint64_t> numbers; ///< of each object, by its token
    std::set<typename Slots::Token> live;
    std::vector<typename Slots::Use> held;

    void add()
    {
        if (live.size() >= 4096)
            return;
        const auto token = slots.add(made, ends);
        require(token != 0 && !numbers.contains(token));
        handedOut.push_back(token);
        numbers[token] = made++;
        live.insert(token);
    }

    void retire(typename Slots::Token token)
    {
        const bool wasLive = live.erase(token) > 0;
        require(slots.retire(token) == wasLive);
    }

    void use(typename Slots::Token token, bool keep)
    {
        typename Slots::Use use = slots.use(token);
        require(static_cast<bool>(use) == live.contains(token));
        if (!use)
            return;
        require(use->m_number == numbers.at(token));
        if constexpr (!std::is_same_v<Slots, TLiveSlots<Frame>>)
            require(slots.faceOf(token).held == &*use && Slots::tokenOf(*use) == token);
        if (keep && held.size() < 64)
            held.push_back(std::move(use));
    }

    /// What is held still reads its own object, after its life ended too.
    void checkHeld()
    {
        for (const auto& use : held)
            require(use->m_number < made);
        held.clear();
    }

    void end()
    {
        checkHeld();
        for (const auto token : std::set(live))
            retire(token);
        require(ends == static_cast<int>(made));
    }
};

/// Reads what the steps take from the input; zeros once it is used up.
struct Reader {
    const uint8_t* data;
    size_t size;

    uint8_t byte() { return size ? (--size, *data++) : 0; }
    uint64_t word()
    {
        uint64_t value = 0;
        const size_t count = size < sizeof value ? size : sizeof value;
        std::memcpy(&value, data, count);
        data += count;
        size -= count;
        return value;
    }
};

template <class Slots>
void runSteps(Reader& in)
{
    Run<Slots> run;
    while (in.size) {
        const uint8_t step = in.byte();
        const auto chosen = [&] {
            return run.handedOut.empty() ? typename Slots::Token{0}
                                         : run.handedOut[in.byte() * 7u % run.handedOut.size()];
        };
        switch (step % 6) {
        case 0: run.add(); break;
        case 1: run.retire(chosen()); break;
        case 2: run.retire(in.word()); break;
        case 3: run.use(chosen(), step & 0x80); break;
        case 4: run.use(in.word(), false); break;
        case 5: run.checkHeld(); break;
        }
    }
    run.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    if (in.byte() % 2)
        runSteps<TLiveSlots<Frame>>(in);
    else
        runSteps<TLiveSlots<Frame, Face, 8>>(in);
    return 0;
}
