/* A loadable module that exports something, but not CRVN_provider_init. */
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
int crvn_noinit_marker(void);

int crvn_noinit_marker(void) { return 42; }
