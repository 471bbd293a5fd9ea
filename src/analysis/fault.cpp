/*
 * Sorts a full disk or used-up quota from other write errors.
 */
#include "analysis/fault.h"

#include <cerrno>

namespace korvane {

FaultKind write_fault_kind(int error) {
  return error == ENOSPC || error == EDQUOT ? FaultKind::no_room : FaultKind::write;
}

}  // namespace korvane
