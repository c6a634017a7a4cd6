/*
 * Runs the feature exports of a capture card's camera one by one and compares the begin and end
 * lines that each writes to the trace log. A table holds the call and the expected texts; for each
 * row the test notes the size of the log, makes the call and searches only what was added since.
 * The rows share one camera and run in order, so a value that a setter row writes is what the
 * getter row after it reports. The log level is raised for the loop and set back at the end.
 */
#include "CardFixture.h"
#include "log/Log.h"
#include "qxsdk/iqx_fg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using FGFeatureLines = CardFixture;

std::string logText()
{
    // XDG_STATE_HOME has to be set, since a std::string cannot be built from a null pointer. The
    // whole file is read anew on each call, so the result includes whatever was logged up to now.
    return readFile(std::string(std::getenv("XDG_STATE_HOME")) + "/qxsdk/qxsdk.log");
}

/// The text of the first line of `log` that the export `function` wrote and that begins with `word`; empty when none.
std::string lineOf(const std::string& log, const std::string& function, const std::string& word)
{
    // The bracket right after the name keeps a function from matching a longer name that merely
    // starts the same way.
    const std::string start = function + "] " + word;
    const size_t at = log.find(start);
    if (at == std::string::npos)
        return {};
    // Skips the name and the two characters "] ", so the result starts with `word`. For
    // IQX_FG_GetFeatureType that is 21 + 2 = 23 characters past the match.
    const size_t text = at + function.size() + 2;
    // Without a closing newline find() gives npos, the length stays huge, and substr() cuts it off
    // at the end of the log.
    return log.substr(text, log.find('\n', text) - text);
}

// The trace lines of the feature exports of capture cards differ from export to export: some write no begin line, one
// no end line, and the command's end line names no feature.
TEST_F(FGFeatureLines, EachExportWritesTheTraceLinesOfItsOwn)
{
    const std::string serial = cameraDevice->getSerialNumber();
    // The common start of the expected texts, left open after the bracket so that a row adds the
    // feature's name and closes it.
    const std::string named = "SerialNumber=[" + serial + "], FeatureName=[";
    bool flag = false;
    int64_t integer = 0;
    double real = 0;
    uint32_t number = 0;
    char text[256] = {};
    // The texts are compared whole, so the differences in spelling count: the integer getter
    // writes "CurValue[64]", the others "curValue=[...]", and a double has two decimals, as in
    // 1500.00. A setter must stay ahead of its getter: Width is set to 64 and ExposureTime to 1500
    // before they are read.
    const struct {
        const char* function;
        // True means success. The queries and IQX_FG_GetFeatureType are taken as truth values
        // directly, while the calls that answer with a code are compared with IQX_OK or 0 in the
        // lambda.
        std::function<bool()> call;
        std::string begin; ///< empty: no begin line
        std::string end;   ///< empty: no end line
    } cases[] = {
        {"IQX_FG_FeatureIsAvailable", [&] { return IQX_FG_FeatureIsAvailable(camera, "Width"); }, named + "Width]",
         named + "Width], isAvailable = [1]"},
        {"IQX_FG_FeatureIsReadable", [&] { return IQX_FG_FeatureIsReadable(camera, "Width"); }, "",
         named + "Width], isReadable = [1]"},
        {"IQX_FG_FeatureIsStreamable", [&] { return IQX_FG_FeatureIsStreamable(camera, "Width"); }, "",
         named + "Width], isStreamable = [1]"},
        {"IQX_FG_FeatureIsValid", [&] { return IQX_FG_FeatureIsValid(camera, "Width"); }, "",
         named + "Width], isValid = [1]"},
        {"IQX_FG_FeatureIsWriteable", [&] { return IQX_FG_FeatureIsWriteable(camera, "Width"); }, "",
         named + "Width], isWriteable = [1]"},
        {"IQX_FG_GetFeatureType", [&] { return IQX_FG_GetFeatureType(camera, "Width", &number); }, "",
         named + "Width]"},
        {"IQX_FG_GetFeatureVisibility",
         [&] { return IQX_FG_GetFeatureVisibility(camera, "Width", &number) == IQX_OK && number == 0; },
         named + "Width]", named + "Width], FeatureVisibility=[0]"},
        {"IQX_FG_SetBoolFeatureValue",
         [&] { return IQX_FG_SetBoolFeatureValue(camera, "ChunkModeActive", false) == 0; },
         named + "ChunkModeActive], setValue=[0]", ""},
        {"IQX_FG_GetBoolFeatureValue",
         [&] { return IQX_FG_GetBoolFeatureValue(camera, "ChunkModeActive", &flag) == 0; }, named + "ChunkModeActive]",
         named + "ChunkModeActive], curValue=[0]"},
        {"IQX_FG_SetIntFeatureValue", [&] { return IQX_FG_SetIntFeatureValue(camera, "Width", 64) == IQX_OK; },
         named + "Width], setValue=[64]", named + "Width]"},
        {"IQX_FG_GetIntFeatureValue", [&] { return IQX_FG_GetIntFeatureValue(camera, "Width", &integer) == IQX_OK; },
         named + "Width]", named + "Width], CurValue[64]"},
        {"IQX_FG_SetDoubleFeatureValue",
         [&] { return IQX_FG_SetDoubleFeatureValue(camera, "ExposureTime", 1500) == IQX_OK; },
         named + "ExposureTime], setValue=[1500.00]", named + "ExposureTime]"},
        {"IQX_FG_GetDoubleFeatureValue",
         [&] { return IQX_FG_GetDoubleFeatureValue(camera, "ExposureTime", &real) == IQX_OK; }, named + "ExposureTime]",
         named + "ExposureTime], curValue=[1500.00]"},
        {"IQX_FG_SetEnumFeatureSymbol",
         [&] { return IQX_FG_SetEnumFeatureSymbol(camera, "TriggerMode", "Off") == IQX_OK; },
         named + "TriggerMode], setEnumSymbol=[Off]", named + "TriggerMode]"},
        {"IQX_FG_GetEnumFeatureSymbol",
         [&] { return IQX_FG_GetEnumFeatureSymbol(camera, "TriggerMode", text) == IQX_OK; }, named + "TriggerMode]",
         named + "TriggerMode], curEnumSymbol=[Off]"},
        {"IQX_FG_GetStringFeatureValue",
         [&] { return IQX_FG_GetStringFeatureValue(camera, "GevCurrentSubnetMask", text) == IQX_OK; },
         named + "GevCurrentSubnetMask]", named + "GevCurrentSubnetMask], curValue=[255.255.255.0]"},
        {"IQX_FG_ExecuteCommandFeature", [&] { return IQX_FG_ExecuteCommandFeature(camera, "TriggerSoftware") == 0; },
         named + "TriggerSoftware]", "SerialNumber=[" + serial + "]"},
    };
    // The expected lines are trace lines, so the level has to be raised before the first row runs.
    ASSERT_EQ(IQX_FG_ModifyLogLevel(DUzEre::priorityTrace), IQX_OK);
    for (const auto& row : cases) {
        // Taken right before the call, so that lines of earlier rows cannot satisfy this one.
        const size_t before = logText().size();
        const bool succeeded = row.call();
        const std::string log = logText().substr(before);
        EXPECT_TRUE(succeeded) << row.function;
        // lineOf() gives an empty text when there is no such line, so an empty entry in the table
        // checks that the export wrote none.
        EXPECT_EQ(lineOf(log, row.function, "begin, "), row.begin.empty() ? "" : "begin, " + row.begin) << row.function;
        EXPECT_EQ(lineOf(log, row.function, "end, "), row.end.empty() ? "" : "end, " + row.end) << row.function;
    }
    // The loop uses EXPECT checks only, so a failing row does not prevent the level from being set
    // back.
    IQX_FG_ModifyLogLevel(DUzEre::priorityInfo);
}

} // namespace
