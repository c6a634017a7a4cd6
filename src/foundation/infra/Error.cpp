#include "qxsdk/infra/Error.h"

#include "foundation/utils/NeverDestroyed.h"
#include "foundation/utils/Text.h"
#include "platform/ThreadLocalSlot.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Korva::Infra {

namespace {

using Texts = std::map<int, std::string>;

struct TextTable {
    std::mutex mutex;
    Texts texts;
};

thread_local int lastError = 0;

TextTable& textTable()
{
    static NeverDestroyed<TextTable> table;
    return *table;
}

/// The texts that getErrMsg has handed to the calling thread; null if the process has no thread-local slot left.
Texts* textsOfThisThread()
{
    static NeverDestroyed<Platform::ThreadLocalSlot> slot(
        [](void* texts) { std::default_delete<Texts>()(static_cast<Texts*>(texts)); });
    if (void* texts = slot->get())
        return static_cast<Texts*>(texts);
    auto texts = std::make_unique<Texts>();
    return slot->set(texts.get()) ? texts.release() : nullptr;
}

} // namespace

void setLastError(int code)
{
    lastError = code;
}

int getLastError()
{
    return lastError;
}

void setErrMsg(int code, const char* text)
{
    TextTable& table = textTable();
    const std::lock_guard lock(table.mutex);
    table.texts[code] = textOf(text);
}

void setErrorMessage(int code, const CString& text)
{
    setErrMsg(code, text.c_str());
}

const char* getErrMsg(int code)
{
    const CString text = getErrorMessage(code);
    Texts* copies = text.empty() ? nullptr : textsOfThisThread();
    if (!copies)
        return "";
    return (*copies)[code].assign(text.view()).c_str();
}

CString getErrorMessage(int code)
{
    TextTable& table = textTable();
    const std::lock_guard lock(table.mutex);
    const auto entry = table.texts.find(code);
    return entry == table.texts.end() ? CString() : CString(entry->second);
}

} // namespace Korva::Infra
