// Diagnostic trace lines: printf-style, to standard output unless a front end
// sends them elsewhere or turns them off. Nothing the user must see goes here.
#pragma once

#include <cstdio>

namespace korvane {

// Where trace lines go; nullptr turns tracing off. Standard output by default.
void set_trace_sink(std::FILE* sink);
std::FILE* trace_sink();

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void trace(const char* format, ...);

// True when a trace line would be written; lets hot paths skip formatting.
inline bool trace_enabled() { return trace_sink() != nullptr; }

}  // namespace korvane
