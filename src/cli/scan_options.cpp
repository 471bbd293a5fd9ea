#include "cli/commands.h"

namespace korvane::cli {

void add_scan_options(CLI::App* command, AnalyseOptions& options) {
  command->add_option("--scan-units", options.scan_units, "Scan length in units of 1024 packets")
      ->check(CLI::Range(0u, kMaxScanUnits))
      ->capture_default_str();
  command->add_option("--lead-in", options.lead_in_seconds,
                      "End the scan once the video passes this many seconds (0: off)")
      ->check(CLI::NonNegativeNumber);
}

}  // namespace korvane::cli
