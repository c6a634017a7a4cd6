/*
 * Carries the choice of a CL board and its settings to two places: the records of the interface
 * objects, as text, and the camera's stream, as numbers. Setting the type or the topology looks up
 * a text and writes it through one shared helper. Parameters and configurations go to the stream
 * of channel 0, which each call looks up anew. The board type is also kept under a mutex and
 * decides which fields of an extended configuration are sent, so it has to be set before that
 * configuration.
 */
#include "core/Errors.h"
#include "core/acquisition/StreamSourceManager.h"
#include "core/camera/CameraImpl.h"
#include "core/camera/TLStreamWrap.h"
#include "core/registry/InterfaceInfo.h"

#include <cstring>

namespace Korva::GenICam {

namespace {

using Board = CLBoardTypes;

// Both bounds are inclusive, so a row with equal bounds stands for one type.
struct BoardText {
    int32_t first;
    int32_t last;
    const char* text;
};

// The ranges leave gaps: 17 lies between 15 and 20, matches no row and has no text.
constexpr BoardText BoardTexts[] = {
    {0, 4, "Euresys_CL_GRABLINK"}, {5, 5, "Matrox_CL_RADIENTEVCL"}, {6, 9, "Matrox_CL_SOLIOS"},
    {10, 14, "Dalsa_CL_Xtium_CL"}, {15, 15, "Silicon_CL"},          {20, 24, "ITek_Vulcan_CL"},
};

// The topology number is the index, so the order of the texts matters: 2 gives MONO_SLOW.
constexpr const char* TopologyTexts[] = {"MONO", "MONO_DECA", "MONO_SLOW", "MONO_OPT1", "MONO_DECA_OPT1"};

const char* boardText(int32_t type)
{
    for (const BoardText& row : BoardTexts)
        if (type >= row.first && type <= row.last)
            return row.text;
    return nullptr;
}

/// Writes a board choice into the record of the interface object, and into that of the camera's own port object
/// when that is another one: the registry keeps a port's record across discoveries while a camera that came back to
/// the port is made with the port object of its discovery, and the camera's stream reads the choice there.
void writeRecord(const InterfaceInfoImpl* body, CInternalCLInterfaceInfo::Camera& camera, const char* name,
                 const char* value)
{
    if (body == nullptr)
        return;
    const KRGenTL::TLInterfacePtr& interface = body->getTLInterface();
    KRGenTL::setTLInterfaceInfoValue(interface, name, value);
    const KRGenTL::TLInterfacePtr port = camera ? camera->impl().getTLInterface() : KRGenTL::TLInterfacePtr();
    if (!port || port.get() == interface.get())
        return;
    KRGenTL::CTLInfo record;
    port->getInformation(record);
    // The port object takes the choice only if its record already has an entry of that name.
    if (record.find(name) != nullptr)
        KRGenTL::setTLInterfaceInfoValue(port, name, value);
}

/// Which fields of a configuration a board type sends.
enum class Fields { all, firstAndThird, none };

// Goes by number ranges of its own, not by the text table: type 15 has a text, yet sends no field.
Fields fieldsOf(int32_t type)
{
    if (type <= 4 || (type >= 10 && type <= 14))
        return Fields::all;
    if ((type >= 5 && type <= 9) || (type >= 20 && type <= 24))
        return Fields::firstAndThird;
    return Fields::none;
}

/// The wrapper of the camera's stream of channel 0, opened when needed.
Memory::TSharedPtr<CTLStreamWrap> streamWrapOf(CInternalCLInterfaceInfo::Camera& camera)
{
    Memory::TWeakPtr<CTLStreamWrap> weak;
    CStreamSourceManager::getInstance()->getTLStream(camera, weak, 0);
    // The manager hands out a weak pointer; locking it keeps the wrapper alive while the caller
    // uses it, and yields null if there is no stream.
    Memory::TSharedPtr<CTLStreamWrap> wrap = weak.lock();
    if (!wrap)
        QX_LOG_AT(DUzEre::CallSite(), DUzEre::priorityError, "cTlStreamSptr is NULL");
    return wrap;
}

KRGenTL::TLStreamPtr streamOf(CInternalCLInterfaceInfo::Camera& camera)
{
    const auto wrap = streamWrapOf(camera);
    return wrap ? wrap->getTLStream() : KRGenTL::TLStreamPtr();
}

/// What of a configuration the card's board type takes; the rest is sent as 0.
Board::_InterfaceInfo boardRecordOf(int32_t type, const Board::_InterfaceInfo& config)
{
    // The braces zero the whole record, which the cases below rely on: for type 7, the values 1,
    // 2, 3 leave as 1, 0, 3.
    Board::_InterfaceInfo sent{};
    switch (fieldsOf(type)) {
    case Fields::all:
        sent.first = config.first;
        sent.second = config.second;
        sent.third = config.third;
        break;
    case Fields::firstAndThird:
        sent.first = config.first;
        sent.third = config.third;
        break;
    case Fields::none: QX_LOG_ERROR("Board(%d) is not support.", type); break;
    }
    return sent;
}

} // namespace

Board::EInterfaceType CInternalCLInterfaceInfo::getInterfaceType()
{
    const std::lock_guard lock(m_mutex);
    return m_boardType;
}

// A type without a text is logged, yet it is still stored, the text written is empty and the call
// answers true. The mutex guards the stored number, not the write to the records.
bool CInternalCLInterfaceInfo::setInterfaceType(Camera& camera, Board::EInterfaceType type)
{
    const char* text = boardText(type);
    if (text == nullptr)
        QX_LOG_ERROR("Board(%d) is not support.", static_cast<int>(type));
    writeRecord(body(), camera, "board type", text != nullptr ? text : "");
    const std::lock_guard lock(m_mutex);
    m_boardType = type;
    return true;
}

bool CInternalCLInterfaceInfo::setEuresysTopology(Camera& camera, Board::EEuresysTopology topology)
{
    // The sign is tested before the cast, which would turn a negative number into a huge one. With
    // five texts, 0 to 4 pass; 5 is refused before a record is touched.
    if (topology < 0 || static_cast<size_t>(topology) >= std::size(TopologyTexts)) {
        QX_LOG_ERROR("Euresys Topology(%d) is not support.", static_cast<int>(topology));
        return false;
    }
    writeRecord(body(), camera, "euresys board topology", TopologyTexts[topology]);
    return true;
}

bool CInternalCLInterfaceInfo::getParamValue(Camera& camera, Board::EParamName name, unsigned int& value) const
{
    if (body() == nullptr)
        return QX_FAIL(CoreError::InvalidParameter, "%s", "m_impl is null");
    const KRGenTL::TLStreamPtr stream = streamOf(camera);
    // The stream reads into a copy, so the caller's value changes only on success.
    uint32_t read = value;
    if (!stream)
        return false;
    if (!stream->getParamValue(static_cast<uint16_t>(name), read)) {
        QX_LOG_ERROR("getParamValue is fail.");
        return false;
    }
    value = read;
    return true;
}

bool CInternalCLInterfaceInfo::setParamValue(Camera& camera, Board::EParamName name, unsigned int value)
{
    if (body() == nullptr)
        return QX_FAIL(CoreError::InvalidParameter, "%s", "m_impl is null");
    const KRGenTL::TLStreamPtr stream = streamOf(camera);
    if (!stream)
        return false;
    if (!stream->setParamValue(static_cast<uint16_t>(name), value)) {
        QX_LOG_ERROR("setParamValue is fail.");
        return false;
    }
    return true;
}

bool CInternalCLInterfaceInfo::setBoardConfig(Camera& camera, unsigned short first, unsigned short second,
                                              Infra::CString& file)
{
    if (body() == nullptr)
        return QX_FAIL(CoreError::InvalidParameter, "%s", "m_impl is null");
    const KRGenTL::TLStreamPtr stream = streamOf(camera);
    return stream && stream->setBoardConfig(first, second, file);
}

bool CInternalCLInterfaceInfo::setBoardConfigEx(Camera& camera, Board::_InterfaceInfo& config)
{
    if (body() == nullptr)
        return QX_FAIL(CoreError::InvalidParameter, "%s", "m_impl is null");
    const auto wrap = streamWrapOf(camera);
    return wrap && sendBoardConfigEx(*wrap, getInterfaceType(), config);
}

// Needs just a wrapper and a type, not the interface object. A type that takes no field is logged,
// but its zeroed record is still passed to the stream, whose answer is returned.
bool sendBoardConfigEx(const CTLStreamWrap& wrap, int32_t boardType, const CLBoardTypes::_InterfaceInfo& config)
{
    Board::_InterfaceInfo sent = boardRecordOf(boardType, config);
    const KRGenTL::TLStreamPtr stream = wrap.getTLStream();
    if (!stream) {
        QX_LOG_ERROR("streamPtr is NULL");
        return false;
    }
    return stream->setBoardConfigEx(static_cast<uint32_t>(boardType), &sent);
}

} // namespace Korva::GenICam
