// A module named as OpenGL driver modules are ("..._dri.so"), for the test
// that keeps the driver loaded; it holds nothing a test calls.
extern "C" int zel_stand_in_driver() { return 1; }
