// Built into sanitizer builds only: the HEVC encoder that libheif uses keeps one allocation past
// exit, which is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
