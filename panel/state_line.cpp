#include "panel/state_line.h"

#include <cinttypes>
#include <cstdio>

namespace depthscope::panel {

namespace {

const char* OverName(Readout::Over over) {
  switch (over) {
    case Readout::Over::kDepthPicture:
      return "depth";
    case Readout::Over::kColourPicture:
      return "colour";
    case Readout::Over::kInfraredPicture:
      return "infrared";
    case Readout::Over::kNothing:
      break;
  }
  return "none";
}

const char* MapName(ColourMap map) {
  switch (map) {
    case ColourMap::kLinearGrey:
      return "linear";
    case ColourMap::kTurbo:
      return "turbo";
    case ColourMap::kBandedGrey:
      break;
  }
  return "banded";
}

}  // namespace

std::string StateLine(const PanelState& state) {
  const Readout& readout = state.readout;
  char text[512];
  int used = std::snprintf(text, sizeof text, "readout=%s", OverName(readout.over));
  if (readout.over != Readout::Over::kNothing && used > 0 && used < static_cast<int>(sizeof text)) {
    if (readout.over == Readout::Over::kInfraredPicture) {
      used += std::snprintf(text + used, sizeof text - used, " x=%d y=%d %s=%u", readout.sampleX,
                            readout.sampleY, readout.infraredBits == 8 ? "grey" : "ir",
                            readout.infrared);
    } else if (readout.hasReading) {
      used += std::snprintf(text + used, sizeof text - used, " x=%d y=%d raw=%u metres=%.3f",
                            readout.sampleX, readout.sampleY, readout.raw, readout.metres);
    } else {
      used += std::snprintf(text + used, sizeof text - used, " x=%d y=%d no-reading",
                            readout.sampleX, readout.sampleY);
    }
  }
  if (used > 0 && used < static_cast<int>(sizeof text)) {
    used += std::snprintf(
        text + used, sizeof text - used,
        " map=%s range=%s recording=%s written=%" PRIu64 "/%" PRIu64, MapName(state.colouring.map),
        state.colouring.range.automatic ? "auto" : "fixed", state.recording.active ? "on" : "off",
        state.recording.depthWritten, state.recording.colourWritten);
  }
  if (state.playback.available && used > 0 && used < static_cast<int>(sizeof text)) {
    std::snprintf(text + used, sizeof text - used, " playback=%s pace=%s position=%d",
                  state.playback.paused ? "paused" : "running",
                  state.playback.realtime ? "realtime" : "unpaced", state.playback.position);
  }
  std::string line = text;
  for (size_t i = 0; i < state.controls.size(); ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(state.controls[i].value));
    line += (i == 0 ? " controls=" : ",") + state.controls[i].name + ":" + value;
  }
  // Last: the names hold spaces.
  if (!state.devices.names.empty()) {
    line += " shown=" + std::to_string(state.devices.shown) + " devices=";
    for (size_t i = 0; i < state.devices.names.size(); ++i)
      line += (i == 0 ? "" : "|") + state.devices.names[i];
  }
  return line;
}

}  // namespace depthscope::panel
