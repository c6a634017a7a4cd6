// The object: one per camera key, in a cache that only integrated discoveries empty; and the calls that it hands to
// its body.

#include "model/integrated/Failure.h"
#include "model/integrated/InstanceCache.h"
#include "model/integrated/IntegratedCameraImpl.h"

#include <new>

namespace Korva::GenICam {

namespace {

// Typed as const char* so that withoutBody deduces that type and not std::nullptr_t. Null tells
// the caller that the object has no body; a body without a camera answers with an empty text
// instead.
constexpr const char* NoText = nullptr;

/// The answer of an object whose body could not be allocated.
template <class Result>
Result withoutBody(Result result, DUzEre::CallSite site = {})
{
    // The default argument is evaluated in the public method that calls, so the site is made there
    // and not in this helper. A helper put in between would have to pass its own site on.
    record(IntegratedFailure::NoBody, site);
    return result;
}

// The key as a string of its own, so that the map does not depend on how long the camera keeps its
// text. The camera must not be null: both callers test it first.
std::string keyOf(const ICameraPtr& camera)
{
    const char* key = camera->getKey();
    // A std::string may not be built from a null pointer, so a camera that gives no key text goes
    // under the empty key.
    return key ? key : "";
}

} // namespace

// A failed allocation leaves m_impl null instead of throwing, and each forwarding method below
// tests for that. The nothrow form covers only the memory of the body: whatever its constructor
// throws still passes through.
CIntegratedCamera::CIntegratedCamera(const ICameraPtr& camera) : m_impl(new (std::nothrow) Impl(camera)) {}

// Defaulted in this file, where the header of Impl is included, so that m_impl is destroyed with
// the complete type in view.
CIntegratedCamera::~CIntegratedCamera() = default;

// Null only when the object itself could not be allocated. An object whose body failed comes back
// non-null, and answers its calls with NoBody. The camera must not be null, since the body reads
// its type while it is being built.
CIntegratedCameraPtr CIntegratedCamera::makeObject(const ICameraPtr& camera)
{
    CIntegratedCamera* object = new (std::nothrow) CIntegratedCamera(camera);
    if (!object)
        return nullptr;
    // With destroyObject as the deleter, the last holder to let go, be it the cache or a caller,
    // ends in the delete below.
    return CIntegratedCameraPtr(object,
                                Infra::TFunction1<void, CIntegratedCamera*>(&CIntegratedCamera::destroyObject, object));
}

// Keeps the delete in the same file as the new, wherever the last reference is dropped.
void CIntegratedCamera::destroyObject(CIntegratedCamera* object)
{
    delete object;
}

// One key gives one object. If camera A made the object for a key and camera B with the same key
// is passed later, the caller gets the object that works on A; of B only the key is used.
CIntegratedCameraPtr CIntegratedCamera::getInstance(const ICameraPtr& camera)
{
    // Tested before keyOf, which dereferences the camera.
    if (!camera)
        return nullptr;
    // Capturing by reference is enough, because findOrMake runs the lambda before it returns or
    // not at all. It runs under the cache's lock, so nothing that making an object reaches may
    // call the cache again: a std::mutex cannot be locked twice by one thread.
    return CIntegratedCameraCache::getInstance().findOrMake(keyOf(camera), [&] { return makeObject(camera); });
}

// Searches anew on every call and puts a new object under the camera's key. Later getInstance
// calls return that one, while holders of an earlier object keep theirs. An index is good only for
// the discovery that it counts into, so it should not be stored as the identity of a camera.
CIntegratedCameraPtr CIntegratedCamera::getInstanceByIndex(int index)
{
    CSystem::CameraList cameras;
    CSystem::getInstance().discovery(cameras, CSystem::typeAll); // the index counts into whatever it found
    // The sign is tested before the cast, since -1 as size_t becomes a huge number. With two
    // cameras found, 0 and 1 pass and 2 is refused, as 2 >= 2; an empty list refuses every index.
    if (index < 0 || static_cast<size_t>(index) >= cameras.size() || !cameras[index])
        return nullptr;

    const ICameraPtr& camera = cameras[index];
    // Made before the cache's lock is taken, unlike in getInstance; replace then needs the lock
    // for the exchange alone. If this fails, the object already cached under the key stays.
    CIntegratedCameraPtr object = makeObject(camera);
    if (object)
        CIntegratedCameraCache::getInstance().replace(keyOf(camera), object);
    return object;
}

// Translates the camera's own enumeration into the public one. A value without a case of its own
// ends as interfaceTypeAll, which is also the answer without a body, so read that value as "not
// known" here.
CIntegratedCamera::EInterfaceTypeEx CIntegratedCamera::getInterfaceType() const
{
    if (!m_impl)
        return withoutBody(interfaceTypeAll);
    switch (m_impl->getInterfaceType()) {
    case typeGige: return interfaceTypeGige;
    case typeU3v: return interfaceTypeUsb3;
    case typeCL: return interfaceTypeCL;
    case typePCIe: return interfaceTypePCIe;
    default: return interfaceTypeAll;
    }
}

// The pattern of the forwarding methods: arguments and answer pass through unchanged, and without
// a body the answer is a fixed value of the same type, with NoBody recorded.
bool CIntegratedCamera::open(ECameraAccessPermission permission)
{
    return m_impl ? m_impl->open(permission) : withoutBody(false);
}

bool CIntegratedCamera::close()
{
    return m_impl ? m_impl->close() : withoutBody(false);
}

// False can mean a closed camera or a missing body; only the recorded failure tells them apart.
bool CIntegratedCamera::isOpen()
{
    return m_impl ? m_impl->isOpen() : withoutBody(false);
}

// The grabbing calls need the stream source that open makes and a successful close drops. Without
// it they answer false, so they belong between the two.
bool CIntegratedCamera::startGrabbing(uint64_t maxImagesGrabbed, EGrabStrategy strategy)
{
    return m_impl ? m_impl->startGrabbing(maxImagesGrabbed, strategy) : withoutBody(false);
}

bool CIntegratedCamera::stopGrabbing()
{
    return m_impl ? m_impl->stopGrabbing() : withoutBody(false);
}

bool CIntegratedCamera::isGrabbing()
{
    return m_impl ? m_impl->isGrabbing() : withoutBody(false);
}

bool CIntegratedCamera::setBufferCount(uint32_t count)
{
    return m_impl ? m_impl->setBufferCount(count) : withoutBody(false);
}

bool CIntegratedCamera::attachGrabbing(FrameProc proc)
{
    return m_impl ? m_impl->attachGrabbing(proc) : withoutBody(false);
}

bool CIntegratedCamera::detachGrabbing(FrameProc proc)
{
    return m_impl ? m_impl->detachGrabbing(proc) : withoutBody(false);
}

// The timeout counts only once there is a stream source to wait on. Without a body or a source the
// answer is false at once, so a loop that relies on the timeout for its pace would spin.
bool CIntegratedCamera::getFrame(CFrame& frame, uint32_t timeoutMs)
{
    return m_impl ? m_impl->getFrame(frame, timeoutMs) : withoutBody(false);
}

// The zero is spelled as uint64_t because withoutBody takes its return type from its argument. It
// is also what the body answers when it has no camera.
uint64_t CIntegratedCamera::readUserPrivateData(void* buffer, uint64_t length)
{
    return m_impl ? m_impl->readUserPrivateData(buffer, length) : withoutBody(uint64_t{0});
}

uint64_t CIntegratedCamera::writeUserPrivateData(const void* buffer, uint64_t length)
{
    return m_impl ? m_impl->writeUserPrivateData(buffer, length) : withoutBody(uint64_t{0});
}

// Subscribe after open: the body's event object is made there and dropped by close, and without it
// this answers false.
bool CIntegratedCamera::subscribeConnectArgs(const ConnectProc& proc)
{
    return m_impl ? m_impl->subscribeConnectArgs(proc) : withoutBody(false);
}

bool CIntegratedCamera::unsubscribeConnectArgs(const ConnectProc& proc)
{
    return m_impl ? m_impl->unsubscribeConnectArgs(proc) : withoutBody(false);
}

bool CIntegratedCamera::subscribeParamUpdate(const ParamUpdateProc& proc)
{
    return m_impl ? m_impl->subscribeParamUpdate(proc) : withoutBody(false);
}

bool CIntegratedCamera::unsubscribeParamUpdate(const ParamUpdateProc& proc)
{
    return m_impl ? m_impl->unsubscribeParamUpdate(proc) : withoutBody(false);
}

bool CIntegratedCamera::subscribeStreamArg(const StreamProc& proc)
{
    return m_impl ? m_impl->subscribeStreamArg(proc) : withoutBody(false);
}

bool CIntegratedCamera::unsubscribeStreamArg(const StreamProc& proc)
{
    return m_impl ? m_impl->unsubscribeStreamArg(proc) : withoutBody(false);
}

bool CIntegratedCamera::saveConfigFile(const char* path)
{
    return m_impl ? m_impl->saveConfigFile(path) : withoutBody(false);
}

bool CIntegratedCamera::loadConfigFile(const char* path)
{
    return m_impl ? m_impl->loadConfigFile(path) : withoutBody(false);
}

CIntegratedCamera::ECameraType CIntegratedCamera::getType() const
{
    return m_impl ? m_impl->getType() : withoutBody(typeUndefined);
}

// Const although the body rewrites a stored string on each call, since constness stops at m_impl.
// The pointer is good until the next getName on this object or the object's end, so copy a text
// that must last longer. The other text getters have a string each and do not disturb this one.
const char* CIntegratedCamera::getName() const
{
    return m_impl ? m_impl->getName() : withoutBody(NoText);
}

const char* CIntegratedCamera::getKey() const
{
    return m_impl ? m_impl->getKey() : withoutBody(NoText);
}

const char* CIntegratedCamera::getVendorName() const
{
    return m_impl ? m_impl->getVendorName() : withoutBody(NoText);
}

const char* CIntegratedCamera::getModelName() const
{
    return m_impl ? m_impl->getModelName() : withoutBody(NoText);
}

const char* CIntegratedCamera::getSerialNumber() const
{
    return m_impl ? m_impl->getSerialNumber() : withoutBody(NoText);
}

const char* CIntegratedCamera::getDeviceVersion() const
{
    return m_impl ? m_impl->getDeviceVersion() : withoutBody(NoText);
}

const char* CIntegratedCamera::getDeviceUserID() const
{
    return m_impl ? m_impl->getDeviceUserID() : withoutBody(NoText);
}

// The body refuses a null userID with InvalidParameter before it looks for the camera's node.
bool CIntegratedCamera::setDeviceUserID(const char* userID)
{
    return m_impl ? m_impl->setDeviceUserID(userID) : withoutBody(false);
}

const char* CIntegratedCamera::getInterfaceName() const
{
    return m_impl ? m_impl->getInterfaceName() : withoutBody(NoText);
}

// This and the other three network texts come from the GigE view. For a camera without one they
// are empty, not null, and NotGigE is recorded.
const char* CIntegratedCamera::getIpAddress() const
{
    return m_impl ? m_impl->getIpAddress() : withoutBody(NoText);
}

const char* CIntegratedCamera::getSubnetMask() const
{
    return m_impl ? m_impl->getSubnetMask() : withoutBody(NoText);
}

const char* CIntegratedCamera::getGateway() const
{
    return m_impl ? m_impl->getGateway() : withoutBody(NoText);
}

const char* CIntegratedCamera::getMacAddress() const
{
    return m_impl ? m_impl->getMacAddress() : withoutBody(NoText);
}

bool CIntegratedCamera::forceIpAddress(const char* ipAddress, const char* subnetMask, const char* gateway)
{
    return m_impl ? m_impl->forceIpAddress(ipAddress, subnetMask, gateway) : withoutBody(false);
}

// Answered by the GigE view alone, so a USB camera gets accessPermissionUnknown even while it is
// open.
CIntegratedCamera::ECameraAccessPermission CIntegratedCamera::getAccessPermission() const
{
    return m_impl ? m_impl->getAccessPermission() : withoutBody(accessPermissionUnknown);
}

bool CIntegratedCamera::getGevGVSPExtendedIDMode(EGevGVSPExtendedIDMode& mode)
{
    return m_impl ? m_impl->getGevGVSPExtendedIDMode(mode) : withoutBody(false);
}

bool CIntegratedCamera::setGevGVSPExtendedIDMode(EGevGVSPExtendedIDMode mode)
{
    return m_impl ? m_impl->setGevGVSPExtendedIDMode(mode) : withoutBody(false);
}

// An empty ICameraPtr is the answer without a body, so test the result before using it.
ICameraPtr CIntegratedCamera::getCamera() const
{
    return m_impl ? m_impl->getCamera() : withoutBody(ICameraPtr());
}

// The return value tells success and the reading goes out through the reference. A caller that
// passes in 25.0 and gets false for want of a body still has 25.0 there, so test the answer before
// using the number.
bool CIntegratedCamera::getAcquisitionFrameRate(double& frameRate)
{
    return m_impl ? m_impl->getAcquisitionFrameRate(frameRate) : withoutBody(false);
}

bool CIntegratedCamera::setAcquisitionFrameRate(double frameRate)
{
    return m_impl ? m_impl->setAcquisitionFrameRate(frameRate) : withoutBody(false);
}

bool CIntegratedCamera::setAcquisitionFrameRateEnable(bool enable)
{
    return m_impl ? m_impl->setAcquisitionFrameRateEnable(enable) : withoutBody(false);
}

bool CIntegratedCamera::getAcquisitionLineRate(double& lineRate)
{
    return m_impl ? m_impl->getAcquisitionLineRate(lineRate) : withoutBody(false);
}

bool CIntegratedCamera::setAcquisitionLineRate(double lineRate)
{
    return m_impl ? m_impl->setAcquisitionLineRate(lineRate) : withoutBody(false);
}

bool CIntegratedCamera::setAcquisitionLineRateEnable(bool enable)
{
    return m_impl ? m_impl->setAcquisitionLineRateEnable(enable) : withoutBody(false);
}

bool CIntegratedCamera::getExposureTime(double& exposureTime)
{
    return m_impl ? m_impl->getExposureTime(exposureTime) : withoutBody(false);
}

bool CIntegratedCamera::setExposureTime(double exposureTime)
{
    return m_impl ? m_impl->setExposureTime(exposureTime) : withoutBody(false);
}

bool CIntegratedCamera::setContinuousModeOn()
{
    return m_impl ? m_impl->setContinuousModeOn() : withoutBody(false);
}

bool CIntegratedCamera::executeSoftTriggerCmd()
{
    return m_impl ? m_impl->executeSoftTriggerCmd() : withoutBody(false);
}

bool CIntegratedCamera::setTriggerSelector(ETriggerSelector selector)
{
    return m_impl ? m_impl->setTriggerSelector(selector) : withoutBody(false);
}

bool CIntegratedCamera::setTriggerMode(ETriggerMode mode)
{
    return m_impl ? m_impl->setTriggerMode(mode) : withoutBody(false);
}

bool CIntegratedCamera::setTriggerSource(ETriggerSource source)
{
    return m_impl ? m_impl->setTriggerSource(source) : withoutBody(false);
}

bool CIntegratedCamera::setTriggerActivation(ETriggerActivation activation)
{
    return m_impl ? m_impl->setTriggerActivation(activation) : withoutBody(false);
}

bool CIntegratedCamera::setTriggerDelay(double delay)
{
    return m_impl ? m_impl->setTriggerDelay(delay) : withoutBody(false);
}

// Here the reading is the return value, so a missing body needs a number that no width can have:
// -1. It is written as int64_t because a plain -1 would be deduced as int.
int64_t CIntegratedCamera::getWidth()
{
    return m_impl ? m_impl->getWidth() : withoutBody(int64_t{-1});
}

bool CIntegratedCamera::setWidth(int64_t width)
{
    return m_impl ? m_impl->setWidth(width) : withoutBody(false);
}

int64_t CIntegratedCamera::getHeight()
{
    return m_impl ? m_impl->getHeight() : withoutBody(int64_t{-1});
}

bool CIntegratedCamera::setHeight(int64_t height)
{
    return m_impl ? m_impl->setHeight(height) : withoutBody(false);
}

bool CIntegratedCamera::getOffsetX(int64_t& offsetX)
{
    return m_impl ? m_impl->getOffsetX(offsetX) : withoutBody(false);
}

bool CIntegratedCamera::setOffsetX(int64_t offsetX)
{
    return m_impl ? m_impl->setOffsetX(offsetX) : withoutBody(false);
}

bool CIntegratedCamera::getOffsetY(int64_t& offsetY)
{
    return m_impl ? m_impl->getOffsetY(offsetY) : withoutBody(false);
}

bool CIntegratedCamera::setOffsetY(int64_t offsetY)
{
    return m_impl ? m_impl->setOffsetY(offsetY) : withoutBody(false);
}

// Hands over all four values in one call, which leaves the order of the writes to the body. With
// the single setters that order is the caller's concern.
bool CIntegratedCamera::setROI(int64_t offsetX, int64_t offsetY, int64_t width, int64_t height)
{
    return m_impl ? m_impl->setROI(offsetX, offsetY, width, height) : withoutBody(false);
}

bool CIntegratedCamera::getPixelFormat(uint64_t& pixelFormat)
{
    return m_impl ? m_impl->getPixelFormat(pixelFormat) : withoutBody(false);
}

bool CIntegratedCamera::setPixelFormat(uint64_t pixelFormat)
{
    return m_impl ? m_impl->setPixelFormat(pixelFormat) : withoutBody(false);
}

bool CIntegratedCamera::getPixelSize(Infra::CString& pixelSize)
{
    return m_impl ? m_impl->getPixelSize(pixelSize) : withoutBody(false);
}

// The body calls this pair getXRevise and setXRevise. The return value is the setting itself, so
// false means either "not reversed" or a missing body.
bool CIntegratedCamera::getReverseX()
{
    return m_impl ? m_impl->getXRevise() : withoutBody(false);
}

bool CIntegratedCamera::setReverseX(bool reverse)
{
    return m_impl ? m_impl->setXRevise(reverse) : withoutBody(false);
}

bool CIntegratedCamera::getReverseY()
{
    return m_impl ? m_impl->getYRevise() : withoutBody(false);
}

bool CIntegratedCamera::setReverseY(bool reverse)
{
    return m_impl ? m_impl->setYRevise(reverse) : withoutBody(false);
}

bool CIntegratedCamera::getGain(double& gain)
{
    return m_impl ? m_impl->getGain(gain) : withoutBody(false);
}

bool CIntegratedCamera::setGain(double gain)
{
    return m_impl ? m_impl->setGain(gain) : withoutBody(false);
}

bool CIntegratedCamera::getGamma(double& gamma)
{
    return m_impl ? m_impl->getGamma(gamma) : withoutBody(false);
}

bool CIntegratedCamera::setGamma(double gamma)
{
    return m_impl ? m_impl->setGamma(gamma) : withoutBody(false);
}

// Despite the name, the selector is an input, passed by value; only the ratio is written.
bool CIntegratedCamera::getBalanceRatioSelector(EBalanceRatioType type, double& ratio)
{
    return m_impl ? m_impl->getBalanceRatioSelector(type, ratio) : withoutBody(false);
}

bool CIntegratedCamera::setBalanceRatioSelector(EBalanceRatioType type, double ratio)
{
    return m_impl ? m_impl->setBalanceRatioSelector(type, ratio) : withoutBody(false);
}

int64_t CIntegratedCamera::getBrightness()
{
    return m_impl ? m_impl->getBrightness() : withoutBody(int64_t{-1});
}

bool CIntegratedCamera::setBrightness(int64_t brightness)
{
    return m_impl ? m_impl->setBrightness(brightness) : withoutBody(false);
}

int64_t CIntegratedCamera::getContrast()
{
    return m_impl ? m_impl->getContrast() : withoutBody(int64_t{-1});
}

bool CIntegratedCamera::setContrast(int64_t contrast)
{
    return m_impl ? m_impl->setContrast(contrast) : withoutBody(false);
}

bool CIntegratedCamera::getLineSelector(ELineSelector& line)
{
    return m_impl ? m_impl->getLineSelector(line) : withoutBody(false);
}

// In GenICam cameras the line source and the debouncer time belong to the selected line, so select
// the line before touching those.
bool CIntegratedCamera::setLineSelector(ELineSelector line)
{
    return m_impl ? m_impl->setLineSelector(line) : withoutBody(false);
}

bool CIntegratedCamera::getLineSource(ELineSource& source)
{
    return m_impl ? m_impl->getLineSource(source) : withoutBody(false);
}

bool CIntegratedCamera::setLineSource(ELineSource source)
{
    return m_impl ? m_impl->setLineSource(source) : withoutBody(false);
}

bool CIntegratedCamera::getLineDebouncerTimeAbs(double& time)
{
    return m_impl ? m_impl->getLineDebouncerTimeAbs(time) : withoutBody(false);
}

bool CIntegratedCamera::setLineDebouncerTimeAbs(double time)
{
    return m_impl ? m_impl->setLineDebouncerTimeAbs(time) : withoutBody(false);
}

bool CIntegratedCamera::getUserOutputSelector(EUserOutputSelector& output)
{
    return m_impl ? m_impl->getUserOutputSelector(output) : withoutBody(false);
}

// The output value likewise belongs to the selected output: select first, then read or set it.
bool CIntegratedCamera::setUserOutputSelector(EUserOutputSelector output)
{
    return m_impl ? m_impl->setUserOutputSelector(output) : withoutBody(false);
}

// Two booleans that are easily mixed up: the return value tells whether the reading succeeded, and
// value carries the state of the output. Without a body, value is left untouched.
bool CIntegratedCamera::getUserOutputValue(bool& value)
{
    return m_impl ? m_impl->getUserOutputValue(value) : withoutBody(false);
}

bool CIntegratedCamera::setUserOutputValue(bool value)
{
    return m_impl ? m_impl->setUserOutputValue(value) : withoutBody(false);
}

} // namespace Korva::GenICam
