#pragma once

#include <string>
#include <string_view>

namespace GenApi {

/// The description inside a zip archive: its first ".xml" file, or else its first file. Padding may follow the archive.
std::string unzipDescription(std::string_view archive);

} // namespace GenApi
