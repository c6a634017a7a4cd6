// The flat variants that only forward.

#include "qxsdk/iqx_fg.h"

#include "api/common/SecondNames.h"

IQX_FG_VI_SECOND_NAMES(QX_SECOND_NAME)
