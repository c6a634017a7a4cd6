#pragma once

#include "qxsdk/CxxStandard.h"

#include <cstdint>

namespace Korva::GenICam {

/// The enumerations and records of a CameraLink frame grabber of another maker, which the CameraLink interface view
/// names as its own: write `ICLInterface::typeDalsaXtiumCL`.
struct CLBoardTypes {
    /// The board behind a port. The numbers of a family are a range, from its first number to the next family's;
    /// a number outside every range selects no board.
    enum EInterfaceType : int32_t {
        typeEuresysGrablink = 0,   ///< to 4
        typeMatroxRadientEvCL = 5, ///< 5 alone
        typeMatroxSolios = 6,      ///< to 9
        typeDalsaXtiumCL = 10,     ///< to 14
        typeSilicon = 15,          ///< 15 alone; no stream serves it
        typeITekVulcan = 20,       ///< to 24
        typeNoBoard = 50,          ///< what an interface reports before a board type is set
    };

    /// The topology of a Euresys board.
    enum EEuresysTopology : int32_t {
        topologyMono = 0,
        topologyMonoDeca = 1,
        topologyMonoSlow = 2,
        topologyMonoOpt1 = 3,
        topologyMonoDecaOpt1 = 4,
    };

    /// A parameter of the board, numbered as the board's own library numbers it; only the low 16 bits travel.
    enum EParamName : uint32_t {};

    /// A board's configuration. Which fields a family uses: Euresys and Dalsa all three, Matrox and ITek the first and
    /// the third.
    struct _InterfaceInfo {
        uint16_t first;
        uint16_t second;
        uint64_t third;
        uint8_t reserved[64];
    };
};

} // namespace Korva::GenICam
