// The Firebird client keeps process-wide caches (character set converters, big-number constants)
// that it never frees; they are not leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfbclient.so\nleak:libtommath.so\nleak:__gconv_lookup_cache\nleak:__gconv_open\n";
}

