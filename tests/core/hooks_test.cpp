/*
 * Tests the hooks through which the engine reaches its user interface.
 * install_engine_sink(nullptr) selects headless defaults, and a sink that leaves members null
 * falls back to those defaults member by member. A RecordingSink installs itself for its lifetime,
 * and file_work_scope holds error and warning boxes back. All tests share the one installed sink,
 * so each one ends by restoring nullptr or the headless state.
 */
#include "core/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_sink.h"

namespace {

// Headless answers: a question gets 0, the chooser 666 and the view 640 x 480; the import dialog
// returns 1 and leaves its values alone, and error and warning boxes go to stderr with a prefix.
TEST(HooksTest, HeadlessSinkAnswersWithItsDefaults) {
    install_engine_sink(nullptr);
    set_status_text("Ready.");
    EXPECT_STREQ(last_status_text(), "Ready.");
    EXPECT_EQ(question_box("Sure?"), 0);
    EXPECT_EQ(choose_file_type(3), 666);
    float w = 0, h = 0;
    get_view_size(&w, &h);
    EXPECT_EQ(w, 640.0f);
    EXPECT_EQ(h, 480.0f);
    int header = 7, length = 12;
    float unit = 2.5f;
    EXPECT_EQ(show_tra_import_dialog(&header, &unit, &length, 0), 1);
    EXPECT_EQ(header, 7);
    EXPECT_EQ(unit, 2.5f);
    EXPECT_EQ(length, 12);
    testing::internal::CaptureStderr();
    error_box("Broken file.");
    warning_box("Left out.");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Zelmoranthe Error: Broken file."), std::string::npos);
    EXPECT_NE(said.find("Zelmoranthe Warning: Left out."), std::string::npos);
}

// This is global because the lambdas stored in the sink have no captures.
std::vector<std::string> shown_errors;

TEST(HooksTest, NullMembersFallBackToHeadless) {
    shown_errors.clear();
    engine_sink sink = {};
    sink.error_box = [](const char* text) { shown_errors.push_back(text); };
    sink.question_box = [](const char*) { return 1; };
    install_engine_sink(&sink);
    // Clearing the local member after install must not matter, because the question below still
    // gets the answer 1, which proves the installed sink is a copy.
    sink.question_box = nullptr;  // the installed sink is a copy

    error_box("Oops.");
    EXPECT_EQ(shown_errors, std::vector<std::string>{"Oops."});
    EXPECT_EQ(question_box("Sure?"), 1);
    EXPECT_EQ(choose_file_type(1), 666);
    set_status_text("Still kept.");
    EXPECT_STREQ(last_status_text(), "Still kept.");
    float w = 0, h = 0;
    get_view_size(&w, &h);
    EXPECT_EQ(w, 640.0f);

    install_engine_sink(nullptr);
    EXPECT_EQ(question_box("Sure?"), 0);
}

TEST(HooksTest, RecordingSinkIsRemovedAtItsEnd) {
    {
        RecordingSink sink;
        sink.calls.question_answer = 1;
        EXPECT_EQ(question_box("Delete?"), 1);
        rebuild_scene(nullptr);
        render_frame();
        EXPECT_EQ(sink.calls.questions, std::vector<std::string>{"Delete?"});
        EXPECT_EQ(sink.calls.rebuilds.size(), 1u);
        EXPECT_EQ(sink.calls.renders, 1);
    }
    // Once the RecordingSink is gone, the headless answer of 0 comes back.
    EXPECT_EQ(question_box("Delete?"), 0);
}

std::vector<std::string> said;

// While a file is worked on, error and warning boxes wait for the end of the
// outermost work; a question (or a dialog) shows those held before it first,
// so the user reads everything in the order it came, each in its own box.
TEST(HooksTest, ErrorBoxesWaitForTheEndOfFileWork) {
    // "first" is held until the question, which shows it first. "second", "third" and the warning
    // stay held after the inner scope ends, because only the outermost scope releases them. The
    // chooser then shows them before itself, "fourth" waits for the outer end, and "after" shows
    // at once.
    said.clear();
    engine_sink sink = {};
    sink.error_box = [](const char* text) { said.push_back(std::string("error: ") + text); };
    sink.warning_box = [](const char* text) { said.push_back(std::string("warning: ") + text); };
    sink.question_box = [](const char* text) {
        said.push_back(std::string("question: ") + text);
        return 1;
    };
    sink.choose_file_type = [](int) {
        said.push_back("chooser");
        return 1;
    };
    install_engine_sink(&sink);
    EXPECT_FALSE(file_work_running());
    {
        file_work_scope outer;
        error_box("first");
        EXPECT_TRUE(said.empty());
        EXPECT_EQ(question_box("Go on?"), 1);
        error_box("second");
        {
            file_work_scope inner;
            error_box("third");
            warning_box("a note");
        }
        EXPECT_TRUE(file_work_running());
        EXPECT_EQ(said, (std::vector<std::string>{"error: first", "question: Go on?"}));
        choose_file_type(1);
        error_box("fourth");
    }
    EXPECT_FALSE(file_work_running());
    EXPECT_EQ(said, (std::vector<std::string>{"error: first", "question: Go on?", "error: second", "error: third",
                                              "warning: a note", "chooser", "error: fourth"}));
    error_box("after");
    EXPECT_EQ(said.back(), "error: after");
    install_engine_sink(nullptr);
}

}  // namespace
