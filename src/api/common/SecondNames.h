#pragma once

#include <tuple>

// The definition of an export that is another name for one of the same arguments and result:
//
//     IQX_VI_SECOND_NAMES(QX_SECOND_NAME)
//
// defines each flat name of the list as a call of the name that it stands for.

namespace Korva::GenICam {

template <class Function>
struct Signature;

template <class ResultType, class... Arguments>
struct Signature<ResultType(Arguments...)> {
    using Result = ResultType;

    template <size_t index>
    using Argument = std::tuple_element_t<index, std::tuple<Arguments...>>;
};

} // namespace Korva::GenICam

#define QX_SECOND_PARAMETER(name, index) ::Korva::GenICam::Signature<decltype(name)>::Argument<index> argument##index
#define QX_SECOND_ARGUMENT(name, index) argument##index

#define QX_SECOND_EACH_0(item, name)
#define QX_SECOND_EACH_1(item, name) item(name, 0)
#define QX_SECOND_EACH_2(item, name) QX_SECOND_EACH_1(item, name), item(name, 1)
#define QX_SECOND_EACH_3(item, name) QX_SECOND_EACH_2(item, name), item(name, 2)
#define QX_SECOND_EACH_4(item, name) QX_SECOND_EACH_3(item, name), item(name, 3)

#define QX_SECOND_NAME(flatName, name, count)                                                                          \
    ::Korva::GenICam::Signature<decltype(name)>::Result flatName(QX_SECOND_EACH_##count(QX_SECOND_PARAMETER, name))    \
    {                                                                                                                  \
        return name(QX_SECOND_EACH_##count(QX_SECOND_ARGUMENT, name));                                                 \
    }
