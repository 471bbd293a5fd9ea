// Runs one of the window's test classes, named by the first argument (ctest
// runs each in its own process), or all of them when none is named.
#include <QApplication>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "preview/library_log.h"
#include "suites.h"
#include "ui/entry.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("korvane-ui-tests");
  korvane::ui::set_window_trace(false);  // as the window runs without --trace
  korvane::preview::quiet_library_log();  // as the window does
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QObject>()>>> suites = {
      {"WindowLayoutTest", make_window_layout_test}, {"DropAndButtonsTest", make_drop_and_buttons_test},
      {"SettingsTest", make_settings_test},          {"CommandsTest", make_commands_test},
      {"StopAndCloseTest", make_stop_and_close_test}, {"WindowListenerTest", make_window_listener_test},
      {"EntryTest", make_entry_test},
      {"TimelineGeometryTest", make_timeline_geometry_test},
      {"SegmentChoiceTest", make_segment_choice_test},
      {"CutPreviewTest", make_cut_preview_test},
      {"RecordListTest", make_record_list_test},
      {"ScheduleCutTest", make_schedule_cut_test},
      {"ServiceChoiceTest", make_service_choice_test},
      {"BreaksWindowTest", make_breaks_window_test},
      {"LanguageTest", make_language_test},
      {"QueueTest", make_queue_test},
  };
  const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
  // Qt Test sees the remaining arguments (test function names, -v2, ...).
  std::vector<char*> rest{argv[0]};
  for (int i = only ? 2 : 1; i < argc; ++i) rest.push_back(argv[i]);
  int failures = 0;
  bool ran = false;
  for (const auto& [name, make] : suites) {
    if (only && std::strcmp(only, name) != 0) continue;
    ran = true;
    const std::unique_ptr<QObject> suite = make();
    failures += QTest::qExec(suite.get(), int(rest.size()), rest.data());
  }
  return ran ? failures : 2;
}
