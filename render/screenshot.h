// Screenshots of the 3-D view: the pixels of the GL viewport as a 24-bit
// Windows bitmap file, as a raw RGB file with a small header, or in memory
// for the movie recorder. The width is rounded down to a multiple of 4 (the
// rightmost columns are dropped); rows run bottom-up, 3 bytes a pixel.
#pragma once

// Draws a frame and writes it as a bitmap file: `name`, or `name` + ".bmp"
// when it holds no '.'. Returns 0 when written (also, doing nothing, while
// no GL context exists) and -1 after an error box.
int export_bmp(const char* name);
// The same as a raw file (width, height, then red-green-blue pixels),
// `name` + ".raw" when it holds no '.'; no status text on success.
int export_raw(const char* name);
// The pixels of the frame last drawn, blue-green-red, rows lowest first; the
// image width and height are stored through the pointers. Null when the
// image is empty or no buffer can be had (the sizes are stored all the
// same). The caller frees the buffer with memdebug_free.
unsigned char* grab_frame(int* width, int* height);
