// The panel's state in one line of text, for end-to-end tests that cannot read the window's
// pixels easily (the viewer writes it to the file named by DEPTHSCOPE_PANEL_STATE, off unless
// that is set, whenever the line changes).
#pragma once

#include <string>

#include "panel/panel_state.h"

namespace depthscope::panel {

// "readout=depth x=120 y=80 raw=1234 metres=1.234 map=banded range=auto recording=off
// written=0/0 playback=paused pace=realtime position=3 controls=exposure:33,projector:1": the
// readout (over=none|depth|colour, "no-reading" for a 0 sample; "readout=infrared x=240 y=240
// ir=57344" over 16-bit infrared, "grey=104" for 8-bit), the colouring, the recording, the
// playback and the camera controls (each part only when there is one); then, while the panel
// follows the devices, " shown=1 devices=NAME0|NAME1" (the position of the depth picture's
// device, -1 once it left the list, and the devices present in walk order).
std::string StateLine(const PanelState& state);

}  // namespace depthscope::panel
