#pragma once

#include "log/Log.h"
#include "model/TextBuffer.h"
#include "qxsdk/infra/String.h"

#include <optional>

namespace Korva::GenICam {

/// A member of one of the registry's information classes.
template <class Info>
using TextGetter = bool (Info::*)(Infra::CString&) const;

template <class Info>
std::optional<Infra::CString> readText(const Info& info, TextGetter<Info> getter, DUzEre::CallSite site)
{
    Infra::CString value;
    if (!(info.*getter)(value))
        return std::nullopt;
    QX_LOG_AT(site, DUzEre::priorityTrace, "end:[%s]!", value.c_str());
    return value;
}

/// One `const char*` getter of a view: its buffer, and what its warnings call it.
class CViewText {
public:
    /// `tooLong` replaces the words "<name> length is".
    explicit CViewText(const char* name, const char* tooLong = nullptr) : m_name(name), m_tooLong(tooLong) {}

    /// The buffer with the value in it; null, and the buffer emptied, when the value cannot be read.
    template <class Info>
    const char* read(const Info& info, TextGetter<Info> getter, DUzEre::CallSite site)
    {
        const std::optional<Infra::CString> value = readText(info, getter, site);
        if (!value) {
            m_buffer.keep("");
            QX_LOG_AT(site, DUzEre::priorityWarn, "%s failed.", m_name);
            return nullptr;
        }
        if (!CTextBuffer::fits(value->view())) {
            QX_LOG_AT(site, DUzEre::priorityWarn, "%s%s longer than %d.", m_tooLong ? m_tooLong : m_name,
                      m_tooLong ? "" : " length is", CTextBuffer::Size);
        }
        return m_buffer.keep(value->view());
    }

private:
    const char* const m_name;
    const char* const m_tooLong;
    CTextBuffer m_buffer;
};

} // namespace Korva::GenICam
