#pragma once

#include <string>
#include <string_view>

class TiXmlDocument;
class TiXmlElement;

namespace Korva::GenICam {

/// Fills an empty document with the elements and texts of any bytes; false if they are no XML, or nest unreasonably.
///
/// A text on one line keeps its blanks; one that spans lines is condensed. Neither the locale nor TinyXML's white-space
/// switch, which belongs to the application, has a say.
bool parseXml(std::string_view bytes, TiXmlDocument& document);

/// The bytes that TiXmlDocument::SaveFile would write.
std::string printXml(const TiXmlDocument& document);

TiXmlElement& addElement(TiXmlElement& parent, const std::string& name);
void addTextElement(TiXmlElement& parent, const std::string& name, const std::string& text);

/// The text without white space at its ends, and with one blank for each run of it inside.
std::string condensed(std::string_view text);

} // namespace Korva::GenICam
