#pragma once

#include "qxsdk/CxxStandard.h"

#include <cstdint>

namespace Korva::GenICam {

/// The counters of a GigE Vision stream.
struct GigEStreamStatisticsInfo {
    uint32_t lostPacket;          ///< Packets that never arrived.
    uint32_t resendPacket;        ///< Packets received through resend.
    uint32_t resendRequest;       ///< Resend requests sent.
    uint32_t redundantPacket;     ///< Packets received twice.
    uint32_t recoveredPacket;     ///< Missing packets that arrived after all.
    uint32_t invalidFormatPacket; ///< Packets that could not be understood.
    uint32_t reserved0[4];

    uint32_t imageError;                     ///< Frames completed with an error.
    uint32_t lostPacketBlock;                ///< Frames that lost packets.
    uint32_t overrideImage;                  ///< Frames overwritten before they were fetched.
    uint32_t tooManyConsecutiveResendsBlock; ///< Frames given up after too many consecutive resends.
    uint32_t tooManyLostPacketBlock;         ///< Frames given up after too many lost packets.
    uint32_t tooManyResendRequestsBlock;     ///< Frames given up after too many requests for one packet.
    uint32_t missingBlockID;                 ///< Block ids of which nothing arrived.
    uint32_t reserved1[4];

    uint32_t imageReceived; ///< Frames received.
    double fps;             ///< Frames per second.
    double bandwidth;       ///< Mbit/s.
    uint32_t reserved2[4];
};

/// The counters of a stream of any other technology.
struct CompactStreamStatisticsInfo {
    uint32_t imageError;      ///< Frames completed with an error.
    uint32_t lostPacketBlock; ///< Frames that lost data.
    uint32_t overrideImage;   ///< Frames overwritten before they were fetched.
    uint32_t missingBlockID;  ///< Block ids of which nothing arrived.
    uint32_t driverCounters[8];

    uint32_t imageReceived; ///< Frames received.
    double fps;             ///< Frames per second.
    double bandwidth;       ///< Mbit/s.
    uint32_t reserved[12];
};

/// The counters of one stream.
struct StreamStatisticsInfo {
    uint32_t cameraType; ///< The camera's technology number: 0 selects `gige`, any other `compact`.
    union {
        GigEStreamStatisticsInfo gige;
        CompactStreamStatisticsInfo compact;
    };
};

static_assert(sizeof(GigEStreamStatisticsInfo) == 120 && sizeof(CompactStreamStatisticsInfo) == 120);

} // namespace Korva::GenICam
