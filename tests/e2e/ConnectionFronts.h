#pragma once

#include "qxsdk/genicam/System.h"
#include "qxsdk/genicam_tables.h"
#include "qxsdk/iqx.h"
#include "qxsdk/iqx_fg.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

/// The front ends that open, close and grab from one camera or card of a key, each as an application calls it, for the
/// tests of who holds a connection. Each answers IQX_OK, or its failure: its code, or -1 where it answers false.
namespace Connection {

/// How long grabs() waits for a frame.
inline constexpr uint32_t FrameWaitMs = 3000;

class Front {
public:
    virtual ~Front() = default;
    /// Whether the open answers that the camera was open already. The classes, the tables and a card's open by its
    /// place answer success whoever connected.
    virtual bool tellsWhoConnected() const { return true; }
    /// Whether the close gives up only a connection that the front end's own open made. The classes and the tables
    /// close whoever connected.
    virtual bool closesOnlyItsOwn() const { return true; }
    virtual int open() = 0;
    virtual int close() = 0;
    /// What open() answers when it finds the camera connected by another front end.
    virtual int openOfAConnectedCamera() const { return IQX_ERR_ALREADY_CONNECTED; }
    /// What close() answers after an open that found the camera open.
    virtual int closeOfACameraFoundOpen() const = 0;
    /// What close() of an open camera answers once another front end has closed the camera under it.
    virtual int closeOfAClosedCamera() const = 0;
    virtual bool isOpen() = 0;
    /// Whether a frame comes within the wait; none where the front end does not grab this device.
    virtual std::optional<bool> grabs() = 0;
};

/// A handle of the main interface, of a camera or of a card.
class MainFront : public Front {
public:
    explicit MainFront(const std::string& key);
    ~MainFront() override;

    int open() override { return IQX_Open(m_handle); }
    int close() override { return IQX_Close(m_handle); }
    int closeOfACameraFoundOpen() const override { return IQX_ERR_OBJECT_MISSING; }
    int closeOfAClosedCamera() const override { return IQX_ERR_OBJECT_MISSING; }
    bool isOpen() override { return IQX_IsOpen(m_handle); }
    std::optional<bool> grabs() override;

private:
    IQX_HANDLE m_handle = nullptr;
};

/// A camera handle of the frame-grabber interface, opened by key, which a close that fails leaves.
class GrabberFront : public Front {
public:
    /// `streams`: the camera has a stream of its own, as one behind a GigE card.
    GrabberFront(std::string key, bool streams) : m_key(std::move(key)), m_streams(streams) {}
    ~GrabberFront() override;

    int open() override { return IQX_FG_OpenDevice(IQX_FG_BY_KEY, m_key.c_str(), &m_handle); }
    int close() override;
    int closeOfACameraFoundOpen() const override { return IQX_OK; }
    int closeOfAClosedCamera() const override { return IQX_ERR_REFUSED; }
    bool isOpen() override { return IQX_FG_IsDeviceOpen(m_handle); }
    std::optional<bool> grabs() override;

private:
    const std::string m_key;
    const bool m_streams;
    IQX_FG_DEV_HANDLE m_handle = nullptr;
};

/// A card handle of the frame-grabber interface, opened by its place in the last listing or by its key. An open that
/// writes no handle leaves the one that the front end has.
class CardFront : public Front {
public:
    static CardFront byIndex(uint32_t index) { return CardFront(index, {}); }
    static CardFront byKey(std::string key) { return CardFront(0, std::move(key)); }
    CardFront(CardFront&& other) noexcept;
    ~CardFront() override;

    bool tellsWhoConnected() const override { return !m_key.empty(); }
    int open() override;
    int close() override;
    /// By its place, an open of a card that is connected answers as one of a closed card; by key it is refused.
    int openOfAConnectedCamera() const override { return m_key.empty() ? IQX_OK : IQX_ERR_ALREADY_CONNECTED; }
    /// The open by key wrote no handle, which the close is then refused.
    int closeOfACameraFoundOpen() const override { return m_key.empty() ? IQX_OK : IQX_ERR_HANDLE; }
    int closeOfAClosedCamera() const override { return IQX_ERR_OBJECT_MISSING; }
    bool isOpen() override { return IQX_FG_IsOpenInterface(m_handle); }
    std::optional<bool> grabs() override { return std::nullopt; }

private:
    CardFront(uint32_t index, std::string key) : m_index(index), m_key(std::move(key)) {}

    const uint32_t m_index;
    const std::string m_key; ///< empty: by index
    IQX_FG_IF_HANDLE m_handle = nullptr;
};

/// The exported classes' camera object, which connects and disconnects whoever has the camera.
class ClassesFront : public Front {
public:
    explicit ClassesFront(const std::string& key);

    bool tellsWhoConnected() const override { return false; }
    bool closesOnlyItsOwn() const override { return false; }
    int open() override { return m_camera->connect() ? IQX_OK : -1; }
    int close() override { return m_camera->disConnect() ? IQX_OK : -1; }
    int openOfAConnectedCamera() const override { return IQX_OK; }
    int closeOfACameraFoundOpen() const override { return IQX_OK; }
    int closeOfAClosedCamera() const override { return -1; }
    bool isOpen() override { return m_camera->isConnected(); }
    std::optional<bool> grabs() override;

private:
    const Korva::GenICam::ICameraPtr m_camera;
};

/// The function tables' camera, which the tables' own discovery of GigE Vision cameras finds.
class TablesFront : public Front {
public:
    explicit TablesFront(const std::string& key);

    bool tellsWhoConnected() const override { return false; }
    bool closesOnlyItsOwn() const override { return false; }
    int open() override { return m_camera->connect(m_camera, GENICAM_ACCESS_CONTROL) == 0 ? IQX_OK : -1; }
    int close() override { return m_camera->disConnect(m_camera) == 0 ? IQX_OK : -1; }
    int openOfAConnectedCamera() const override { return IQX_OK; }
    int closeOfACameraFoundOpen() const override { return IQX_OK; }
    int closeOfAClosedCamera() const override { return -1; }
    bool isOpen() override { return m_camera->isConnected(m_camera) == 0; }
    std::optional<bool> grabs() override { return std::nullopt; }

private:
    GENICAM_Camera* m_camera = nullptr;
};

} // namespace Connection
