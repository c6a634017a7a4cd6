// Writes "0;", "1;" and so on to a pipe. The arguments are its name and the number of messages.

#include <qxsdk/utils/NamePipe.h>

#include <string>

int main(int, char** argv)
{
    const auto pipe = Tool::CNamePipe::create(argv[1]);
    bool ok = pipe->connectServer();
    for (int i = 0; ok && i < std::stoi(argv[2]); ++i) {
        const std::string message = std::to_string(i) + ";";
        ok = pipe->write(message.data(), static_cast<uint32_t>(message.size()));
    }
    return ok ? 0 : 1;
}
