#pragma once
// The errno values the platform interfaces report, also where the system's
// C library lacks some of them (Windows has no disk quota or medium error
// numbers): those get values past every system one, which no call of that
// system returns.

#include <cerrno>

#ifndef EDQUOT
#define EDQUOT 1001
#endif
#ifndef ENOMEDIUM
#define ENOMEDIUM 1002
#endif
