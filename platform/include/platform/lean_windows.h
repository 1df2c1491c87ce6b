// windows.h for our Windows code: the lean set, and no min/max macros. The full windows.h brings
// mmsystem.h, whose DRV_OK macro would clash with the driver's results.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
