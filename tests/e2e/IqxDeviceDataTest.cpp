/*
 * Drives the calls that move a camera's stored data (settings file, description, UART bytes, user
 * data) against the simulated camera that the fixture holds. The tests go in through the C
 * functions and check the outcome from another side as well: in the camera's registers, in a file
 * or in the library's log. Two helpers take the transfer function as an argument, so UART and user
 * data share one check of status, length and buffer bounds.
 */
#include "e2e/IqxFixture.h"

#include <cstring>

namespace Reg = Sim::Reg;

namespace {

class IqxDeviceDataTest : public IqxTest {
protected:
    /// The bytes that a read of `length` gives; it must not touch any beyond them.
    Sim::Bytes read(int (*function)(IQX_HANDLE, void*, uint32_t*), uint32_t length)
    {
        // The vector keeps its full size until the call has returned, so its last 16 bytes are
        // those past the requested length even if the call lowers `length`. For a length of 10 the
        // guard is bytes 10 to 25.
        Sim::Bytes bytes(length + 16, 0xEE);
        EXPECT_EQ(function(handle, bytes.data(), &length), IQX_OK);
        EXPECT_EQ(Sim::Bytes(bytes.end() - 16, bytes.end()), Sim::Bytes(16, 0xEE));
        bytes.resize(length);
        return bytes;
    }

    // Gives the length that the call reports, which is below the size of `bytes` when only a part
    // was taken.
    uint32_t write(int (*function)(IQX_HANDLE, const void*, uint32_t*), const Sim::Bytes& bytes)
    {
        auto length = static_cast<uint32_t>(bytes.size());
        EXPECT_EQ(function(handle, bytes.data(), &length), IQX_OK);
        return length;
    }

    // Starts at a count that no load here gives, so a list that the call left alone shows.
    IQX_ErrorList errors = {.count = 99};
};

// Counts from 1 to 251 and starts again. No byte is zero, a block that lands 256 bytes off does
// not match, and a short result is the beginning of a longer one.
Sim::Bytes someBytes(size_t size)
{
    Sim::Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251 + 1);
    return bytes;
}

TEST_F(IqxDeviceDataTest, OnlyThePlainLoadCarriesThePersistentAddressToAnotherCamera)
{
    const uint32_t persistent[] = {Reg::PersistentAddress, Reg::PersistentMask, Reg::PersistentGateway};
    create({.width = 640});
    for (const uint32_t address : persistent)
        camera().poke(address, 0x0A000000 + address);
    ASSERT_EQ(IQX_Open(handle), IQX_OK);
    ASSERT_EQ(IQX_SaveDeviceCfg(handle, "line.xml"), IQX_OK);

    open();
    // The Ex load takes the width from the file and must leave the three address registers
    // unwritten; the plain load of the same file then writes them.
    ASSERT_EQ(IQX_LoadDeviceCfgEx(handle, "line.xml", &errors), IQX_OK);
    EXPECT_EQ(errors.count, 0u) << errors.names[0];
    EXPECT_EQ(camera().peek(Reg::Width), 640u);
    for (const uint32_t address : persistent)
        EXPECT_TRUE(camera().writesTo(address).empty());

    ASSERT_EQ(IQX_LoadDeviceCfg(handle, "line.xml", &errors), IQX_OK);
    for (const uint32_t address : persistent)
        EXPECT_EQ(camera().peek(address), 0x0A000000 + address);

    ASSERT_EQ(IQX_StartGrabbing(handle), IQX_OK);
    EXPECT_TRUE(grabsExactFrames());

    open({.model = "Other"});
    errors.count = 99;
    EXPECT_EQ(IQX_LoadDeviceCfg(handle, "line.xml", &errors), IQX_ERR_GENERAL);
    EXPECT_EQ(errors.count, 0u);
}

TEST_F(IqxDeviceDataTest, TheErrorListIsCutToFit)
{
    open();
    // One name of 300 letters and F1 to F129 make 130 unknown features. The list holds 128, so
    // index 0 is the long name, index 127 is F127, and the last two are dropped.
    std::string features = "<" + std::string(300, 'L') + ">1</" + std::string(300, 'L') + ">";
    for (int i = 1; i < 130; ++i)
        features += "<F" + std::to_string(i) + ">1</F" + std::to_string(i) + ">";
    writeFile("many.xml", "<device><DeviceInfo><DeviceModelName>SimCam</DeviceModelName></DeviceInfo><Property>" +
                              features + "</Property></device>");

    // With no zero byte left in the list, the names compare equal only if the library ends them
    // itself; the long one is cut to 255 letters.
    std::memset(&errors, 'x', sizeof errors);
    ASSERT_EQ(IQX_LoadDeviceCfg(handle, "many.xml", &errors), IQX_OK);
    EXPECT_EQ(errors.count, 128u);
    EXPECT_EQ(errors.names[0], std::string(255, 'L'));
    EXPECT_STREQ(errors.names[127], "F127");
    EXPECT_TRUE(eventually([] { return libraryLog().find("count [130] is more than [128]!") != std::string::npos; }));
}

TEST_F(IqxDeviceDataTest, DownloadsTheDescription)
{
    open();
    EXPECT_EQ(IQX_DownLoadGenICamXML(handle, "description.xml"), IQX_OK);
    EXPECT_EQ(readFile("description.xml"), Sim::ownDescription());
    EXPECT_EQ(IQX_DownLoadGenICamXML(handle, "missing/description.xml"), IQX_ERR_GENERAL);
}

TEST_F(IqxDeviceDataTest, UartBytesComeBackThroughTheLoopBackPlug)
{
    open();
    for (const uint32_t size : {1, 13, 532, 1001}) {
        EXPECT_EQ(write(IQX_WriteUARTData, someBytes(size)), size);
        EXPECT_EQ(read(IQX_ReadUARTData, size), someBytes(size));
    }
    // A write beyond the capacity still succeeds and reports how much it took. Reading the same
    // 3000 then gives just that part, and a read with nothing waiting succeeds with length 0.
    EXPECT_EQ(write(IQX_WriteUARTData, someBytes(3000)), Reg::UartCapacity);
    EXPECT_EQ(read(IQX_ReadUARTData, 3000), someBytes(Reg::UartCapacity));
    EXPECT_EQ(read(IQX_ReadUARTData, 10), Sim::Bytes());
}

TEST_F(IqxDeviceDataTest, UserDataOutlastsARestart)
{
    open();
    for (const uint32_t size : {4u, 1000u, Reg::UserDataSize}) {
        EXPECT_EQ(write(IQX_WriteUserPrivateData, someBytes(size)), size);
        ASSERT_EQ(IQX_Close(handle), IQX_OK);
        camera().restart();
        EXPECT_EQ(camera().peek(Reg::UserData, size), someBytes(size));
        ASSERT_EQ(IQX_Open(handle), IQX_OK);
        EXPECT_EQ(read(IQX_ReadUserPrivateData, size), someBytes(size));
    }
    // The last round filled the whole area, so a shorter read must give its first five bytes.
    EXPECT_EQ(read(IQX_ReadUserPrivateData, 5), someBytes(5));
}

TEST_F(IqxDeviceDataTest, RefusesMissingArgumentsUnknownHandlesAndClosedCameras)
{
    create();
    char byte = 0;
    uint32_t length = 1;
    // Tries a null first argument, a null handle and, where there is one, a null second argument,
    // then returns what the complete call gives on a camera that was created but not opened.
    const auto check = [&](auto function, auto* first, auto*... second) {
        EXPECT_EQ(function(handle, nullptr, second...), IQX_ERR_PARAM);
        EXPECT_EQ(function(nullptr, first, second...), IQX_ERR_HANDLE);
        // The functions without a second argument could not be compiled with this call.
        if constexpr (sizeof...(second) > 0) {
            EXPECT_EQ(function(handle, first, nullptr), IQX_ERR_PARAM);
        }
        // The calls before may have changed the length, and the complete call needs room for one
        // byte.
        length = 1;
        return function(handle, first, second...);
    };

    EXPECT_EQ(check(IQX_DownLoadGenICamXML, "file.xml"), IQX_ERR_GENERAL);
    EXPECT_EQ(check(IQX_SaveDeviceCfg, "file.xml"), IQX_ERR_GENERAL);
    for (const auto function : {IQX_LoadDeviceCfg, IQX_LoadDeviceCfgEx})
        EXPECT_EQ(check(function, "file.xml", &errors), IQX_ERR_GENERAL);

    const auto checkTransfer = [&](auto function) {
        EXPECT_EQ(check(function, &byte, &length), IQX_OK);
        EXPECT_EQ(length, 0u);
    };
    checkTransfer(IQX_ReadUARTData);
    checkTransfer(IQX_WriteUARTData);
    checkTransfer(IQX_WriteUserPrivateData);
    // Anyone may read a GigE Vision camera's memory.
    EXPECT_EQ(check(IQX_ReadUserPrivateData, &byte, &length), IQX_OK);
}

} // namespace
