// Built into the program only with the sanitizers: what the leak check at
// exit does not count, and no list of that at a clean close. Qt's
// desktop-bus thread leaves the machine id that libdbus caches for the life
// of the process; nothing of the program's own is left out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
