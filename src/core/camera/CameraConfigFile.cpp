// The camera body: its configuration file.

#include "core/Errors.h"
#include "core/camera/CameraImpl.h"
#include "core/config/DeviceConfig.h"
#include "core/config/XmlText.h"
#include "platform/ReplaceFile.h"

#include <tinyxml.h>

#include <fstream>

namespace Korva::GenICam {

namespace {

/// A configuration with many sequencer sets has some hundred kilobytes.
constexpr size_t LargestFile = 16 << 20;

bool readDocument(const char* path, TiXmlDocument& document)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    while (file && bytes.size() <= LargestFile) {
        char piece[4096];
        file.read(piece, sizeof piece);
        bytes.append(piece, static_cast<size_t>(file.gcount()));
    }
    return file.eof() && parseXml(bytes, document);
}

int refuseParameter(DUzEre::CallSite site = {})
{
    QX_FAIL_AT(site, CoreError::InvalidParameter, "param is invalid");
    return CoreError::InvalidParameter;
}

} // namespace

int CInternalCamera::Impl::saveDeviceCfg(const char* path)
{
    QX_LOG_INFO("saveDeviceCfg Begin!");
    TiXmlDocument document;
    int result = path ? CDeviceConfig::getConfigXmlDoc(document, getKey()) : refuseParameter();
    if (result == 0 && !Platform::replaceFile(path, printXml(document))) {
        QX_LOG_ERROR("save file failed.[%s]", path);
        result = ConfigError::NotWritten;
    }
    QX_LOG_INFO("saveDeviceCfg End!");
    return result;
}

int CInternalCamera::Impl::loadDeviceCfg(const char* path, Infra::TVector<Infra::CString>& failedFeatures,
                                         bool applyPersistentIp)
{
    QX_LOG_INFO("loadDeviceCfg Begin!");
    TiXmlDocument document;
    const int result = path && readDocument(path, document)
                           ? CDeviceConfig::setConfigXmlDoc(document, getKey(), failedFeatures, applyPersistentIp)
                           : refuseParameter();
    QX_LOG_INFO("loadDeviceCfg End!");
    return result;
}

} // namespace Korva::GenICam
