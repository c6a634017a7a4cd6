#pragma once

#include "qxsdk/CxxStandard.h"
#include "qxsdk/export.h"

#include <memory>

namespace BQX {

/// Holds a library loaded at run time. Copies share it; it is unloaded when the last of them lets go.
class QX_API CDLLManager {
public:
    CDLLManager();
    ~CDLLManager();

    /// Returns 0, or -1 when the file cannot be loaded. A library opened before stays loaded until Close.
    int Open(const char* fileName);

    /// A function or variable of the library opened last; null when there is none of that name.
    void* GetSymbol(const char* name) const;

    /// Returns 0.
    int Close();

    bool IsOpened() const;

private:
    struct QX_LOCAL Loaded;

    std::shared_ptr<const Loaded> m_loaded;
};

} // namespace BQX
