// Compiled with the client's include path; it must not find the toolkit.
#include QUARN_PROBE_HEADER
