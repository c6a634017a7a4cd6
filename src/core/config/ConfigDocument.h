#pragma once

#include <string>
#include <string_view>
#include <vector>

class TiXmlElement;
class TiXmlNode;

// A configuration file:
//
//     <device>
//         <DeviceInfo>                                  only the model name is read back
//             <DeviceModelName>SimCam</DeviceModelName>
//         </DeviceInfo>
//         <Property>                                    in the order of the camera's feature tree
//             <Width>320</Width>
//             <selectingname>                           one group for each value of a selector, the current one last
//                 <GainSelector>1</GainSelector>
//                 <Gain>2.50000</Gain>
//             </selectingname>
//         </Property>
//     </device>

namespace Korva::GenICam {

namespace ConfigTag {
inline constexpr char Root[] = "device";
inline constexpr char DeviceInfo[] = "DeviceInfo";
inline constexpr char ModelName[] = "DeviceModelName";
inline constexpr char Property[] = "Property";
inline constexpr char Group[] = "selectingname";
} // namespace ConfigTag

/// The first element of that name below `parent`, depth first; or null.
const TiXmlElement* findElementByName(const TiXmlNode& parent, std::string_view name);

/// Empty if the element does not begin with a text.
std::string elementText(const TiXmlElement& element);

/// Every value of the feature at or below the element, in the order of the file.
std::vector<std::string> getParaValueByXmlNode(const TiXmlElement& element, std::string_view feature);

/// The first of them that is not empty; or an empty text.
std::string getFirstParaValueByXmlNode(const TiXmlElement& element, std::string_view feature);

} // namespace Korva::GenICam
