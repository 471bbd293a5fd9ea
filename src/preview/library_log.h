// FFmpeg's libraries write their own lines to standard error about damaged
// input (a corrupt packet, a header they cannot use). The preview reports
// what went wrong in one sentence of its own, so a front end that prints that
// sentence turns the libraries' lines off first.
#pragma once

namespace korvane::preview {

// From now on, for the whole process, the libraries log nothing.
void quiet_library_log();

}  // namespace korvane::preview
