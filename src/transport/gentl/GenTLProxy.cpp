#include "transport/gentl/GenTLProxy.h"

#include "foundation/utils/NeverDestroyed.h"
#include "log/Log.h"

namespace Korva::KRGenTL {

GenTLProxy& GenTLProxy::getInstance()
{
    static NeverDestroyed<GenTLProxy> proxy;
    return *proxy;
}

bool GenTLProxy::loadGenTL(const std::string& path)
{
    unloadGenTL();
    Platform::SharedLibrary library(path.c_str());
    if (!library) {
        if (!path.empty()) {
            QX_LOG_ERROR("LoadLibrary Failed! pGenTLPath:%s", path.c_str());
            QX_LOG_ERROR("the loader says: %s", library.error().c_str());
            // The loader looks for a name without a slash only in its search path, not in the working folder.
            if (path.find('/') == std::string::npos)
                QX_LOG_ERROR("a producer is named by its path, such as ./%s for one in the working folder",
                             path.c_str());
        }
        return false;
    }
    QX_LOG_TRACE("LoadLibrary Success! pGenTLPath:%s", path.c_str());

    ProducerEntries entries;
    if (const std::string missing = resolveEntries(library, entries); !missing.empty()) {
        QX_LOG_ERROR("Invalid GenTL producer that doesn't export the %s function.", missing.c_str());
        return false; // the library goes with its last copy
    }
    static_cast<ProducerEntries&>(*this) = entries;
    m_library = std::move(library);
    return true;
}

void GenTLProxy::unloadGenTL()
{
    static_cast<ProducerEntries&>(*this) = ProducerEntries();
    m_library = {};
}

} // namespace Korva::KRGenTL
