// What korvane-cli says of a fault: a stable code for scripts and a line of
// plain words with the path and the system's reason.
#pragma once

#include <string>

#include "analysis/fault.h"

namespace korvane::cli {

// The kebab-case code of a fault's kind ("read", "no-room", ...); none for none.
const char* fault_code(FaultKind kind);

// One line saying what failed and why: `input` is the recording, `output`
// the clip's path where the fault concerns the clip.
std::string fault_words(const Fault& fault, const std::string& input, const std::string& output = {});

}  // namespace korvane::cli
