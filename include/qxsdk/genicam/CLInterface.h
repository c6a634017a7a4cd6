#pragma once

#include "qxsdk/core/CLBoardTypes.h"
#include "qxsdk/genicam/Camera.h"

namespace Korva::GenICam {

/// The port on which a CameraLink camera was found, and the frame grabber of another maker that carries it. Any thread
/// may call it. The view keeps its camera object alive.
///
/// Once a discovery has dropped the port, every call fails with the last error 0x1000000B: a getter answers null,
/// getInterfaceType() typeNoBoard, the others false. A text has at most 255 characters and belongs to the view.
class QX_API ICLInterface {
protected:
    virtual ~ICLInterface() = default;

public:
    // The board's enumerations and record: write `ICLInterface::typeDalsaXtiumCL`.
    using EInterfaceType = CLBoardTypes::EInterfaceType;
    static constexpr EInterfaceType typeEuresysGrablink = CLBoardTypes::typeEuresysGrablink;
    static constexpr EInterfaceType typeMatroxRadientEvCL = CLBoardTypes::typeMatroxRadientEvCL;
    static constexpr EInterfaceType typeMatroxSolios = CLBoardTypes::typeMatroxSolios;
    static constexpr EInterfaceType typeDalsaXtiumCL = CLBoardTypes::typeDalsaXtiumCL;
    static constexpr EInterfaceType typeSilicon = CLBoardTypes::typeSilicon;
    static constexpr EInterfaceType typeITekVulcan = CLBoardTypes::typeITekVulcan;
    static constexpr EInterfaceType typeNoBoard = CLBoardTypes::typeNoBoard;
    using EEuresysTopology = CLBoardTypes::EEuresysTopology;
    static constexpr EEuresysTopology topologyMono = CLBoardTypes::topologyMono;
    static constexpr EEuresysTopology topologyMonoDeca = CLBoardTypes::topologyMonoDeca;
    static constexpr EEuresysTopology topologyMonoSlow = CLBoardTypes::topologyMonoSlow;
    static constexpr EEuresysTopology topologyMonoOpt1 = CLBoardTypes::topologyMonoOpt1;
    static constexpr EEuresysTopology topologyMonoDecaOpt1 = CLBoardTypes::topologyMonoDecaOpt1;
    using EParamName = CLBoardTypes::EParamName;
    using _InterfaceInfo = CLBoardTypes::_InterfaceInfo;

    /// The same object until the next CameraLink discovery. Empty for a camera of another technology, and for one that
    /// is gone.
    static Memory::TSharedPtr<ICLInterface> getInstance(const ICameraPtr& camera);

    virtual const char* getDescription() = 0;
    virtual const char* getVendorName() = 0;
    virtual const char* getPortId() = 0;

    /// The board type last set, or typeNoBoard.
    virtual EInterfaceType getInterfaceType() = 0;

    // The board's own settings, through the stream of the camera, which is opened if needed. False for a board that
    // the stream does not serve, or a camera that is not open.
    virtual bool setBoardConfig(uint16_t first, uint16_t second, const char* pConfigFile) = 0;
    virtual bool getParamValue(EParamName name, uint32_t& value) = 0;
    virtual bool setParamValue(EParamName name, uint32_t value) = 0;

    /// Chooses the board; the camera's stream takes it over when its channel is next opened. True also for a number
    /// that selects no board.
    virtual bool setInterfaceType(EInterfaceType type) = 0;
    virtual bool setBoardConfigEx(_InterfaceInfo& config) = 0;
    virtual bool setEuresysTopology(EEuresysTopology topology) = 0;
};

/// The CameraLink capture card of a camera behind it, in the same way as ICLInterface.
class QX_API ICLCardInterface {
protected:
    virtual ~ICLCardInterface() = default;

public:
    /// The same object until the next discovery of capture cards.
    static Memory::TSharedPtr<ICLCardInterface> getInstance(const ICameraPtr& camera);

    virtual const char* getDescription() = 0;
    virtual const char* getVendorName() = 0;
    virtual const char* getDeviceId() = 0;
    virtual const char* getPortId() = 0;
};

using ICLInterfacePtr = Memory::TSharedPtr<ICLInterface>;
using ICLCardInterfacePtr = Memory::TSharedPtr<ICLCardInterface>;

} // namespace Korva::GenICam
