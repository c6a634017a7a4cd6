#pragma once

// The node map: a device's GenICam description file, turned into features that read and write it through a port.
//
//     CNodeMapRef map;
//     map._LoadXMLFromString(text);
//     map._Connect(&port);
//     if (auto* width = dynamic_cast<IInteger*>(map._GetNode("Width")))
//         width->SetValue(640);
//
// Every call may come from any thread and holds the map's one recursive lock, under which ports and callbacks are
// called. Every failure is a GenericException.

#include "genapi/ChunkAdapter.h"
#include "genapi/EventAdapter.h"
#include "genapi/Exception.h"
#include "genapi/Interfaces.h"
#include "genapi/NodeMapRef.h"
