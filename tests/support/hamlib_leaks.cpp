// hamlib keeps a few hundred bytes of a connection that broke under it
// (rigctld stopped mid-poll) and never frees them; the leak checker of the
// sanitizer build is told so, and still reports every leak of our own.
extern "C" const char *__lsan_default_suppressions() { return "leak:libhamlib.so\n"; }
