#pragma once

#include "qxsdk/infra/String.h"

namespace Korva::Infra {

/// Stores the calling thread's last error. Nothing resets it: it is meaningful right after a call that failed.
QX_API void setLastError(int code);

/// The calling thread's last error; 0 if it never set one.
QX_API int getLastError();

/// Stores a copy of the text of a code, for the whole process: the last text set wins. Null stores "".
QX_API void setErrMsg(int code, const char* text);
QX_API void setErrorMessage(int code, const CString& text);

/// The text of a code, or "" if it has none. The result is the calling thread's own copy, valid until that thread
/// asks for the same code again or ends.
QX_API const char* getErrMsg(int code);
QX_API CString getErrorMessage(int code);

} // namespace Korva::Infra
