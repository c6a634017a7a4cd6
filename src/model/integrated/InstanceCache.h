#pragma once

#include "qxsdk/genicam/IntegratedCamera.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace Korva::GenICam {

/// The integrated camera of each camera key. Its lock comes after CSystem's and before those that making an object
/// takes (the view cache's and the registry's); no object is released under it.
class CIntegratedCameraCache {
public:
    static CIntegratedCameraCache& getInstance();

    /// The object of the key; or the one that `make` makes, which is kept unless it is empty. The lock is held
    /// throughout, so that one key never gets two objects.
    CIntegratedCameraPtr findOrMake(const std::string& key, const std::function<CIntegratedCameraPtr()>& make);

    /// Keeps `object` under its key, in place of any other.
    void replace(const std::string& key, CIntegratedCameraPtr object);

    /// Forgets every object. Those that callers hold go on working.
    void clear();

private:
    std::mutex m_mutex;
    std::map<std::string, CIntegratedCameraPtr> m_objects;
};

} // namespace Korva::GenICam
