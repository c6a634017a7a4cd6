// Parses the input as a configuration file and restores it to a camera that is no more than memory, once for each
// family of sequencers.

#include "Fuzz.h"
#include "core/config/ConfigDocument.h"
#include "core/config/ConfigReader.h"
#include "core/config/DeviceConfig.h"
#include "core/config/XmlText.h"
#include "core/registry/Stacks.h"
#include "transport/contract/TLDevice.h"

#include <tinyxml.h>

#include <map>

using namespace Korva;
using namespace Korva::GenICam;
using namespace Korva::KRGenTL;

namespace {

/// It needs neither a stream nor a socket.
constexpr uint32_t TechnologyNumber = CameraTypes::typeGigECaptureCard;

/// Without "ExposureTime" and "BalanceRatio", whose pauses would only slow the search.
std::string describeCamera()
{
    std::string xml = R"(<RegisterDescription SchemaMajorVersion="1" SchemaMinorVersion="1"><Port Name="Device"/>)";
    int address = 0;
    // Writes two nodes for each name: the feature, and a register of four bytes that its pValue
    // points to. "Width" is thus backed by "WidthReg".
    const auto add = [&](const std::string& kind, std::initializer_list<std::string> names, const std::string& more) {
        for (const std::string& name : names) {
            // The address is raised before use, so Width gets 4, OffsetX 8 and so on, and no two
            // features share a register. NoCache sends reads to the device, so clearing the
            // registers between inputs takes effect.
            xml += "<" + kind + " Name=\"" + name + "\">" + more + "<pValue>" + name + "Reg</pValue></" + kind + ">" +
                   (kind == "String" ? "<StringReg" : "<IntReg") + " Name=\"" + name + "Reg\"><Address>" +
                   std::to_string(address += 4) + "</Address><Length>4</Length><AccessMode>" +
                   (kind == "Command" ? "WO" : "RW") +
                   "</AccessMode><pPort>Device</pPort><Cachable>NoCache</Cachable>" +
                   (kind == "String" ? "</StringReg>" : "</IntReg>");
        }
    };

    // The limits give the file values to get wrong: 64 fits, while 3 misses the increment and 66
    // exceeds the maximum.
    add("Integer", {"Width", "OffsetX", "PixelScalingWidth"}, "<Min>0</Min><Max>64</Max><Inc>2</Inc>");
    add("Integer", {"GevPersistentIPAddress", "ColorAdjustmentHue", "ColorAdjustmentSaturation"}, "");
    add("Float", {"GainRaw", "ColorAdjustmentBrightness"}, "");
    add("Boolean", {"PixelScalingEnable"}, "");
    add("String", {"DeviceUserID"}, "");
    add("Command", {"SequencerFPGASetSave"}, "<CommandValue>1</CommandValue>");
    add("Enumeration",
        {"SequencerFPGAMode", "SequencerFPGAConfigurationMode", "SequencerFPGASetSelector", "SequencerMode",
         "SequenceMode", "ColorAdjustmentSelector"},
        R"(<EnumEntry Name="Off"><Value>0</Value></EnumEntry><EnumEntry Name="On"><Value>1</Value></EnumEntry>)");
    return xml + "</RegisterDescription>";
}

// The camera's whole memory, shared by the device and the fuzz target. Reading an address that has
// no entry adds one with value 0, so the map is empty only if nothing was read or written since
// the last clear.
std::map<uint64_t, uint64_t> registers;

// Holds the answers that the slot and the device have in common, so both report the same
// information.
template <class Interface>
class InMemory : public Interface {
public:
    // Objects of this kind must come from new, as they do in Stack, because they delete
    // themselves.
    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return {"InMemory", 0, 0, 1, "0", "Jan  1 2025"}; }
    std::string getName() override { return "InMemory"; }
    void getInformation(CTLInfo& info) override
    {
        info = {{InfoKey::Vendor, "V"}, {InfoKey::SerialNumber, "1"}, {InfoKey::Model, "M"}, {"Port_STR", "0"}};
    }
    bool setInformation(const CTLInfo&) override { return true; }
};

class Slot : public InMemory<ITLInterface> {
public:
    bool discoveryDeviceList() override { return true; }
    // Reports exactly one device, which is what openCamera() requires of the discovery.
    void getDeviceList(std::vector<CTLInfo>& devices) override { getInformation(devices.emplace_back()); }
};

class Device : public InMemory<ITLDevice> {
public:
    using ITLDevice::connect;
    bool connect() override { return m_open = true; }
    // Returns whether the device was open, so a second call in a row gives false.
    bool disConnect() override { return std::exchange(m_open, false); }
    bool isConnected(bool) override { return m_open; }

    bool getType(uint32_t& type) override
    {
        type = TechnologyNumber;
        return true;
    }

    bool downLoadXML(uint8_t*& data, uint32_t& length, Infra::CString&) override
    {
        // Hands out the device's own string, not a copy, so the pointer is valid only as long as
        // this device lives.
        data = reinterpret_cast<uint8_t*>(m_description.data());
        length = static_cast<uint32_t>(m_description.size());
        return true;
    }

    bool getRegister(uint64_t address, uint64_t* value, uint32_t&, bool) override
    {
        *value = registers[address];
        return true;
    }

    bool setRegister(uint64_t address, uint64_t value, uint32_t&, bool) override
    {
        registers[address] = value;
        return true;
    }

private:
    std::string m_description = describeCamera();
    bool m_open = false;
};

struct Stack : ITLInterface::IFactory, ITLDevice::IFactory {
    const char* getClassID() override { return getInterfaceTypeName(TechnologyNumber); }
    ITLInterface* create(const CTLInfo&) override { return new Slot; }
    ITLDevice* create(const CTLInfo&, TLInterfacePtr) override { return new Device; }
};

// The steps depend on their order: the registry is made, the fake factories and the lister are
// installed, and only then does the discovery run and find the fake camera.
Memory::TSharedPtr<CInternalCamera> openCamera()
{
    // The registry registers the real stacks when it is made, so the fake's factories come after them.
    CInternalSystem::getInstance();
    static Stack& stack = *new Stack; // the registry uses it until the process has gone
    stack.ITLInterface::IFactory::registerFactory(ITLInterface::iid());
    stack.ITLDevice::IFactory::registerFactory(ITLDevice::iid());
    // Names a single slot without looking for hardware.
    installInterfaceLister(TechnologyNumber, [](std::vector<CTLInfo>& slots, const auto&) {
        slots.push_back({{"Port ID", "0"}});
    });

    CInternalSystem::CameraList cameras;
    // The mask has only this technology's bit set.
    CInternalSystem::getInstance()->discovery(cameras, 1 << TechnologyNumber);
    // A writeable Width shows that the description was loaded and its registers can be reached.
    // Without that, restoring a file could fail everywhere and the target would test little.
    require(cameras.size() == 1 && cameras[0]->connect(CameraTypes::accessPermissionControl) &&
            CameraFeatures(cameras[0])["Width"].isWriteable());
    return cameras[0];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Opened on the first input and kept for all later ones, which is why the registers have to be
    // cleared each time: connecting and earlier inputs leave entries behind.
    static const auto camera = openCamera();
    registers.clear();

    TiXmlDocument document;
    if (!parseXml({reinterpret_cast<const char*>(data), size}, document))
        return 0;

    // A file that is refused must not have changed anything.
    Infra::TVector<Infra::CString> failed;
    // A result other than 0 demands an empty map. Since reads add entries too, a refused file may
    // not even have caused a register to be read.
    require(CDeviceConfig::setConfigXmlDoc(document, camera->getKey(), failed, false) == 0 || registers.empty());

    // Runs whatever the result above was, so the reader also meets properties from files that were
    // refused as a whole.
    if (const TiXmlElement* property = findElementByName(document, ConfigTag::Property)) {
        const CameraFeatures features(camera);
        using enum SequencerFamily;
        // The registers are not cleared between the families, so each load after the first starts
        // from what the one before it left. No result is checked; the loads only have to run
        // through.
        for (const SequencerFamily family : {SequencerMode, Fpga, FpgaOrSequenceMode})
            ConfigReader(features, family).load(*property, true);
    }
    return 0;
}
