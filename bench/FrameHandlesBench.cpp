// What a frame handed to a C caller costs to hand out and to end: the table of live frames, which knows the frames
// that are out, against an object of the heap, which the table replaced. Each thread does its own, as each camera's
// does.

#include "api/common/LiveSlots.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

/// As large as a frame handle, and like it holding a share of its frame and the marks of its handles.
struct Handle {
    Handle(const std::shared_ptr<const void>& held, std::shared_ptr<const void> mark) : frame(held), marks{mark, {}} {}

    std::shared_ptr<const void> frame;
    std::shared_ptr<const void> marks[2];
    std::mutex textsMutex;
    std::vector<int> texts;
};

void heapObject(benchmark::State& state)
{
    // Each camera's frames are its own.
    const std::shared_ptr<const void> frame = std::make_shared<int>();
    for (auto _ : state) {
        auto* handle = new (std::nothrow) Handle(frame, {});
        benchmark::DoNotOptimize(handle);
        delete handle;
    }
}

Korva::GenICam::TLiveSlots<Handle>& slots()
{
    static Korva::GenICam::TLiveSlots<Handle> table;
    return table;
}

void liveSlot(benchmark::State& state)
{
    const std::shared_ptr<const void> frame = std::make_shared<int>();
    for (auto _ : state) {
        auto token = slots().add(frame, std::shared_ptr<const void>());
        benchmark::DoNotOptimize(token);
        slots().retire(token);
    }
}

/// A clone or a chunk read: a use of a frame that is out.
void liveSlotUsed(benchmark::State& state)
{
    const std::shared_ptr<const void> frame = std::make_shared<int>();
    const auto token = slots().add(frame, std::shared_ptr<const void>());
    for (auto _ : state) {
        auto use = slots().use(token);
        benchmark::DoNotOptimize(use.operator->());
    }
    slots().retire(token);
}

BENCHMARK(heapObject)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(liveSlot)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(liveSlotUsed)->Threads(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
