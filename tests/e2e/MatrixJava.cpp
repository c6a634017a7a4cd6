/*
 * Runs the steps of a cell in a Java program that lives in a child process: a step goes out as one
 * line of text, and the verdict line that comes back decides whether it went well. The front end
 * turns its calls into such steps, and the simulators' commands share the same two pipes, so one
 * step must be answered before the next is sent. Frames come back as descriptions that name a
 * file, whose bytes are read here and checked with accepts(). What went wrong gathers in one text,
 * which the failed assertions print.
 */
#include "e2e/MatrixJava.h"

#include "support/Environment.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace Matrix {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

namespace {

// These words are part of the "set" and "get" steps, so the program in the VM must know the same
// ones.
const char* typeName(FeatureType type)
{
    switch (type) {
    case FeatureType::integer: return "integer";
    case FeatureType::floating: return "floating";
    case FeatureType::boolean: return "boolean";
    case FeatureType::enumeration: return "enumeration";
    case FeatureType::string: return "string";
    case FeatureType::command: return "command";
    }
    return "?";
}

/// The check program in a VM, fed and read through two pipes. The VM takes SIGSEGV for its own checks, and what it
/// allocates is its own business.
class Vm {
public:
    explicit Vm(const std::string& folder)
    {
        int input[2];
        int output[2];
        // The child's exec closes all four descriptors, and only the copies that dup2 makes, which
        // lack the flag, stay open. Otherwise the VM would hold the write end of its own input and
        // never see it end.
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes");
        const std::string preload = QX_JNI_PRELOAD;
        // The timeout bounds the whole life of the VM, not one step. When it strikes, the output
        // ends, and a waiting ask() returns nothing instead of hanging.
        const std::string command =
            (preload.empty() ? std::string()
                             : "env LD_PRELOAD='" + preload +
                                   "' ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0 ") +
            "timeout 120 " QX_JAVA " -Xcheck:jni -Djava.library.path=" + buildPath("lib") + " -cp " +
            buildPath("lib/qxsdk.jar") + ":" QX_MATRIX_CHECK " MatrixCheck " + folder + " " QX_MATRIX_NATIVES;
        m_pid = ::fork();
        // The child leaves by _exit if exec fails, so that it neither runs the exit handlers of
        // the test process nor flushes copies of its buffers.
        if (m_pid == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        m_in = ::fdopen(input[1], "w");
        m_out = ::fdopen(output[0], "r");
        if (m_pid < 0 || m_in == nullptr || m_out == nullptr)
            throw std::runtime_error("the VM did not start");
    }

    ~Vm()
    {
        // Closing the input flushes "quit" and then ends the stream. The output is closed before
        // the wait, so a VM that still prints cannot block on a full pipe while this side waits
        // for it.
        std::fputs("quit\n", m_in);
        std::fclose(m_in);
        std::fclose(m_out);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }

    // A copy would close the same streams and wait for the same process twice.
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    /// Sends one step and waits for its answer: what follows "OK", or nothing after "FAIL" or the VM's end.
    std::optional<std::string> ask(const std::string& step)
    {
        std::fputs((step + "\n").c_str(), m_in);
        // A stream on a pipe is buffered in full: without the flush the step could stay here while
        // both sides wait for each other.
        std::fflush(m_in);
        // The VM's own warnings also come on its output; an answer is the first line that starts with a verdict.
        char line[65536];
        while (std::fgets(line, sizeof line, m_out) != nullptr) {
            std::string answer(line);
            if (!answer.empty() && answer.back() == '\n')
                answer.pop_back();
            // "OK 12" gives "12", and a bare "OK" gives an empty text, which still counts as
            // success: callers test whether there is a value, not what it holds.
            if (answer == "OK" || answer.starts_with("OK "))
                return answer.size() > 3 ? answer.substr(3) : std::string();
            if (answer.starts_with("FAIL")) {
                m_failures += step + ": " + answer + "\n";
                return std::nullopt;
            }
            // Other lines are kept even if the step then succeeds, so that a later failure shows
            // the warnings before it.
            m_failures += answer + "\n";
        }
        m_failures += step + ": the VM ended\n";
        return std::nullopt;
    }

    /// Whatever did not go as asked.
    const std::string& failures() const { return m_failures; }

private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
    // Grows for the life of the VM and is never cleared, so a failure also prints what earlier
    // steps left.
    std::string m_failures;
};

/// The simulators of the VM's process, which its natives work.
class VmSimulators : public Simulators {
public:
    explicit VmSimulators(Vm& vm) : m_vm(vm) {}

    bool control(const std::vector<std::string>& words) override
    {
        // The words {"a", "b"} become the step "control a b".
        std::string step = "control";
        for (const std::string& word : words)
            step += " " + word;
        return m_vm.ask(step).has_value();
    }

private:
    Vm& m_vm;
};

class Java : public FrontEnd {
public:
    Java() : m_folder(newFolder()), m_vm(m_folder), m_simulators(m_vm) {}
    ~Java() override { std::filesystem::remove_all(m_folder); }

    Simulators& simulators() override { return m_simulators; }

    void open(Device& device) override
    {
        m_device = &device;
        if (!m_vm.ask("open " + device.javaInterface() + " " + device.key()))
            throw std::runtime_error("the VM did not open the device:\n" + m_vm.failures());
    }

    AssertionResult grabsByCallback(unsigned count) override
    {
        if (!m_vm.ask("attach " + std::to_string(count)) || !m_vm.ask("start") || !triggers(count))
            return failure();
        const std::optional<std::string> frames = m_vm.ask("callbacks " + std::to_string(count));
        // Both steps come before the check of the frames, so the grab is stopped even when the
        // callbacks did not all arrive. The detach is sent only after a stop that worked.
        const bool stopped = m_vm.ask("stop") && m_vm.ask("detach");
        if (!frames || !stopped)
            return failure();
        // Descriptions are separated by semicolons: "a;b" is two frames, and one at the end adds
        // none.
        std::istringstream lines(*frames);
        for (std::string line; std::getline(lines, line, ';');) {
            if (!isExact(line))
                return AssertionFailure() << "a frame differs: " << line;
        }
        return AssertionSuccess();
    }

    const char* noMessages(const Device& device) const override
    {
        return device.isGigEVisionChannel() ? nullptr
                                            : "the Java binding hears the message channel of GigE Vision only";
    }

    AssertionResult getsMessage() override
    {
        // Subscribes before the device sends, or the event could pass unheard.
        if (!m_vm.ask("messages"))
            return failure();
        if (!m_device->sendMessage())
            return AssertionFailure() << "the device did not send its event";
        return m_vm.ask("waitMessage") ? AssertionSuccess() : failure();
    }

    AssertionResult losesAndRegains() override
    {
        if (!m_vm.ask("connection"))
            return failure();
        m_device->takeAway();
        const bool reported = m_vm.ask("waitOffline").has_value();
        // Given back before the report is judged, so the device is not left away when the step
        // fails.
        m_device->giveBack();
        if (!reported || !m_vm.ask("reopen"))
            return failure();
        // A device without a stream has passed once it is open again.
        return m_device->noStream() ? AssertionSuccess() : grabsByCall(3);
    }

    AssertionResult closes() override { return m_vm.ask("close") ? AssertionSuccess() : failure(); }

protected:
    bool write(const Feature& feature) override
    {
        // For example "set integer Width 640".
        return m_vm.ask(std::string("set ") + typeName(feature.type) + " " + feature.name + " " + feature.value)
            .has_value();
    }
    std::optional<std::string> read(const Feature& feature) override
    {
        return m_vm.ask(std::string("get ") + typeName(feature.type) + " " + feature.name);
    }
    bool execute(const Feature& feature) override
    {
        return m_vm.ask(std::string("execute ") + feature.name).has_value();
    }

    bool startGrabbing() override { return m_vm.ask("start").has_value(); }
    bool stopGrabbing() override { return m_vm.ask("stop").has_value(); }

    std::optional<bool> fetch() override
    {
        const std::optional<std::string> frame = m_vm.ask("fetch");
        // Nothing when no frame came, false when one came but differs.
        return frame ? std::optional(isExact(*frame)) : std::nullopt;
    }

    // The VM's driver overrides every step that uses these.
    bool attach(FrameCounter&) override { return false; }
    bool detach(FrameCounter&) override { return false; }
    bool subscribeMessages(EventCounter&) override { return false; }
    bool subscribeConnection(EventCounter&) override { return false; }
    bool reopen() override { return m_vm.ask("reopen").has_value(); }

private:
    static std::string newFolder()
    {
        // mkdtemp writes the real name over the X's in place, so the same string is returned.
        std::string pattern = (std::filesystem::temp_directory_path() / "matrix-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        return pattern;
    }

    /// "block width height format status size file", as the VM describes a frame that it stored.
    bool isExact(const std::string& description)
    {
        std::istringstream in(description);
        FrameView frame{};
        std::string file;
        in >> frame.blockId >> frame.width >> frame.height >> frame.pixelFormat >> frame.status >> frame.size >> file;
        const std::string bytes = readFile(file);
        // The frame only borrows the bytes, which last until this method returns.
        frame.data = bytes.data();
        // The order matters: accepts() sees the frame only once every field was read and the file
        // holds as many bytes as the frame claims.
        return in && bytes.size() == frame.size && accepts(frame);
    }

    AssertionResult failure() const { return AssertionFailure() << m_vm.failures(); }

    // Members are built in this order and destroyed in reverse: the VM's command line needs the
    // folder, and the simulators refer to the VM.
    const std::string m_folder;
    Vm m_vm;
    VmSimulators m_simulators;
};

} // namespace

const char* whyNoJava()
{
    // A reason is given only for a build with sanitizers that has no library to preload into the
    // VM; otherwise the result is null, and the Java front end can run.
    return !std::string(QX_SANITIZERS).empty() && std::string(QX_JNI_PRELOAD).empty()
               ? "ThreadSanitizer cannot see the VM's own synchronisation"
               : nullptr;
}

std::unique_ptr<FrontEnd> makeJava()
{
    // This already starts the VM, and throws when the folder, the pipes or the process cannot be
    // had.
    return std::make_unique<Java>();
}

} // namespace Matrix
