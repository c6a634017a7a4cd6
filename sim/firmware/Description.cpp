/*
 * Builds the XML description that the camera serves, either the built-in one or the one from the
 * configuration, with optional features spliced in as text, and zips it on request. The edits
 * search for literal tags, so they depend on how the XML is written, not just on its structure.
 */
#include "sim/firmware/Description.h"

#include "EmbeddedFiles.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace Sim {

namespace {

constexpr char XmlName[] = "SimCam.xml";

void listInRoot(std::string& xml, const std::string& category)
{
    // The entry becomes the last in the root category. Without such a category the search gives
    // npos, and insert throws std::out_of_range.
    xml.insert(xml.find("</Category>", xml.find("<Category Name=\"Root\"")), "<pFeature>" + category + "</pFeature>");
}

void addSequencer(std::string& xml)
{
    // Loading a set outdates the settings just as loading a user set does.
    const std::string invalidator = "<pInvalidator>UserSetLoadReg</pInvalidator>";
    // The inserted text does not contain the searched one, so the loop ends.
    for (size_t at = xml.find(invalidator); at != std::string::npos; at = xml.find(invalidator, at + 1))
        xml.insert(at + invalidator.size(), "<pInvalidator>SequencerFPGASetLoadReg</pInvalidator>");
    // Inserted before the last closing tag, so the nodes stay inside the document.
    xml.insert(xml.rfind("</RegisterDescription>"), SequencerXml);
    listInRoot(xml, "SequencerControl");
}

std::string withExtras(std::string xml, const CameraConfig& config)
{
    if (config.sequencer)
        addSequencer(xml);

    std::string nodes = config.extraNodes;
    if (!config.extraFeatures.empty()) {
        nodes += "<Category Name=\"Extras\">";
        for (const std::string& feature : config.extraFeatures)
            nodes += "<pFeature>" + feature + "</pFeature>";
        nodes += "</Category>";
        listInRoot(xml, "Extras");
    }
    if (!nodes.empty())
        xml.insert(xml.rfind("</RegisterDescription>"), nodes);
    return xml;
}

} // namespace

Bytes zipDescription(const std::string& xml)
{
    const auto require = [](bool success) {
        if (!success)
            throw std::runtime_error("cannot zip the description file");
    };

    const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> file(zip_source_buffer_create(nullptr, 0, 0, nullptr),
                                                                      zip_source_free);
    zip_t* archive = zip_open_from_source(file.get(), ZIP_TRUNCATE, nullptr);
    require(archive != nullptr);
    // Closing the archive gives up its reference to the source. This extra one keeps the zipped
    // bytes readable below, and unique_ptr releases it.
    zip_source_keep(file.get());
    const bool added = zip_file_add(archive, XmlName, zip_source_buffer(archive, xml.data(), xml.size(), 0), 0) >= 0;
    // Closing is what writes the archive, and it reads xml, which was not copied. It comes before
    // the test of added, so the archive is closed even if adding failed.
    require(zip_close(archive) == 0 && added);

    zip_stat_t status;
    require(zip_source_stat(file.get(), &status) == 0 && zip_source_open(file.get()) == 0);
    Bytes bytes(status.size);
    require(zip_source_read(file.get(), bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size()));
    return bytes;
}

std::string ownDescription()
{
    return CameraXml;
}

std::string minimalDescription()
{
    return MinimalXml;
}

DescriptionFile makeDescriptionFile(const CameraConfig& config)
{
    // The extras are also added to a description given by the configuration.
    const std::string xml = withExtras(config.description.empty() ? ownDescription() : config.description, config);
    if (config.zipped)
        return {"SimCam.zip", zipDescription(xml)};
    return {XmlName, Bytes(xml.begin(), xml.end())};
}

} // namespace Sim
