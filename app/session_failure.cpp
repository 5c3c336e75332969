/*
 * Words a missing session from a diagnosis made afresh on each call.
 */
#include "app/session_failure.h"

#include "runtime/bootstrap_diagnosis.h"

namespace depthscope {

std::string DescribeMissingSession() {
  const BootstrapDiagnosis diagnosis = DiagnoseBootstrap();
  std::string cause = diagnosis.message;
  // Ready alone would not explain the missing session.
  if (diagnosis.cause == BootstrapCause::kReady) cause += ", but it gave no session";
  return cause;
}

}  // namespace depthscope
