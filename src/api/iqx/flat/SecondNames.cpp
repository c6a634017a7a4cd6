// The flat variants that only forward.

#include "qxsdk/iqx_vi.h"

#include <tuple>

namespace {

template <class Function>
struct Signature;

template <class ResultType, class... Arguments>
struct Signature<ResultType(Arguments...)> {
    using Result = ResultType;

    template <size_t index>
    using Argument = std::tuple_element_t<index, std::tuple<Arguments...>>;
};

} // namespace

#define PARAMETER(name, index) Signature<decltype(name)>::Argument<index> argument##index
#define ARGUMENT(name, index) argument##index

#define EACH_0(item, name)
#define EACH_1(item, name) item(name, 0)
#define EACH_2(item, name) EACH_1(item, name), item(name, 1)
#define EACH_3(item, name) EACH_2(item, name), item(name, 2)
#define EACH_4(item, name) EACH_3(item, name), item(name, 3)

#define FORWARD(flatName, name, count)                                                                                 \
    Signature<decltype(name)>::Result flatName(EACH_##count(PARAMETER, name))                                          \
    {                                                                                                                  \
        return name(EACH_##count(ARGUMENT, name));                                                                     \
    }

IQX_VI_SECOND_NAMES(FORWARD)
