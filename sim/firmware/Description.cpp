#include "sim/firmware/Description.h"

#include "EmbeddedFiles.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace Sim {

namespace {

constexpr char XmlName[] = "SimCam.xml";

std::string withExtras(std::string xml, const CameraConfig& config)
{
    std::string nodes = config.extraNodes;
    if (!config.extraFeatures.empty()) {
        nodes += "<Category Name=\"Extras\">";
        for (const std::string& feature : config.extraFeatures)
            nodes += "<pFeature>" + feature + "</pFeature>";
        nodes += "</Category>";
        xml.insert(xml.find("</Category>", xml.find("<Category Name=\"Root\"")), "<pFeature>Extras</pFeature>");
    }
    if (!nodes.empty())
        xml.insert(xml.rfind("</RegisterDescription>"), nodes);
    return xml;
}

Bytes zipped(const std::string& xml)
{
    const auto require = [](bool success) {
        if (!success)
            throw std::runtime_error("cannot zip the description file");
    };

    const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> file(zip_source_buffer_create(nullptr, 0, 0, nullptr),
                                                                      zip_source_free);
    zip_t* archive = zip_open_from_source(file.get(), ZIP_TRUNCATE, nullptr);
    require(archive != nullptr);
    zip_source_keep(file.get());
    const bool added = zip_file_add(archive, XmlName, zip_source_buffer(archive, xml.data(), xml.size(), 0), 0) >= 0;
    require(zip_close(archive) == 0 && added);

    zip_stat_t status;
    require(zip_source_stat(file.get(), &status) == 0 && zip_source_open(file.get()) == 0);
    Bytes bytes(status.size);
    require(zip_source_read(file.get(), bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size()));
    return bytes;
}

} // namespace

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
    const std::string xml = withExtras(config.description.empty() ? ownDescription() : config.description, config);
    if (config.zipped)
        return {"SimCam.zip", zipped(xml)};
    return {XmlName, Bytes(xml.begin(), xml.end())};
}

} // namespace Sim
