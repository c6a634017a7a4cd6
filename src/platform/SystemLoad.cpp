/*
 * Reads the kernel's counters from text files under proc and gathers them in one LoadCounters.
 * readRows splits a file into rows of words, and four readers pick fixed columns from them; a file
 * that does not open gives no rows, so its counters keep their zeros or stay empty. Each reading
 * starts from a fresh LoadCounters, which the adding up of busy ticks relies on.
 */
#include "platform/SystemLoad.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <vector>

namespace Korva::Platform {
namespace {

/// The words of a line, which blanks or a colon separate.
class Row {
public:
    explicit Row(const std::string& line)
    {
        constexpr const char* separators = " \t:";
        for (size_t start = line.find_first_not_of(separators); start != std::string::npos;) {
            const size_t end = line.find_first_of(separators, start);
            m_words.push_back(line.substr(start, end - start));
            start = line.find_first_not_of(separators, end);
        }
    }

    std::string word(size_t column) const { return column < m_words.size() ? m_words[column] : ""; }

    // Gives 0 for a missing column or a word that does not start with a digit. skippedCharacters
    // must not exceed the word's length, or substr throws.
    uint64_t number(size_t column, size_t skippedCharacters = 0) const
    {
        const std::string text = word(column).substr(skippedCharacters);
        uint64_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

private:
    std::vector<std::string> m_words;
};

std::vector<Row> readRows(const std::string& path)
{
    std::vector<Row> rows;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        rows.emplace_back(line);
    return rows;
}

void readProcessors(const std::string& root, LoadCounters& counters)
{
    enum Column { Name, User, Nice, System, Idle, IoWait, Irq, SoftIrq, Steal };
    constexpr std::string_view prefix = "cpu";

    for (const Row& row : readRows(root + "/proc/stat")) {
        if (!row.word(Name).starts_with(prefix))
            continue;
        // "cpu" is the sum of the processors, and "cpu3" gives number(Name, 3) = 3, hence
        // cores[3].
        LoadCounters::Ticks& ticks = row.word(Name) == prefix
                                         ? counters.total
                                         : counters.cores[static_cast<unsigned>(row.number(Name, prefix.size()))];
        // The guest columns after Steal are left out: the kernel has already counted them in User
        // and Nice.
        for (const Column column : {User, Nice, System, Irq, SoftIrq, Steal})
            ticks.busy += row.number(column);
        ticks.idle = row.number(Idle) + row.number(IoWait);
    }
}

void readDisks(const std::string& root, LoadCounters& counters)
{
    enum Column { Name = 2, SectorsRead = 5, SectorsWritten = 9 };
    constexpr uint64_t sectorBytes = 512; // in these statistics, whatever the disk has

    for (const Row& row : readRows(root + "/proc/diskstats")) {
        // Partitions have no entry directly in /sys/block, and virtual disks such as loop devices
        // have no "device" there, so both are passed over.
        const std::string hardware = root + "/sys/block/" + row.word(Name) + "/device";
        if (access(hardware.c_str(), F_OK) == 0)
            counters.disks[row.word(Name)] = {row.number(SectorsRead) * sectorBytes,
                                              row.number(SectorsWritten) * sectorBytes};
    }
}

void readAdapters(const std::string& root, LoadCounters& counters)
{
    enum Column { Name = 0, Received = 1, Sent = 9 };
    constexpr size_t headingRows = 2;

    const std::vector<Row> rows = readRows(root + "/proc/net/dev");
    for (size_t index = headingRows; index < rows.size(); ++index) {
        const Row& row = rows[index];
        // A row such as "eth0: 1500 ..." splits at the colon too, so the received bytes are word
        // 1; eight receive columns put the sent bytes at word 9.
        if (row.word(Name) != "lo")
            counters.adapters[row.word(Name)] = {row.number(Received), row.number(Sent)};
    }
}

void readMemory(const std::string& root, LoadCounters& counters)
{
    for (const Row& row : readRows(root + "/proc/self/status")) {
        // The kernel writes kibibytes: "RssAnon: 2048 kB" gives 2048 * 1024 = 2097152.
        if (row.word(0) == "RssAnon")
            counters.privateBytes = row.number(1) * 1024;
    }
}

} // namespace

LoadCounters readLoadCounters(const std::string& root)
{
    LoadCounters counters;
    readProcessors(root, counters);
    readDisks(root, counters);
    readAdapters(root, counters);
    readMemory(root, counters);
    return counters;
}

} // namespace Korva::Platform
