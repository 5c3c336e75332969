// Writing the module an analysis stage asks for into its template description.
#pragma once

#include <cstdint>

#include "runtime/cam_records.h"

namespace depthscope {

inline void SetTemplateModuleId(ModuleDescription& description, uint32_t moduleId) {
  description.moduleId = moduleId;
}

// Copies at most 255 units of `name` and a terminator; a null name leaves an empty one.
inline void SetTemplateModuleName(ModuleDescription& description, const char16_t* name) {
  constexpr int kMaxUnits = static_cast<int>(sizeof(description.name) / sizeof(char16_t)) - 1;
  int length = 0;
  if (name != nullptr) {
    for (; length < kMaxUnits && name[length] != u'\0'; ++length) {
      description.name[length] = name[length];
    }
  }
  description.name[length] = u'\0';
}

}  // namespace depthscope
