// Codes shared by the format sniffer, the open and save drivers, the readers
// and the file-type chooser.
#pragma once

// Structure file formats; 666 stands for "not recognised" and also for a
// chooser that was closed without a choice.
enum structure_file_type : int {
    FILE_TYPE_PDB = 1,
    FILE_TYPE_TRA = 2,
    FILE_TYPE_ALC = 3,
    FILE_TYPE_HIN = 4,
    FILE_TYPE_CAR = 5,
    FILE_TYPE_WORLD_DUMP = 6,
    FILE_TYPE_MOL2 = 7,
    FILE_TYPE_CHAIN = 8,
    FILE_TYPE_UNKNOWN = 666,
};

// What a reader returns besides the number of atoms it made (0 or more): the
// file was refused (bad or unreadable content, reported by the reader through
// error_box, nothing of it kept), or the user cancelled the import. The open
// driver treats only a count as a file that was opened.
enum read_result : int {
    READ_FAILED = -1,
    READ_CANCELLED = -2,
};
