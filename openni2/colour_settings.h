// The camera controls (runtime/camera_controls.h) of an OpenNI2 device: its colour stream's
// camera settings, ONI_STREAM_PROPERTY_AUTO_EXPOSURE, _AUTO_WHITE_BALANCE, _EXPOSURE and _GAIN,
// each where the device's colour stream answers it. OpenNI2 has no emitter, tilt or LED
// property: those controls are absent.
//
// OpenNI2 tells no range: auto_exposure and auto_white_balance are bools; exposure is whole
// milliseconds from 1 to 1000 and gain whole steps from 0 to 1600, the widest its devices take
// (widened to hold the value the device starts with). A value the device itself refuses
// (ONI_STATUS_BAD_PARAMETER) gives -103 too; a setting it does not take, -102; any other
// failure, -1 (the handle is given up and opened again by the next call).
//
// The settings are asked through a handle of their own: the device opened by its URI and a
// colour stream made on it (never started), opened by the first get or set and kept while the
// device object lives, so that a setting holds while no stream runs. OpenNI2 shares one device
// among the handles opened on its URI, so the streams' own handles see the settings.
#pragma once

#include <OniCAPI.h>

#include <memory>
#include <string>
#include <vector>

#include "openni2/openni_runtime.h"
#include "provider_kit/device_controls.h"

namespace depthscope::openni2 {

// The settings the colour stream of the open `probe` answers (none without a colour sensor),
// served through a handle on `uri`. Blocking: makes a colour stream on `probe`.
std::vector<kit::Control> ColourSettingsOf(OniDeviceHandle probe,
                                           std::shared_ptr<OpenNiRuntime> runtime,
                                           const std::string& uri);

}  // namespace depthscope::openni2
