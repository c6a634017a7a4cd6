#include "genapi/Archive.h"

#include "genapi/Bytes.h"
#include "genapi/Exception.h"
#include "genapi/Limits.h"

#include <memory>
#include <zip.h>

namespace GenApi {

namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

[[noreturn]] void fail(const std::string& reason)
{
    throw RuntimeException("Broken zip archive: " + reason);
}

/// libzip looks for the archive's end record in the last 64 KiB only, and a device may serve a whole flash region.
std::string_view withoutPadding(std::string_view archive)
{
    constexpr size_t EndRecordSize = 22;
    constexpr size_t CommentLengthAt = 20;

    const size_t record = archive.rfind("PK\5\6");
    if (record == archive.npos || archive.size() - record < EndRecordSize)
        fail("it has no end record");
    const Bytes commentLength(reinterpret_cast<const uint8_t*>(archive.data()) + record + CommentLengthAt, 2);
    return archive.substr(0, record + EndRecordSize + decodeUnsigned(commentLength, std::endian::little));
}

Archive openArchive(std::string_view bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    const std::unique_ptr<zip_error_t, decltype(&zip_error_fini)> errorOwner(&error, zip_error_fini);

    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    Archive archive(source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr, zip_discard);
    if (!archive) {
        zip_source_free(source); // An open archive owns its source.
        fail(zip_error_strerror(&error));
    }
    return archive;
}

zip_uint64_t descriptionIndex(zip_t* archive)
{
    const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
    for (zip_uint64_t index = 0; index < count; ++index) {
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        const std::string_view name = raw ? raw : "";
        if (name.ends_with(".xml") || name.ends_with(".XML"))
            return index;
    }
    return 0;
}

} // namespace

std::string unzipDescription(std::string_view bytes)
{
    const Archive archive = openArchive(withoutPadding(bytes));
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
        zip_fopen_index(archive.get(), descriptionIndex(archive.get()), 0), zip_fclose);
    if (!file)
        fail(zip_strerror(archive.get()));

    // The size that the archive declares is not trusted.
    std::string text;
    char piece[16384];
    while (const zip_int64_t count = zip_fread(file.get(), piece, sizeof piece)) {
        if (count < 0)
            fail(zip_file_strerror(file.get()));
        if (text.size() + static_cast<size_t>(count) > Limits::DescriptionBytes)
            fail("its content is too large");
        text.append(piece, static_cast<size_t>(count));
    }
    return text;
}

} // namespace GenApi
