#include "toolkit/display_check.h"

#include <GLFW/glfw3.h>

namespace depthscope::toolkit {

DisplayCheck CheckDisplay() {
  if (glfwInit() == GLFW_TRUE) {
    glfwTerminate();
    return {true, {}};
  }
  const char* description = nullptr;
  glfwGetError(&description);
  return {false, description != nullptr ? description : "the display cannot be opened"};
}

}  // namespace depthscope::toolkit
