// Writing a file so that a failure never leaves a half-written file in place
// of the one that was there: the data go to a new file beside the target,
// which replaces the target only once everything was written, closed and
// on the disk.
//
// A save follows symbolic links, in the folders of its path and at its end,
// also one whose file does not exist yet, so the link stays and the file it
// names gets the new text. It follows a link only where another user cannot
// have planted it to turn the save elsewhere: the link is the user's own, or
// belongs to the owner of the folder it sits in, or that folder is neither
// sticky nor writable by its group or others. Any other link refuses the
// save before anything is made. Each name on the way is opened once and
// judged, read and used through that one descriptor, so another user who
// exchanges entries meanwhile cannot turn the save elsewhere.
#pragma once
#include <cstdio>
#include <string>

struct replacing_file {
    FILE* file = nullptr;  // open for writing as text; null when it could not be made
    std::string temp;      // the new file while it is written, as a path for messages
    std::string target;    // the file replaced, links followed, as a path for messages
    int error = 0;         // errno of the failure to make the new file
    std::string link;      // the link that was not followed, when that refused the save
    std::string link_to;   // what that link holds
    std::string dead_end;  // the folder on the way that is missing, no folder, or cannot be entered
    std::string odd;       // what the target is when it is no plain file, for the user
    std::string failure;   // why finish_replacing left the target as it was, when not for a failed write
    // Where the new file goes: the target's folder, held open from the open
    // to the rename; the target's name in it, and the file found there
    // (O_PATH; -1 when there was none); the new file's name in it.
    int folder = -1;
    std::string name;
    int old = -1;
    std::string temp_name;
};

// Opens a new file beside the file a save to `target` really replaces. The
// new file belongs to the user and only the user may read it while it is
// written (a file new to the folder gets the permissions any new file
// gets). On failure file stays null, error tells why, and nothing exists;
// the same when the target is something other than a plain file (a device,
// a pipe, a folder; moving a new file over it would take it away instead of
// writing into it) or the links go round in a loop.
replacing_file open_replacing(const char* target);
// Closes the file and moves it over the target when `written` is true and
// the stream saw no error: its data go to the disk through the descriptor
// it was written through, then it takes the old file's owner and
// permissions as far as the system allows (set-id bits only together with
// the old owner and group), is renamed over the target, and the folder's
// entry is written too, so that a crash leaves either the old file or the
// new one. Otherwise, or when that cannot be done, the new file is removed
// and the target left as it was. The rename is not made when the new
// file's name no longer holds the file written (someone replaced it), and
// what stands there then is left alone. When someone replaced it in the
// instant between that check and the rename, the target's name holds their
// thing afterwards: the save has failed just the same, and what stands
// there is left alone too. True when the target holds the file written.
bool finish_replacing(replacing_file& f, bool written);
// Why open_replacing could not make the new file, or finish_replacing did
// not put it in place, for the user, with a line end: "... is a link owned
// by another user in a shared folder, pointing to ...; not saved." for a
// link it would not follow, "...: no such folder." and the like for a
// folder on the way, "... is a named pipe (FIFO), not a plain file; ..."
// and the like for a target a save would take away, "The folder ...
// refuses new files ..." when the folder is the cause; "The new file ...
// was replaced by someone else ..." and "The sticky bit of the folder ...
// keeps another user's file ... from being replaced ..." when the finish
// was refused; empty for any other cause (a failed write among them).
std::string replacing_refusal(const replacing_file& f);
// Replaces the file at `path` with `size` bytes in one step, creating missing
// folders (mode 0700); false when it cannot, the old file then left as it was.
bool replace_file(const char* path, const char* data, size_t size);

// Opens the file `path` names for writing in place (emptied, or made with
// the permissions a new file gets), following links only as a save does; a
// device is written into, a named pipe only while something reads it.
// Null, with errno set, when it cannot; *refusal then holds the message of
// replacing_refusal for a link that was not followed or a folder on the way
// that is missing, no folder or cannot be entered, else is emptied.
FILE* open_in_place(const char* path, std::string* refusal);
