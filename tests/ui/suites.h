// The test classes of the window, each made by its own file.
#pragma once

#include <QObject>
#include <memory>

// Hands the test runner each suite as a plain QObject, so a test class can stay private to its
// .cpp; the runner owns the suite and destroys it before making the next.
std::unique_ptr<QObject> make_window_layout_test();
std::unique_ptr<QObject> make_drop_and_buttons_test();
std::unique_ptr<QObject> make_settings_test();
std::unique_ptr<QObject> make_commands_test();
std::unique_ptr<QObject> make_stop_and_close_test();
std::unique_ptr<QObject> make_window_listener_test();
std::unique_ptr<QObject> make_entry_test();
std::unique_ptr<QObject> make_timeline_geometry_test();
std::unique_ptr<QObject> make_segment_choice_test();
std::unique_ptr<QObject> make_cut_preview_test();
std::unique_ptr<QObject> make_record_list_test();
std::unique_ptr<QObject> make_schedule_cut_test();
std::unique_ptr<QObject> make_service_choice_test();
std::unique_ptr<QObject> make_breaks_window_test();
std::unique_ptr<QObject> make_language_test();
// A factory declared here runs only if the table in main also pairs it with a name to select it
// by.
std::unique_ptr<QObject> make_queue_test();
