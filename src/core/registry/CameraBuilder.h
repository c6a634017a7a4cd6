#pragma once

#include "core/registry/Catalog.h"
#include "core/registry/Sightings.h"

namespace Korva::GenICam {

/// The camera of a sighting: the one that `known` has under its key if that is unchanged or open, and else a new one.
/// An open camera takes the new record over.
CameraEntry makeCameraFromTLDevice(const Technology& technology, const Sighting& sighting,
                                   const KRGenTL::TLInterfacePtr& interface, const CameraMap& known);

} // namespace Korva::GenICam
