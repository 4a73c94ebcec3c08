// The compression dialog of the movie recorder: the codecs this machine can
// write into AVI with a quality setting. The last choice is offered again.
#pragma once
#include "platform/avi_file.h"

class QWidget;

// False when the dialog was cancelled (options unchanged).
bool choose_avi_compression(QWidget* parent, avi_compress_options* options);
