/*
 * Loads the near-lossless coder's six tables from raw files and gives them out only as a complete
 * set. A file that cannot be read, or a gradient too large to choose a context, ends the load with
 * null.
 */
#include "transport/gev/decoder/NearTables.h"

#include "log/Log.h"
#include "platform/Process.h"

#include <algorithm>
#include <fstream>

namespace Korva::KRGenTL::NearLossless {
namespace {

template <typename Table>
bool readTable(const std::string& path, Table& table)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        QX_LOG_ERROR("open dat file error! file_path is %s", path.c_str());
        return false;
    }
    // The bytes go straight into the table, so a file needs the layout and byte order that the
    // table has in memory. Bytes past its size are not looked at.
    if (!file.read(reinterpret_cast<char*>(&table), sizeof table)) {
        QX_LOG_ERROR("dat file is shorter than %zu bytes! file_path is %s", sizeof table, path.c_str());
        return false;
    }
    return true;
}

/// Gradients choose a context. The first entry of a row stands for a difference that no two samples have.
bool gradientsAreInRange(const Tables& tables)
{
    // With levels of at most 7, a context number is at most 8 * 7 + 7 = 63, the last of a colour's
    // 64.
    return std::ranges::all_of(tables.gradient, [](const auto& row) {
        return *std::max_element(std::begin(row) + 1, std::end(row)) < Tables::gradientLevels;
    });
}

} // namespace

std::unique_ptr<const Tables> readTables()
{
    const std::string folder = Platform::getEnvironmentValue("QX_GENICAM_64").value_or("");
    const std::string gradientPath = folder + "gradient_table.dat";
    auto tables = std::make_unique<Tables>();
    if (!readTable(gradientPath, tables->gradient) || !readTable(folder + "errval_table.dat", tables->error) ||
        !readTable(folder + "px_table.dat", tables->corrected) ||
        !readTable(folder + "rx_table.dat", tables->reconstructed) ||
        !readTable(folder + "stats_table.dat", tables->statistics) ||
        !readTable(folder + "zero_num_table.dat", tables->leadingZeros))
        return nullptr;
    if (!gradientsAreInRange(*tables)) {
        QX_LOG_ERROR("dat file holds a value out of range! file_path is %s", gradientPath.c_str());
        return nullptr;
    }
    return tables;
}

} // namespace Korva::KRGenTL::NearLossless
