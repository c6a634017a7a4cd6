// The flat variants that only forward.

#include "qxsdk/iqx_vi.h"

#include "api/common/SecondNames.h"

IQX_VI_SECOND_NAMES(QX_SECOND_NAME)
