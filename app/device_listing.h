// depthscope --list-devices: every capture module of the registered runtime, its devices and
// each stream profile, in the order stream location walks them.
//
// Output, one item per line, indented by depth (two spaces a level):
//   capture module 0: depthscope virtual capture
//     device 0: depthscope virtual camera
//       stream 0: colour
//         YUY2 (0x10001) 640x480 at 30 fps
// Streams that are not video (audio) are named and have no profiles listed: their profiles
// cannot be enumerated through the runtime.
//
// Threads: the caller's; blocking: opens every module, device and stream, one at a time,
// releasing each before the next.
#pragma once

#include <cstdio>

#include "runtime/cam_interfaces.h"

namespace depthscope {

// Lists `session` (borrowed) to `out`. A module, device or stream that cannot be opened is
// named on `diagnostics` with its status, and the walk goes on.
void ListDevices(CamSession* session, std::FILE* out, std::FILE* diagnostics);

// The whole command: makes a session through the session bootstrap and lists it. 0; 1 with
// the viewer's diagnostic ("depthscope: cannot list the devices: <why>") when there is none.
int RunListDevices(std::FILE* out, std::FILE* diagnostics);

}  // namespace depthscope
