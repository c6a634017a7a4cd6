// Frames of one simulated GigE Vision camera, taken by a Java program through the binding and by a C program through
// IQX_GetFrame, in turns, each a process of its own on the same camera. The figure is the processor time of the
// receiving process per GB of images: the Java path copies each image once, into its array, and that copy, the
// binding and the VM are what the ratio shows. The camera sends at a fixed rate, so both should take every frame.
//
//     scripts/sandbox JavaBench [frames per round] [rounds]

#include "sim/Rig.h"

#include "Rounds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t width = 1024;
constexpr uint32_t height = 512;

struct Round {
    int whole = 0;
    double seconds = 0;
    double cpu = 0;
    bool ran = false;

    double gigabytes() const { return double(whole) * width * height / 1e9; }
    double secondsPerGigabyte() const { return cpu / gigabytes(); }
    double rate() const { return whole / seconds; }
};

Round run(const std::string& command)
{
    Round round;
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr)
        return round;
    round.ran = std::fscanf(output, "%d %lf %lf", &round.whole, &round.seconds, &round.cpu) == 3;
    round.ran = ::pclose(output) == 0 && round.ran;
    return round;
}

} // namespace

int main(int argc, char** argv)
{
    const Rounds arguments(argc, argv, 2000);
    const int frames = arguments.frames;
    const int rounds = arguments.count;
    Sim::Rig rig;
    rig.addCamera({.width = width, .height = height, .frameRate = 0, .bitsPerSecond = 2'000'000'000});

    const std::string count = " " + std::to_string(frames);
    const std::string c = QX_C_FRAMES + count;
    const std::string java =
        QX_JAVA " -Djava.library.path=" QX_LIBRARY_DIR " -cp " QX_JAR ":" QX_JAVA_FRAMES " JavaFrames" + count;
    std::vector<double> ofC, ofJava, ratios;
    int wholeC = 0, wholeJava = 0;
    for (int index = 0; index < rounds; ++index) {
        const Round inC = run(c);
        const Round inJava = run(java);
        if (!inC.ran || !inJava.ran || inC.whole == 0 || inJava.whole == 0) {
            std::fprintf(stderr, "a round did not run\n");
            return 2;
        }
        wholeC += inC.whole;
        wholeJava += inJava.whole;
        ofC.push_back(inC.secondsPerGigabyte());
        ofJava.push_back(inJava.secondsPerGigabyte());
        ratios.push_back(inJava.secondsPerGigabyte() / inC.secondsPerGigabyte());
        std::printf("round %d: C %d frames at %.0f/s, %.3f s/GB; Java %d frames at %.0f/s, %.3f s/GB; ratio %.2f\n",
                    index + 1, inC.whole, inC.rate(), inC.secondsPerGigabyte(), inJava.whole, inJava.rate(),
                    inJava.secondsPerGigabyte(), ratios.back());
    }
    const auto [lowest, highest] = std::ranges::minmax(ratios);
    std::printf("| java-frames | %d of %d whole; %.3f s/GB = %.2f x (%.2f to %.2f) | %d of %d whole; %.3f s/GB | "
                "%u x %u Mono8 at 2 Gbit/s |\n",
                wholeJava, frames * rounds, median(ofJava), median(ratios), lowest, highest, wholeC, frames * rounds,
                median(ofC), width, height);
    return 0;
}
