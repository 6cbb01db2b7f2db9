// The backends of the system the tests are built for: the contract tests
// hold every system's backends to the same behaviour.
#pragma once

#include "platform/directory_folder.h"

#ifdef _WIN32
#include "platform/win32/system_clock.h"
#else
#include "platform/linux/system_clock.h"
#endif
