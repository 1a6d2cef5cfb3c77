// What the toolkit keeps for the life of the process is not a leak of ours: fontconfig's
// configuration and pattern caches, built once when GTK first lays out text (a menu bar's
// labels). LeakSanitizer asks the program for this list when it starts.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
