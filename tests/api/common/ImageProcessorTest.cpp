#include "api/common/ImageProcessor.h"

#include "support/Environment.h"

#include <gmock/gmock.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

using namespace Korva::GenICam;
using testing::HasSubstr;

/// Leaves the process `spare` bytes of address space beyond what it has mapped.
[[maybe_unused]] void limitAddressSpace(size_t spare)
{
    unsigned long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_TRUE(statm && std::fscanf(statm, "%lu", &pages) == 1);
    std::fclose(statm);
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + spare;
    const rlimit space{limit, limit};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &space), 0);
}

// Padding the rows of a BMP image to a multiple of 4 bytes is a step of its own, and so is its lack of memory.
TEST(ImageProcessor, ABmpWhoseRowsFindNoMemoryForTheirPaddingIsRefusedForItsWidth)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators end the process instead of throwing when the address space runs out";
#else
    constexpr uint32_t height = 4096;
    const std::vector<uint8_t> pixels(size_t{4004} * height, 7);
    std::vector<uint8_t> out(16);
    const auto saveWithWidth = [&](uint32_t width) {
        IQX_SaveImageParam param{};
        param.nWidth = width;
        param.nHeight = height;
        param.ePixelFormat = IQX_PIXEL_MONO8;
        param.pSrcData = pixels.data();
        param.nSrcDataLen = static_cast<uint32_t>(pixels.size());
        param.eImageType = IQX_IMAGE_BMP;
        param.pDstBuf = out.data();
        param.nDstBufSize = static_cast<uint32_t>(out.size());
        CImageSaver saver;
        return saver.saveImage(CCall("SN", {}), param);
    };
    // The file is as large as the image, which leaves no room for it.
    EXPECT_EXIT(
        {
            limitAddressSpace(8 << 20);
            std::exit(saveWithWidth(4001) == IQX_ERR_RANGE && saveWithWidth(4000) == IQX_ERR_NO_MEMORY ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    const std::string log = readFile("state/qxsdk/qxsdk.log");
    EXPECT_THAT(log, HasSubstr("] malloc JustfyBuf failed!\n"));
    EXPECT_THAT(log, HasSubstr("] save bmp failed,because the image width[4001] is not a multiple of 4 \n"));
    EXPECT_THAT(log, HasSubstr("] Save image failed due to lack of memory! SerialNumber=[SN]\n"));
    EXPECT_EQ(saveWithWidth(4001), IQX_ERR_BUFFER_TOO_SMALL) << "with memory, only the caller's buffer is short";
#endif
}

} // namespace
