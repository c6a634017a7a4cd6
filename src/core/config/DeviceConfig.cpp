/*
 * Finds a camera by its key and carries its settings into an XML document or out of one. Both
 * directions check that the camera is connected and then leave the features to a ConfigWriter or
 * ConfigReader, made for this one call with the sequencer family of the camera's type. A load
 * checks the form of the document and the model before it makes the reader, so a refused document
 * changes nothing in the camera.
 */
#include "core/config/DeviceConfig.h"

#include "core/Errors.h"
#include "core/config/ConfigDocument.h"
#include "core/config/ConfigReader.h"
#include "core/config/ConfigWriter.h"
#include "core/config/XmlText.h"
#include "core/registry/CameraInfo.h"
#include "core/registry/InternalSystem.h"

#include <tinyxml.h>

namespace Korva::GenICam {

using Infra::CString;
using CameraPtr = Memory::TSharedPtr<CInternalCamera>;

namespace {

// Null if there is no such camera. The callers turn that into different numbers, NotConnected for
// a save and NoCamera for a load.
CameraPtr findCamera(const CString& cameraKey)
{
    CameraPtr camera = CInternalSystem::getInstance()->getCameraPtr(cameraKey);
    if (!camera)
        QX_LOG_ERROR("Get camera failed, camera already not exist! CameraKey[%s]", cameraKey.c_str());
    return camera;
}

// `View` follows from the getter that is passed, so one function serves the information classes of
// all camera types. The getter's result is not looked at: the element is added with whatever text
// it left.
template <class View>
void addInfo(TiXmlElement& info, const char* name, const CameraPtr& camera, bool (View::*get)(CString&) const)
{
    CString text;
    (View(camera).*get)(text);
    addTextElement(info, name, text.str());
}

void describeCamera(TiXmlElement& info, const CameraPtr& camera)
{
    addTextElement(info, "DeviceKey", camera->getKey().str());
    addTextElement(info, ConfigTag::ModelName, camera->getModelName().str());
    addTextElement(info, "DeviceVersion", camera->getDeviceVersion().str());

    // A camera of another type gets the three common elements only. Of all these, a load compares
    // just the model name.
    if (camera->getType() == CameraTypes::typeGige) {
        addInfo(info, "ip", camera, &CInternalGigECameraInfo::getIpAddress);
        addInfo(info, "mac", camera, &CInternalGigECameraInfo::getMacAddress);
        addInfo(info, "subnet_mask", camera, &CInternalGigECameraInfo::getSubnetMask);
        addInfo(info, "default_gateway", camera, &CInternalGigECameraInfo::getGateway);
    } else if (camera->getType() == CameraTypes::typeU3v) {
        addInfo(info, "guid", camera, &CInternalUsbCameraInfo::getDeviceGuid);
    }
}

int reportMissing(const char* what)
{
    QX_LOG_ERROR("%s can not be found in the xml, invalid config file.", what);
    return ConfigError::Invalid;
}

// Answers 0 for a match. Only the file's text is condensed, and only after it failed to match as
// it stands.
int checkModel(const TiXmlElement& info, const CString& cameraModel)
{
    const TiXmlElement* element = info.FirstChildElement(ConfigTag::ModelName);
    if (!element)
        return reportMissing("DeviceModelName");

    // The blanks may be the camera's own, or an editor's.
    const std::string fileModel = elementText(*element);
    if (fileModel == cameraModel.view() || condensed(fileModel) == cameraModel.view())
        return 0;
    QX_LOG_ERROR("DeviceModelName is incorrect. cfgStr:[%s] camStr:[%s].", fileModel.c_str(), cameraModel.c_str());
    return ConfigError::OtherModel;
}

} // namespace

int CDeviceConfig::getConfigXmlDoc(TiXmlDocument& document, const CString& cameraKey)
{
    const CameraPtr camera = findCamera(cameraKey);
    if (!camera)
        return ConfigError::NotConnected;
    const CameraFeatures features(camera);
    // The same state has another number here than in setConfigXmlDoc(), and applications see both.
    if (!features.isConnected())
        return CoreError::NotOpened;

    document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
    // TinyXML inserts a copy and answers a pointer to it. The elements have to be added to that
    // copy, which the document owns, and not to the temporary.
    TiXmlElement& root = *document.InsertEndChild(TiXmlElement(ConfigTag::Root))->ToElement();
    describeCamera(addElement(root, ConfigTag::DeviceInfo), camera);
    // If the save fails, its error is passed on and the document keeps what was written so far.
    return ConfigWriter(features, technology(camera->getType()).sequencers).save(addElement(root, ConfigTag::Property));
}

int CDeviceConfig::setConfigXmlDoc(const TiXmlDocument& document, const CString& cameraKey,
                                   Infra::TVector<CString>& failedParams, bool applyPersistentIp)
{
    // Cleared before the first check, so no early return leaves the names of a previous load
    // behind.
    failedParams.clear();
    const CameraPtr camera = findCamera(cameraKey);
    if (!camera)
        return ConfigError::NoCamera;
    const CameraFeatures features(camera);
    if (!features.isConnected())
        return ConfigError::NotConnected;

    const TiXmlElement* info = findElementByName(document, ConfigTag::DeviceInfo);
    if (!info)
        return reportMissing("DeviceInfo node");
    const TiXmlElement* property = findElementByName(document, ConfigTag::Property);
    if (!property)
        return reportMissing("Property node");
    if (const int result = checkModel(*info, camera->getModelName()); result != 0)
        return result;

    ConfigReader reader(features, technology(camera->getType()).sequencers);
    // When the camera is lost, the names collected so far are not handed over.
    if (!reader.load(*property, applyPersistentIp))
        return ConfigError::NotConnected;
    for (const std::string& name : reader.failedParams())
        failedParams.push_back(name);
    return 0;
}

} // namespace Korva::GenICam
