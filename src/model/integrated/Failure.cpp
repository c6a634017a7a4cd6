/*
 * Looks up the code and text of an integrated camera's failure and hands both to the shared error
 * macro.
 */
#include "model/integrated/Failure.h"

#include "transport/common/Failure.h"

namespace Korva::GenICam {

namespace {

struct Recorded {
    int code;
    const char* text;
};

// In the order of IntegratedFailure. The texts are those that applications compare.
constexpr Recorded Failures[] = {
    {0x10000000, "unknow error"},
    {0x10000001, "malloc memory fail"},
    {0x10000003, "the camera is not gige"},
    {0x10000006, "the camera has not been opened"},
    {0x10000007, "param is invalid"},
    {0x10000008, "attribute is invalid"},
    {0x1000000E, "create xml file fail"},
    {0x1000000F, "is not common attribute"},
    {0x10000010, "the config file is not exist"},
    {0x10000011, "the config file format is error"},
    {0x10000012, "load attribute fail"},
};

} // namespace

bool record(IntegratedFailure failure, DUzEre::CallSite site)
{
    // The enumerator is a row index, not a code: InvalidParameter is 4 and gives 0x10000007. A new
    // enumerator needs its row at the same position.
    const Recorded& recorded = Failures[static_cast<size_t>(failure)];
    return QX_FAIL_AT(site, recorded.code, "%s", recorded.text);
}

} // namespace Korva::GenICam
