// An engine sink that records every hook call, for tests that check what the
// engine said, asked and redrew.
#pragma once
#include <string>
#include <vector>

struct molecule;
struct residuum;

struct recorded_calls {
    std::vector<std::string> status;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> questions;
    std::vector<int> file_type_requests;
    std::vector<int> tra_dialog_modes;
    std::vector<molecule*> rebuilds;
    int renders = 0;
    int world_status_updates = 0;
    int ui_syncs = 0;
    int seqview_refreshes = 0;
    std::vector<std::string> captions;
    int seqview_clears = 0;
    // Each alignment handed over: its string, and its columns as residua
    // (null on the side of a gap).
    std::vector<std::string> alignment_ops;
    std::vector<std::pair<residuum*, residuum*>> alignment_pairs;
    // Answers the hooks give.
    int question_answer = 0;
    int file_type_answer = 666;
    int tra_dialog_answer = 1;
    float view_width = 640.0f, view_height = 480.0f;
};

// Installs the recording sink on construction and the headless sink again on
// destruction; `calls` holds what was recorded.
class RecordingSink {
public:
    RecordingSink();
    ~RecordingSink();
    recorded_calls calls;
    std::string last_status() const { return calls.status.empty() ? "" : calls.status.back(); }
};
